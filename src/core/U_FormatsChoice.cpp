/*
 * Turns the entries chosen in the formats window, or a profile row of Format.dat, into a job
 * item's output settings. ProfileChoice looks up each entry of a profile row by its position in
 * the entry-lists row. ChosenItem reads the number entries through ReadNumbers and builds a
 * changed copy of the item, which must pass OutputRefusal before anything else happens.
 * CheckFormatChoice only reports whether that copy can be made; ApplyFormatChoice also gives it a
 * new output name when the container changes and then stores it in the row. ApplyDefaultProfile
 * runs the same path for a profile given by name.
 */
#include "core/U_FormatsChoice.h"

#include "core/AppFolders.h"
#include "core/FormatRules.h"
#include "core/U_TreelistModel.h"
#include "core/U_XML.h"

#include <QFileInfo>

namespace {

// The entry at a position given as text in a profile row.
bool EntryAt(const QString& list, const QString& position, QString* entry) {
    bool ok = false;
    // Blanks around the number are allowed, so " 3" selects entry 3; text that is not a number, or
    // an index outside the list, gives false and leaves `entry` as it was.
    const int index = position.trimmed().toInt(&ok);
    const QStringList entries = FillComboFromList(list);
    if (!ok || index < 0 || index >= entries.size())
        return false;
    *entry = entries[index];
    return true;
}

} // namespace

bool ProfileChoice(int row, TFormatChoice& choice, QString* error) {
    const QList<TOOXML>& profiles = FormatProfiles();
    // Rows below kFirstProfileRow are not profiles, so they are refused here before
    // `profiles[row]` is read.
    if (row < kFirstProfileRow || row > ProfileCount()) {
        *error = QStringLiteral("There is no profile %1 in Format.dat.").arg(row);
        return false;
    }
    const TOOXML& lists = profiles[kEntryListsRow];
    const TOOXML& profile = profiles[row];
    const struct {
        const QString& List;
        const QString& Position;
        QString* Entry;
    } fields[] = {{lists.VEncoder, profile.VEncoder, &choice.VideoEncoder},
                  {lists.VFrameRate, profile.VFrameRate, &choice.FrameRate},
                  {lists.VBitRate, profile.VBitRate, &choice.VideoBitRate},
                  {lists.VFormat, profile.VFormat, &choice.Container},
                  {lists.AEncoder, profile.AEncoder, &choice.AudioEncoder},
                  {lists.AChannel, profile.AChannel, &choice.Channels},
                  {lists.ASampleRate, profile.ASampleRate, &choice.SampleRate},
                  {lists.ABitRate, profile.ABitRate, &choice.AudioBitRate}};
    // Fields are filled in this order and the loop stops at the first bad one, so on failure
    // `choice` may hold some entries of this profile and older values in the rest; Profile is set
    // only after all eight succeed.
    for (const auto& field : fields) {
        if (!EntryAt(field.List, field.Position, field.Entry)) {
            *error = QStringLiteral("Profile %1 of Format.dat is incomplete.").arg(row);
            return false;
        }
    }
    choice.Profile = row;
    return true;
}

namespace {

// The engine values of a choice's number entries.
struct TChoiceNumbers {
    int VideoBitrate = 0;
    std::optional<int> VideoQuality; // a "Quality N" entry instead of a bit rate
    int AudioBitrate = 0;
    int AudioSampleRate = 0;
};

bool ReadNumbers(const TFormatChoice& choice, TChoiceNumbers& numbers, QString* error) {
    // A "Quality N" entry replaces the video bit rate, so the bit rate is then neither parsed nor
    // checked.
    numbers.VideoQuality = QualityOfEntry(choice.VideoBitRate);
    const struct {
        const QString& Entry;
        int* Value;
        bool SampleRate;
        bool Audio;
    } fields[] = {{choice.VideoBitRate, &numbers.VideoBitrate, false, false},
                  {choice.AudioBitRate, &numbers.AudioBitrate, false, true},
                  {choice.SampleRate, &numbers.AudioSampleRate, true, true}};
    for (const auto& field : fields) {
        // With audio off, a bit rate or sample rate that is not a number does not fail the choice.
        if (field.Audio && !choice.EnableAudio)
            continue; // kept as they are
        if (!field.Audio && numbers.VideoQuality)
            continue; // a quality, not a bit rate
        bool ok = false;
        *field.Value = field.SampleRate ? SampleRateOfEntry(field.Entry, &ok)
                                        : BitRateOfEntry(field.Entry, &ok);
        if (!ok) {
            *error =
                QStringLiteral("'%1' is not a valid integer value").arg(LeadingWord(field.Entry));
            return false;
        }
    }
    return true;
}

} // namespace

int FormatIndexOf(const TFormatChoice& choice) {
    return choice.Profile > 0 ? choice.Profile : ProfileCount() + 1;
}

namespace {

// The item as the choice makes it, all but its output name; nullopt with `error` when an
// entry gives no number or the result cannot convert.
std::optional<TFileOption> ChosenItem(const TFormatChoice& choice, const TFileOption& current,
                                      QString* error) {
    TChoiceNumbers numbers;
    if (!ReadNumbers(choice, numbers, error))
        return std::nullopt;
    TFileOption item = current;
    TOutputOptions& output = item.OutputOptions;
    const int formatIndex = FormatIndexOf(choice);
    // A custom choice always takes its container's extension, because every custom choice shares
    // the same index (ProfileCount() + 1) and an unchanged index alone would not show that the
    // container changed.
    if (formatIndex != item.FormatIndex || choice.Profile == 0) {
        item.FormatIndex = formatIndex;
        output.FileExt = FileExtOfEntry(choice.Container);
    }
    const bool noVideo = IsNoVideoEntry(choice.VideoEncoder);
    // FileExt keeps its leading dot (".flv"), so mid(1) passes "flv" to the sound-only test.
    output.DisableVideo = noVideo || IsSoundOnlyContainer(output.FileExt.mid(1));
    if (!noVideo) {
        output.VideoCodec = VideoCodecOfEntry(choice.VideoEncoder);
        output.FrameRate = FrameRateOfEntry(choice.FrameRate);
        // -1 means no quality value, and then the bit rate is written as well.
        output.VideoQuality = numbers.VideoQuality.value_or(-1);
        if (!numbers.VideoQuality)
            output.VideoBitrate = numbers.VideoBitrate;
    }
    // Width and height are joined as they stand, e.g. "640" and "480" give "640x480".
    item.OutputFrameSize = choice.Width + QLatin1Char('x') + choice.Height;
    const bool audio = choice.EnableAudio && !IsNoAudioEntry(choice.AudioEncoder);
    output.DisableAudio = !audio;
    if (audio) {
        output.AudioCodec = AudioCodecOfEntry(choice.AudioEncoder);
        output.AudioChannels = ChannelsOfEntry(choice.Channels);
        output.AudioBitrate = numbers.AudioBitrate;
        output.AudioSampleRate = numbers.AudioSampleRate;
        output.AudioVolume = choice.Volume.toInt();
    }
    if (const QString refusal = OutputRefusal(item); !refusal.isEmpty()) {
        *error = refusal;
        return std::nullopt;
    }
    return item;
}

} // namespace

bool CheckFormatChoice(const TFormatChoice& choice, const TFileOption& item, QString* error) {
    return ChosenItem(choice, item, error).has_value();
}

bool ApplyFormatChoice(const TFormatChoice& choice, TJobList& list, TJobRow& row,
                       const QString& outputFolder, QString* error) {
    std::optional<TFileOption> item = ChosenItem(choice, row.Item, error);
    if (!item)
        return false;
    TOutputOptions& output = item->OutputOptions;
    // FormatIndex of the copy is already the new one here, so this compares the new index with the
    // row's current one.
    if (choice.Profile == 0 || item->FormatIndex != row.Item.FormatIndex) {
        // The suffix is compared in upper case with the container entry, so a file already named
        // with that container keeps its name.
        if (QFileInfo(output.FileName).suffix().toUpper() != choice.Container) {
            output.FileName = list.MakeUniqueOutputName(
                outputFolder + QFileInfo(item->InputOptions.FileName).fileName(),
                choice.Container.toLower(), QStringLiteral("_"), nullptr);
        }
    }
    // The row changes only after every check has passed, and ItemChanged tells the list about it.
    row.Item = *item;
    list.ItemChanged(&row);
    return true;
}

bool ApplyDefaultProfile(const QString& profileName, TJobList& list, TJobRow& row,
                         const QString& outputFolder, QString* error) {
    if (profileName.isEmpty())
        return true;
    // Profiles are loaded from the resource folder only when none are loaded yet, so a table that
    // is already loaded is used as it is.
    if (FormatProfiles().isEmpty())
        LoadFormatProfiles(ResourcePath(QStringLiteral("Format.dat")));
    const int profile = ProfileRowNamed(profileName);
    // ProfileRowNamed gives 0 when no profile has that name.
    if (profile == 0) {
        *error = QStringLiteral("There is no profile \"%1\" in Format.dat.").arg(profileName);
        return false;
    }
    TFormatChoice choice;
    if (!ProfileChoice(profile, choice, error))
        return false;
    int width = 0, height = 0;
    // An output size that cannot be parsed leaves 0 and 0, which gives "0x0" as the chosen size.
    ParseFrameSize(row.Item.OutputFrameSize, &width, &height);
    choice.Width = QString::number(width);
    choice.Height = QString::number(height);
    // The item keeps its own volume and size, so only the profile's list entries change it.
    choice.Volume = QString::number(row.Item.OutputOptions.AudioVolume);
    return ApplyFormatChoice(choice, list, row, outputFolder, error);
}
