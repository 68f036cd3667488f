// libFuzzer target: the profile file "Format.dat", as a user may edit it. Every profile it holds
// is chosen as the command line and the formats window choose one and applied to a job item;
// a damaged file must give refusals with reasons, never a crash, a leak or a hang.

#include "FuzzInput.h"

#include "core/U_FormatsChoice.h"
#include "core/U_Treelist.h"
#include "core/U_TreelistModel.h"
#include "core/U_XML.h"

#include <QByteArray>
#include <QDomDocument>

namespace {

// What the formats window does with the lists of row 0: fills its boxes and finds the entry
// of each value of the chosen profile again.
void FindEntries(const TOOXML& lists, const TFormatChoice& choice) {
    const QStringList video = FillComboFromList(lists.VEncoder);
    VideoCodecEntry(video, VideoCodecOfEntry(choice.VideoEncoder));
    NoVideoEntry(video);
    if (const std::optional<int> quality = QualityOfEntry(choice.VideoEncoder))
        QualityEntry(video, *quality);
    bool ok = false;
    BitRateEntry(FillComboFromList(lists.VBitRate), BitRateOfEntry(choice.VideoBitRate, &ok));
    FrameRateEntry(FillComboFromList(lists.VFrameRate), FrameRateOfEntry(choice.FrameRate));
    FileExtEntry(FillComboFromList(lists.VFormat), FileExtOfEntry(choice.Container));
    AudioCodecEntry(FillComboFromList(lists.AEncoder), AudioCodecOfEntry(choice.AudioEncoder));
    ChannelsEntry(FillComboFromList(lists.AChannel), ChannelsOfEntry(choice.Channels));
    SampleRateEntry(FillComboFromList(lists.ASampleRate),
                    SampleRateOfEntry(choice.SampleRate, &ok));
    BitRateEntry(FillComboFromList(lists.ABitRate), BitRateOfEntry(choice.AudioBitRate, &ok));
    EncoderEntryName(VideoCodecOfEntry(choice.VideoEncoder), false);
    EncoderEntryName(AudioCodecOfEntry(choice.AudioEncoder), true);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LoadEngineLibrariesForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QDomDocument document;
    if (!document.setContent(QByteArray::fromRawData(reinterpret_cast<const char*>(data),
                                                     static_cast<qsizetype>(size))))
        return 0;
    ReadFormatProfiles(document);
    const QList<TOOXML>& profiles = FormatProfiles();
    FUZZ_REQUIRE(ProfileCount() == std::max<qsizetype>(profiles.size() - 1, 0));

    TJobList list;
    TJobRow row;
    row.Item.InputOptions.FileName = QStringLiteral("/fuzz/film.mp4");
    SetItemDefaults(row.Item, QStringLiteral("640x360"));
    row.Item.SourceVideoCodec = QStringLiteral("h264");
    row.Item.SourceAudioCodec = QStringLiteral("aac");
    for (int profile = kFirstProfileRow; profile <= ProfileCount(); ++profile) {
        const int named = ProfileRowNamed(profiles[profile].Name);
        FUZZ_REQUIRE(named >= kFirstProfileRow && named <= profile);
        TFormatChoice choice;
        QString error;
        if (!ProfileChoice(profile, choice, &error)) {
            FUZZ_REQUIRE(!error.isEmpty());
            continue;
        }
        FUZZ_REQUIRE(FormatIndexOf(choice) == profile);
        FindEntries(profiles[kEntryListsRow], choice);
        const TFileOption before = row.Item;
        if (!ApplyFormatChoice(choice, list, row, QStringLiteral("/fuzz/out/"), &error))
            FUZZ_REQUIRE(!error.isEmpty() &&
                         row.Item.OutputOptions.FileName == before.OutputOptions.FileName);
    }
    return 0;
}
