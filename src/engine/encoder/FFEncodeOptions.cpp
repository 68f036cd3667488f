/*
 * Translates input and output option records, and their free-form extra option text, into option
 * calls on a TCustomFFmpeg job. Input options are applied in one pass before the input opens.
 * Output options are split: ApplyOutputOptions sets everything job-wide before the output opens.
 * It returns a TStreamValues holding the per-stream values, the requested new streams and the
 * extra audio and subtitle tracks, which AddNewStreams applies after the open. Per-stream defaults
 * come from the record's fields, and the extra text fills only the gaps; its per-stream values are
 * also kept in order for the streams it adds.
 */
#include "engine/encoder/FFEncodeOptions.h"

#include "engine/transcoder/FFmpeg.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>

namespace {

bool IsNewStreamOption(const QString& name) {
    // Setting one of these adds a stream, so they are held back until the output is open.
    return name == QLatin1String("newvideo") || name == QLatin1String("newaudio") ||
           name == QLatin1String("newsubtitle") || name == QLatin1String("newdata");
}

// Options that belong to each stream of an output rather than to the job.
bool IsPerStreamOption(const QString& name) {
    return name == QLatin1String("acodec") || name == QLatin1String("vcodec") ||
           name == QLatin1String("scodec") || name == QLatin1String("dcodec") ||
           name == QLatin1String("s") || name == QLatin1String("vfilters") ||
           name == QLatin1String("vf");
}

// One name for the options that have two.
QString CanonicalName(const QString& name) {
    return name == QLatin1String("vfilters") ? QStringLiteral("vf") : name;
}

// The per-stream options a stream added by `kind` takes.
QStringList PerStreamOptionsOf(const QString& kind) {
    // Any other kind, newdata included, takes dcodec.
    if (kind == QLatin1String("newaudio"))
        return {QStringLiteral("acodec")};
    if (kind == QLatin1String("newvideo"))
        return {QStringLiteral("vcodec"), QStringLiteral("s"), QStringLiteral("vf")};
    if (kind == QLatin1String("newsubtitle"))
        return {QStringLiteral("scodec")};
    return {QStringLiteral("dcodec")};
}

QString Flag(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// The record's fields, in the order of its table.
// The encoders whose own constant-quality scale ("crf") the quality is given in.
bool HasConstantRateFactor(const QString& codec) {
    static const QStringList encoders = {QStringLiteral("libx264"), QStringLiteral("libx265"),
                                         QStringLiteral("libsvtav1"), QStringLiteral("libvpx-vp9")};
    // The match is exact and case-sensitive.
    return encoders.contains(codec);
}

void ApplyVideoQuality(TCustomFFmpeg& job, const TOutputOptions& options) {
    // Reached only for VideoQuality 0 or above. Copy takes no quality, the listed encoders get the
    // value unchanged as crf, and all others get a qscale derived from it.
    if (options.VideoCodec == QLatin1String("copy"))
        return;
    if (HasConstantRateFactor(options.VideoCodec)) {
        job.SetOption(QStringLiteral("crf"), QString::number(options.VideoQuality));
        if (options.VideoCodec == QLatin1String("libvpx-vp9"))
            job.SetBitrate(QStringLiteral("b"), 0); // VP9's constant quality, not a cap
        return;
    }
    constexpr int kFinestScale = 2, kCoarsestScale = 31;
    // Divides by 5 with rounding and clamps to 2..31: quality 0 gives 2, 23 gives 5, 50 gives 10,
    // and 200 gives 40, clamped to 31.
    const int scale = std::clamp((options.VideoQuality + 2) / 5, kFinestScale, kCoarsestScale);
    job.SetOption(QStringLiteral("qscale"), QString::number(scale));
}

void ApplyRecordFields(TCustomFFmpeg& job, const TOutputOptions& options) {
    // Zero or empty fields leave the job alone where they are tested; the setters called
    // unconditionally get the record's value whatever it is.
    if (!options.FileFormat.isEmpty())
        job.SetFormat(options.FileFormat);
    if (options.PacketSize > 0)
        job.SetIntegerOption(QStringLiteral("packetsize"), options.PacketSize);
    if (options.MuxRate > 0)
        job.SetIntegerOption(QStringLiteral("muxrate"), options.MuxRate);
    job.SetMuxDelay(options.MuxDelay);
    job.SetMuxPreload(options.MuxPreload);
    if (options.DisableAudio)
        job.SetOption(QStringLiteral("an"), Flag(true));
    job.SetVolume(options.AudioVolume);
    job.SetChannels(options.AudioChannels);
    job.SetSampleRate(options.AudioSampleRate);
    // Bitrates apply only while Target is 0.
    if (options.AudioBitrate > 0 && options.Target == 0)
        job.SetBitrate(QStringLiteral("ab"), options.AudioBitrate);
    if (options.AudioBitrateTolerance > 0)
        job.SetIntegerOption(QStringLiteral("abt"), options.AudioBitrateTolerance);
    job.SetOption(QStringLiteral("alang"), options.AudioLanguage);
    job.SetAudioSync(options.AudioSync);
    if (!options.AudioTag.isEmpty())
        job.SetCodecTag(QStringLiteral("atag"), options.AudioTag);
    if (options.DisableVideo)
        job.SetOption(QStringLiteral("vn"), Flag(true));
    if (!options.FrameRate.isEmpty())
        job.SetFrameRate(options.FrameRate);
    if (!options.FrameAspectRatio.isEmpty())
        job.SetAspect(options.FrameAspectRatio);
    if (options.GopSize > 0)
        job.SetIntegerOption(QStringLiteral("g"), options.GopSize);
    // A quality of 0 or more wins; the video bitrate is used only when quality is negative.
    if (options.VideoQuality >= 0)
        ApplyVideoQuality(job, options);
    else if (options.VideoBitrate > 0 && options.Target == 0)
        job.SetBitrate(QStringLiteral("vb"), options.VideoBitrate);
    if (options.VideoMaxRate > 0)
        job.SetIntegerOption(QStringLiteral("maxrate"), options.VideoMaxRate);
    if (options.VideoMinRate > 0)
        job.SetIntegerOption(QStringLiteral("minrate"), options.VideoMinRate);
    if (options.VideoBitrateTolerance > 0)
        job.SetIntegerOption(QStringLiteral("bt"), options.VideoBitrateTolerance);
    if (options.VideoBufSize > 0)
        job.SetIntegerOption(QStringLiteral("bufsize"), options.VideoBufSize);
    job.SetVideoSync(options.VideoSync);
    if (!options.VideoTag.isEmpty())
        job.SetCodecTag(QStringLiteral("vtag"), options.VideoTag);
    job.SetOption(QStringLiteral("vlang"), options.VideoLanguage);
    // Kept subtitle tracks are added after the sound tracks (AddNewStreams): none at the open.
    job.SetOption(QStringLiteral("sn"),
                  Flag(options.DisableSubtitle || !options.SubtitleStreams.isEmpty()));
    job.SetOption(QStringLiteral("slang"), options.SubtitleLanguage);
    job.SetOption(QStringLiteral("isync"), Flag(options.InputSync));
    if (options.CopyTimestamps)
        job.SetOption(QStringLiteral("copyts"), Flag(true));
    job.SetStartTime(options.StartTime);
    job.SetRecordingTime(options.Duration);
    job.SetOverwrite(options.Overwrite);
}

void ApplyStreamInfo(TCustomFFmpeg& job, const TStreamInfo& info) {
    // Timestamp 0 stamps the current time, a positive value is converted from local days, and a
    // negative one sets nothing.
    if (info.Timestamp == 0)
        job.SetRecordingTimestamp(QDateTime::currentSecsSinceEpoch());
    else if (info.Timestamp > 0)
        job.SetRecordingTimestamp(LocalDaysToUnixSeconds(info.Timestamp));
    if (info.Year > 0)
        job.AddMetadata(QStringLiteral("year"), QString::number(info.Year));
    if (info.Track > 0)
        job.AddMetadata(QStringLiteral("track"), QString::number(info.Track));
    const std::pair<const char*, const QString*> texts[] = {
        {"title", &info.Title},     {"author", &info.Author}, {"copyright", &info.Copyright},
        {"comment", &info.Comment}, {"album", &info.Album},   {"genre", &info.Genre}};
    for (const auto& [key, value] : texts) {
        // Empty texts add no metadata entry.
        if (!value->isEmpty())
            job.AddMetadata(QLatin1String(key), *value);
    }
}

} // namespace

void InitInputOptions(TInputOptions& options) {
    // Resets every field to its default member initialiser.
    options = TInputOptions{};
}

void InitOutputOptions(TOutputOptions& options) {
    options = TOutputOptions{};
}

TOptionPairs ParseExtraOptions(const QString& text) {
    // One option per line as name=value; lines may end in CRLF, CR, LF or the literal <CRLF>, with
    // CRLF replaced first so that it becomes one break, not two.
    QString normalised = text.trimmed();
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    normalised.replace(QStringLiteral("<CRLF>"), QStringLiteral("\n"));
    TOptionPairs pairs;
    for (const QString& line : normalised.split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Names are trimmed and lowercased, while values keep their spaces and everything after
        // the first '='. For example, "Vf = scale=640:-1" gives ("vf", " scale=640:-1"), a line
        // without '=' gives its name with an empty value, and blank names are dropped.
        const QString name = (equals < 0 ? line : line.left(equals)).trimmed().toLower();
        if (!name.isEmpty())
            pairs.append({name, equals < 0 ? QString() : line.mid(equals + 1)});
    }
    return pairs;
}

QString ExtraStreamValue(const QString& text, const QString& name) {
    // Gives the first non-empty per-stream value whose canonical name matches, so the name passed
    // must already be canonical (vf, not vfilters).
    for (const auto& [option, value] : ParseExtraOptions(text)) {
        if (IsPerStreamOption(option) && CanonicalName(option) == name && !value.isEmpty())
            return value;
    }
    return {};
}

void ApplyInputOptions(TCustomFFmpeg& job, const TInputOptions& options) {
    for (const auto& [name, value] : ParseExtraOptions(options.ExtOptions)) {
        // New-stream options and video filters are output matters and are skipped; everything else
        // goes on as given, before the record's fields are applied.
        if (IsNewStreamOption(name) || CanonicalName(name) == QLatin1String("vf"))
            continue;
        job.SetOption(name, value);
    }
    if (!options.FileFormat.isEmpty())
        job.SetFormat(options.FileFormat);
    job.SetStartTime(options.StartTime);
    job.SetProgramId(options.ProgramId);
    job.SetInputAudioStream(options.AudioStream);
    job.SetBurnSubtitleStream(options.SubtitleStream);
}

QString TStreamValues::DefaultOf(const QString& name) const {
    return Defaults.value(name);
}

QString TStreamValues::Take(const QString& name) {
    // Consumes the first matching extra value, so successive new streams get successive values;
    // once they are used up, each further stream gets the default.
    for (qsizetype i = 0; i < Extra.size(); ++i) {
        if (Extra[i].first == name)
            return Extra.takeAt(i).second;
    }
    return DefaultOf(name);
}

TStreamValues ApplyOutputOptions(TCustomFFmpeg& job, const TOutputOptions& options) {
    // The record's fields win for defaults: an extra vcodec becomes the default only when
    // VideoCodec is empty, yet it is still queued in Extra for added streams.
    TStreamValues values;
    const std::pair<const char*, QString> recordValues[] = {
        {"acodec", options.AudioCodec},    {"vcodec", options.VideoCodec},
        {"scodec", options.SubtitleCodec}, {"dcodec", options.DataCodec},
        {"fpre", options.PresetFile},      {"s", options.FrameSize},
        {"vf", options.VideoFilters}};
    for (const auto& [name, value] : recordValues) {
        if (!value.isEmpty())
            values.Defaults.insert(QLatin1String(name), value);
    }
    TOptionPairs direct;
    // name is a copy so that it can be made canonical.
    for (auto [name, value] : ParseExtraOptions(options.ExtOptions)) {
        if (IsNewStreamOption(name)) {
            values.NewStreams.append(name);
        } else if (!IsPerStreamOption(name)) {
            direct.append({name, value});
        } else if (!value.isEmpty()) {
            name = CanonicalName(name);
            if (values.DefaultOf(name).isEmpty())
                values.Defaults.insert(name, value);
            values.Extra.append({name, value});
        }
    }

    // Only targets 1 to 3 are passed on.
    if (options.Target >= 1 && options.Target <= 3)
        job.SetTarget(options.Target, options.TargetNorm, options.TargetFallbackNorm);
    for (const char* codec : {"acodec", "vcodec", "scodec", "dcodec"}) {
        const QString value = values.DefaultOf(QLatin1String(codec));
        if (!value.isEmpty())
            job.SetCodec(QLatin1String(codec), value);
    }
    if (const QString preset = values.DefaultOf(QStringLiteral("fpre")); !preset.isEmpty())
        job.SetPresetFile(preset);
    // Extra options go on after the codecs and preset, and before the record fields, stream info,
    // size and filters.
    for (const auto& [name, value] : direct)
        job.SetOption(name, value);
    ApplyRecordFields(job, options);
    ApplyStreamInfo(job, options.Info);
    if (const QString size = values.DefaultOf(QStringLiteral("s")); !size.isEmpty())
        job.SetFrameSize(size);
    if (const QString filters = values.DefaultOf(QStringLiteral("vf")); !filters.isEmpty())
        job.SetVideoFilters(filters);
    job.SetBurnSubtitleFile(options.BurnSubtitleFile);
    job.HookBitsPixel = options.HookBitsPixel;
    // The tracks beyond the first of each kind, added once the output is open.
    if (options.AllAudioStreams && !options.DisableAudio) {
        // Counts the audio streams of the last input opened: 3 streams give 2 more tracks, and 0
        // streams give 0 through the max.
        values.MoreAudioTracks =
            std::max(0, job.InputStreamCount(job.InputFileCount() - 1, TStreamKind::Audio) - 1);
        values.AudioCodec = options.AudioCodec;
        values.AudioSampleRate = options.AudioSampleRate;
        values.AudioChannels = options.AudioChannels;
    }
    values.SubtitleTracks = options.SubtitleStreams;
    return values;
}

void AddNewStreams(TCustomFFmpeg& job, TStreamValues& values) {
    // Must run after the output is open. Each new-stream option first sets the per-stream options
    // its kind takes, drawn through Take, then adds the stream with an empty value.
    for (const QString& kind : values.NewStreams) {
        for (const QString& name : PerStreamOptionsOf(kind)) {
            const QString value = values.Take(name);
            if (!value.isEmpty())
                job.SetOption(name, value);
        }
        job.SetOption(kind, QString());
    }
    // Each track takes the first's settings: the output was opened with them, and a sample
    // rate or channel count is used up by the open.
    for (int t = 0; t < values.MoreAudioTracks; ++t) {
        if (!values.AudioCodec.isEmpty())
            job.SetCodec(QStringLiteral("acodec"), values.AudioCodec);
        job.SetSampleRate(values.AudioSampleRate);
        job.SetChannels(values.AudioChannels);
        job.SetOption(QStringLiteral("newaudio"), QString());
    }
    // One subtitle track is added per listed codec, each with its own codec.
    for (const QString& codec : values.SubtitleTracks) {
        job.SetCodec(QStringLiteral("scodec"), codec);
        job.SetOption(QStringLiteral("newsubtitle"), QString());
    }
}

int64_t LocalDaysToUnixSeconds(double days) {
    const int standardOffset =
        QTimeZone::systemTimeZone().standardTimeOffset(QDateTime::currentDateTimeUtc());
    // The fraction of a day counts as time of day: 25570.5 gives 1.5 × 86400 = 129600, minus the
    // system zone's standard offset (without daylight saving) taken at the current moment,
    // whatever the day.
    return static_cast<int64_t>((days - 25569.0) * 86400.0) - standardOffset;
}
