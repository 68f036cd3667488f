// libFuzzer target: the arguments of `reelcaster-cli convert`, as a shell hands them over (the
// bytes split at NUL into words), read and checked, and the tracks they ask for found in a
// file's tracks. A command line that is not usable gives a reason; one that is gives options
// every later step may rely on.

#include "FuzzInput.h"

#include "cli/ConvertOptions.h"
#include "cli/TrackRequest.h"
#include "core/U_Treelist.h"

namespace {

// A source with two sound tracks and a text and a picture subtitle track.
TFileOption ItemWithTracks() {
    TFileOption item;
    item.InputOptions.FileName = QStringLiteral("/fuzz/film.mkv");
    SetItemDefaults(item, QStringLiteral("640x360"));
    item.OutputOptions.FileExt = QStringLiteral(".mkv");
    const auto track = [](TTrackKind kind, int stream, int number, const char* language,
                          const char* codec) {
        TMediaTrack t;
        t.Kind = kind;
        t.StreamIndex = stream;
        t.Number = number;
        t.Language = QLatin1String(language);
        t.Codec = QLatin1String(codec);
        return t;
    };
    item.SourceTracks = {track(TTrackKind::Audio, 1, 1, "eng", "aac"),
                         track(TTrackKind::Audio, 2, 2, "fre", "aac"),
                         track(TTrackKind::Subtitle, 3, 1, "eng", "subrip"),
                         track(TTrackKind::Subtitle, 4, 2, "", "dvd_subtitle")};
    item.SourceTracks[3].PictureBased = true;
    return item;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QStringList arguments = FuzzText(data, size).split(QChar(0));
    arguments.prepend(QStringLiteral("reelcaster-cli convert"));
    TConvertOptions options;
    QString error;
    bool help = false;
    if (!ParseConvertOptions(arguments, options, &error, &help)) {
        FUZZ_REQUIRE(!error.isEmpty());
        return 0;
    }
    if (help)
        return 0;
    FUZZ_REQUIRE(!options.Files.isEmpty() && options.Parallel >= 1);
    if (options.Clip) {
        // The clip's end is counted in µs too.
        const auto [start, length] = *options.Clip;
        FUZZ_REQUIRE(start >= 0 && length > 0 && start <= INT64_MAX - length);
    }
    if (options.Crop)
        FUZZ_REQUIRE(options.Crop->Left >= 0 && options.Crop->Top >= 0 && !options.Crop->IsEmpty());
    TFileOption item = ItemWithTracks();
    RefusalAllowed([&] { ApplyTrackRequest(item, options.Tracks); });
    return 0;
}
