/*
 * Parses the arguments of "reelcaster-cli convert" into a TConvertOptions. One QCommandLineParser,
 * built with every option and the help text on first use, serves both ConvertHelpText and
 * ParseConvertOptions. ParseConvertOptions checks the options in turn and stops at the first bad
 * one, leaving its reason in `error`. Helpers check number ranges, split FILE@X,Y and TEXT@X,Y
 * values, and gather the single output settings into TCustomOutput. Options that exclude each
 * other are refused here, before any file is read.
 */
#include "cli/ConvertOptions.h"

#include "core/U_TreelistFormat.h"

#include <QCommandLineParser>

#include <limits>

namespace {

// The parser is a function-local static and `built` guards it, so the options are added only once.
// Every later call returns the same parser.
QCommandLineParser& Parser() {
    static QCommandLineParser parser;
    static bool built = false;
    if (built)
        return parser;
    built = true;
    parser.setApplicationDescription(QStringLiteral(
        "Converts media files as Reelcaster's Start does: every file becomes a job item with the "
        "settings of a new item (FLV video, MP3 sound) unless the options say otherwise: a "
        "profile, then the settings given one by one over it. Settings that cannot go together "
        "(H.264 in WebM, a copied picture at a new size) are refused, with the reason, before "
        "anything is converted (exit status 1).\n\n"
        "Examples:\n"
        "  reelcaster-cli convert holiday.mp4\n"
        "  reelcaster-cli convert -o ~/Videos/web -p 2 --size 640x360 a.mp4 b.avi\n"
        "  reelcaster-cli convert --format mkv --video-codec copy --audio-codec copy film.mp4\n"
        "  reelcaster-cli convert --format webm --video-codec libvpx-vp9 --quality 32 "
        "--audio-codec libopus talk.mov\n"
        "  reelcaster-cli convert --clip 00:01:00+30 --watermark-image logo.png@10,10 talk.mkv\n"
        "  reelcaster-cli convert --merge -y part1.mp4 part2.mp4\n"
        "  reelcaster-cli convert -p 2 --audio-track fre --subtitles burn:eng film.mkv"));
    parser.addHelpOption();
    parser.addOptions({
        {{"o", "output-dir"},
         "Folder of the converted files (default: the data folder's Output). Example: -o /tmp/out",
         "DIR"},
        {{"p", "profile"},
         "Output profile of Format.dat by number or name, as 'reelcaster-cli profiles' lists "
         "them (default: the settings of a new item). Example: -p 2 or -p \"MP4 H.264 — plays "
         "everywhere\"",
         "N|NAME"},
        {"video-codec",
         "Video encoder: flv, mpeg4, libx264, libx265, libvpx-vp9, libsvtav1, or copy (the "
         "stream as it is). Example: --video-codec libx265",
         "NAME"},
        {"audio-codec",
         "Audio encoder: libmp3lame, aac, libopus, flac, or copy. Example: --audio-codec libopus",
         "NAME"},
        {"format",
         "Container, as the output's extension: flv, mp4, mkv, webm, mov, avi, m4a, mp3, opus, "
         "flac (the last four hold sound only). Example: --format mkv",
         "EXT"},
        {"quality",
         "Constant quality 0 to 51 instead of a bit rate (lower is better and larger). "
         "Example: --quality 23",
         "N"},
        {"video-bitrate", "Video bit rate in kbit/s. Example: --video-bitrate 1500", "KBPS"},
        {"frame-rate", "Frames per second, or 'original'. Example: --frame-rate 25", "FPS"},
        {"audio-bitrate", "Audio bit rate in kbit/s. Example: --audio-bitrate 128", "KBPS"},
        {"channels", "Sound channels: 1 or 2. Example: --channels 1", "N"},
        {"sample-rate", "Sound samples per second. Example: --sample-rate 48000", "HZ"},
        {"volume", "Volume 0 to 256 (256 leaves it). Example: --volume 128", "N"},
        {"no-video", "Convert the sound alone."},
        {"no-audio", "Convert the picture alone."},
        {"size", "Output picture size. Example: --size 640x480", "WxH"},
        {"clip",
         "Convert only a piece: its start and length as hh:mm:ss or seconds. Example: --clip "
         "00:00:10+5",
         "START+LENGTH"},
        {"crop",
         "Crop rectangle in pixels of the picture as it is shown (upright): left, top, right, "
         "bottom. "
         "Example: --crop "
         "0,60,720,516",
         "L,T,R,B"},
        {"watermark-image",
         "Put a picture on the video at X,Y (output pixels), at its own size. Example: "
         "--watermark-image logo.png@10,20",
         "FILE@X,Y"},
        {"watermark-text",
         "Write a line of text on the video at X,Y (output pixels). Example: --watermark-text "
         "\"(c) 2026\"@10,10",
         "TEXT@X,Y"},
        {"audio-track",
         "The sound track to convert: its number among the file's sound tracks (from 1) or its "
         "language code as the file gives it ('reelcaster-cli info' lists them). Example: "
         "--audio-track fre",
         "N|LANG"},
        {"all-audio", "Keep every sound track (MKV, MP4 and MOV hold several)."},
        {"subtitles",
         "none (the default); burn:N or burn:LANG draws a subtitle track into the picture; "
         "keep keeps every subtitle track (MKV as they are, MP4 and MOV as timed text); FILE "
         "draws an .srt or .ass file into the picture. Example: --subtitles burn:eng",
         "none|burn:N|burn:LANG|keep|FILE"},
        {"output-option",
         "Add a transcoder option to every output, as the extra options of an item do; may be "
         "given more than once. A \"vf\" filter chain runs after the item's own crop, scale and "
         "watermark. Example: --output-option vf=nativehue=0:-100",
         "NAME=VALUE"},
        {"merge", "Join all files, in order, into one output (Merge.flv)."},
        {{"j", "parallel"}, "Convert up to N files at once (default 1). Example: -j 2", "N"},
        {{"y", "overwrite"}, "Replace existing outputs; without it an existing output is skipped."},
        {{"q", "quiet"}, "Print nothing but errors."},
    });
    parser.addPositionalArgument("FILE", "Media files to convert.", "FILE...");
    return parser;
}

// The value is written even when the check fails. "0", "-3" and "abc" all give false.
bool PositiveInt(const QString& text, int* value) {
    bool ok = false;
    *value = text.toInt(&ok);
    return ok && *value > 0;
}

// A whole number from `lowest` to `highest` given with option `name`; nullopt (and `error`)
// when the text is not one.
std::optional<int> NumberIn(const QCommandLineParser& parser, const char* name, int lowest,
                            int highest, QString* error) {
    bool ok = false;
    const int value = parser.value(QLatin1String(name)).toInt(&ok);
    if (ok && value >= lowest && value <= highest)
        return value;
    *error = highest == std::numeric_limits<int>::max()
                 ? QStringLiteral("--%1 takes a number of at least %2").arg(name).arg(lowest)
                 : QStringLiteral("--%1 takes a number from %2 to %3")
                       .arg(name)
                       .arg(lowest)
                       .arg(highest);
    return std::nullopt;
}

// "TEXT@X,Y" or "FILE@X,Y": the text before the last '@' and the place after it.
bool PlacedValue(const QString& value, QString* text, QPoint* at) {
    // The last '@' is used, so an earlier '@' stays in the text: "me@home@5,5" gives "me@home" at
    // (5,5). An '@' at position 0 leaves no place list, and a value without two non-negative
    // numbers is refused.
    const qsizetype sign = value.lastIndexOf(QLatin1Char('@'));
    const QStringList place =
        sign > 0 ? value.mid(sign + 1).split(QLatin1Char(',')) : QStringList();
    bool xOk = false, yOk = false;
    const int x = place.size() == 2 ? place[0].toInt(&xOk) : 0;
    const int y = place.size() == 2 ? place[1].toInt(&yOk) : 0;
    if (!xOk || !yOk || x < 0 || y < 0)
        return false;
    *text = value.left(sign);
    *at = QPoint(x, y);
    return true;
}

// The output settings given one by one; false with `error` for a value that is not one.
bool ParseCustomOutput(const QCommandLineParser& parser, TCustomOutput& custom, QString* error) {
    // Each named option is checked against its allowed values after trimming and lowercasing, so "
    // MKV" is accepted as "mkv".
    const struct {
        const char* Option;
        QStringList Allowed;
        QString* Value;
    } names[] = {
        {"video-codec",
         {"flv", "mpeg4", "libx264", "libx265", "libvpx-vp9", "libsvtav1", "copy"},
         &custom.VideoCodec},
        {"audio-codec", {"libmp3lame", "aac", "libopus", "flac", "copy"}, &custom.AudioCodec},
        {"format",
         {"flv", "mp4", "mkv", "webm", "mov", "avi", "m4a", "mp3", "opus", "flac"},
         &custom.Format},
    };
    for (const auto& name : names) {
        if (!parser.isSet(QLatin1String(name.Option)))
            continue;
        const QString value = parser.value(QLatin1String(name.Option)).trimmed().toLower();
        if (!name.Allowed.contains(value)) {
            // The reason lists the choices with "or" before the last one, as in "--audio-codec
            // takes libmp3lame, aac, libopus, flac or copy".
            QStringList choices = name.Allowed;
            const QString last = choices.takeLast();
            *error = QStringLiteral("--%1 takes %2 or %3")
                         .arg(QLatin1String(name.Option), choices.join(QStringLiteral(", ")), last);
            return false;
        }
        *name.Value = value;
    }
    const struct {
        const char* Option;
        int Lowest, Highest;
        std::optional<int>* Value;
    } numbers[] = {
        {"quality", 0, 51, &custom.Quality},
        {"video-bitrate", 1, std::numeric_limits<int>::max() / 1000, &custom.VideoBitrate},
        {"audio-bitrate", 1, std::numeric_limits<int>::max() / 1000, &custom.AudioBitrate},
        {"channels", 1, 2, &custom.Channels},
        {"sample-rate", 1, std::numeric_limits<int>::max(), &custom.SampleRate},
        {"volume", 0, 256, &custom.Volume},
    };
    for (const auto& number : numbers) {
        if (!parser.isSet(QLatin1String(number.Option)))
            continue;
        *number.Value = NumberIn(parser, number.Option, number.Lowest, number.Highest, error);
        if (!*number.Value)
            return false;
    }
    // This check runs only after both numbers are parsed, so it sees both options even when they
    // come in either order.
    if (custom.Quality && custom.VideoBitrate) {
        *error = QStringLiteral("--quality and --video-bitrate exclude each other");
        return false;
    }
    if (parser.isSet("frame-rate")) {
        const QString rate = parser.value("frame-rate").trimmed();
        bool ok = false;
        const double value = rate.toDouble(&ok);
        // "original" is stored as an empty string, which ApplyCustomOutput copies into FrameRate.
        // Any other value is kept as typed, for example "29.97", and must be above 0 and at most
        // 1000.
        if (rate != QLatin1String("original") && (!ok || value <= 0 || value > 1000)) {
            *error = QStringLiteral("--frame-rate takes frames per second, or original");
            return false;
        }
        custom.FrameRate = rate == QLatin1String("original") ? QString() : rate;
    }
    custom.NoVideo = parser.isSet("no-video");
    custom.NoAudio = parser.isSet("no-audio");
    return true;
}

} // namespace

QString ConvertHelpText() {
    return Parser().helpText();
}

bool ParseConvertOptions(const QStringList& arguments, TConvertOptions& options, QString* error,
                         bool* help) {
    // `help` is reset first, so a caller never sees a stale true from an earlier parse.
    QCommandLineParser& parser = Parser();
    *help = false;
    // An unknown option or a missing value fails here, with the parser's own reason.
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return false;
    }
    // Help returns before the FILE check, so "--help" alone succeeds.
    if (parser.isSet("help")) {
        *help = true;
        return true;
    }
    options.Files = parser.positionalArguments();
    if (options.Files.isEmpty()) {
        *error = QStringLiteral("no FILE given");
        return false;
    }
    options.OutputDir = parser.value("output-dir");
    options.Profile = parser.value("profile").trimmed();
    // A profile made only of blanks is refused, because trimming leaves it empty.
    if (parser.isSet("profile") && options.Profile.isEmpty()) {
        *error = QStringLiteral("--profile takes a profile's number or name");
        return false;
    }
    if (!ParseCustomOutput(parser, options.Custom, error))
        return false;
    if (parser.isSet("size")) {
        int width = 0, height = 0;
        // Both dimensions must be positive. The text is stored as given and is parsed again when
        // it is applied.
        if (!ParseFrameSize(parser.value("size"), &width, &height) || width <= 0 || height <= 0) {
            *error = QStringLiteral("--size takes WIDTHxHEIGHT, for example 640x480");
            return false;
        }
        options.Size = parser.value("size");
    }
    if (parser.isSet("clip")) {
        // Exactly one '+' is allowed, and the length must be above 0.
        const QStringList parts = parser.value("clip").split(QLatin1Char('+'));
        const auto start = parts.size() == 2 ? ParseTime(parts[0]) : std::nullopt;
        const auto length = parts.size() == 2 ? ParseTime(parts[1]) : std::nullopt;
        if (!start || !length || *length <= 0) {
            *error = QStringLiteral("--clip takes START+LENGTH, for example 00:00:10+5");
            return false;
        }
        // RunConvertCommand computes the end as start plus length, so that sum must fit in an
        // int64.
        if (*start > INT64_MAX - *length) { // its end is counted in µs too
            *error = QStringLiteral("--clip ends beyond what can be counted");
            return false;
        }
        options.Clip = std::make_pair(*start, *length);
    }
    if (parser.isSet("crop")) {
        const QStringList parts = parser.value("crop").split(QLatin1Char(','));
        // The loop stops at the first part that is not a number. "0,60,720,516" gives left 0, top
        // 60, right 720 and bottom 516, and passes.
        std::array<int, 4> values{};
        bool ok = parts.size() == 4;
        for (int i = 0; ok && i < 4; ++i)
            values[i] = parts[i].trimmed().toInt(&ok);
        if (!ok || values[2] <= values[0] || values[3] <= values[1] || values[0] < 0 ||
            values[1] < 0) {
            *error = QStringLiteral("--crop takes LEFT,TOP,RIGHT,BOTTOM with right > left and "
                                    "bottom > top");
            return false;
        }
        options.Crop = TEdgeRect{values[0], values[1], values[2], values[3]};
    }
    if (parser.isSet("watermark-image") &&
        !PlacedValue(parser.value("watermark-image"), &options.WatermarkImage,
                     &options.WatermarkAt)) {
        *error = QStringLiteral("--watermark-image takes FILE@X,Y, for example logo.png@10,20");
        return false;
    }
    // A text watermark that is only blanks is refused, as is a value without a valid place.
    if (parser.isSet("watermark-text") &&
        (!PlacedValue(parser.value("watermark-text"), &options.WatermarkText,
                      &options.WatermarkTextAt) ||
         options.WatermarkText.trimmed().isEmpty())) {
        *error = QStringLiteral("--watermark-text takes TEXT@X,Y, for example \"(c) me\"@10,10");
        return false;
    }
    if (!options.WatermarkImage.isEmpty() && !options.WatermarkText.isEmpty()) {
        *error = QStringLiteral("--watermark-image and --watermark-text exclude each other");
        return false;
    }
    // The track stays empty when the option is not given, and an empty AudioTrack means no track
    // was asked for.
    options.Tracks.AudioTrack = parser.value("audio-track").trimmed();
    if (parser.isSet("audio-track") && options.Tracks.AudioTrack.isEmpty()) {
        *error = QStringLiteral("--audio-track takes a track number or a language, for example 2 "
                                "or fre");
        return false;
    }
    options.Tracks.AllAudio = parser.isSet("all-audio");
    if (options.Tracks.AllAudio && parser.isSet("audio-track")) {
        *error = QStringLiteral("--audio-track and --all-audio exclude each other");
        return false;
    }
    // ParseSubtitleRequest writes its result into options.Tracks.
    if (parser.isSet("subtitles") &&
        !ParseSubtitleRequest(parser.value("subtitles"), options.Tracks)) {
        *error = QStringLiteral("--subtitles takes none, keep, burn:N, burn:LANG or a subtitle "
                                "file, for example burn:eng");
        return false;
    }
    for (const QString& option : parser.values("output-option")) {
        const qsizetype equals = option.indexOf(QLatin1Char('='));
        // The name before '=' must be non-blank. A newline or "<CRLF>" is refused because
        // ApplyItemOptions joins the extra options with that marker.
        if (equals <= 0 || option.left(equals).trimmed().isEmpty() ||
            option.contains(QLatin1Char('\n')) || option.contains(QLatin1String("<CRLF>"))) {
            *error = QStringLiteral("--output-option takes NAME=VALUE on one line, for example "
                                    "vf=nativeeq=20:10");
            return false;
        }
        options.OutputOptions << option;
    }
    options.Merge = parser.isSet("merge");
    // -j must be a whole number of at least 1. Without the option, Parallel keeps its default.
    if (parser.isSet("parallel") && !PositiveInt(parser.value("parallel"), &options.Parallel)) {
        *error = QStringLiteral("--parallel takes a number of at least 1");
        return false;
    }
    options.Overwrite = parser.isSet("overwrite");
    options.Quiet = parser.isSet("quiet");
    return true;
}
