// The transcoder's options: the names the job knows itself, and the direct setters.

#include "engine/transcoder/FFmpeg.h"

#include "engine/FFLog.h"
#include "engine/FFmpegException.h"
#include "engine/transcoder/FFmpegParsers.h"

#include <QDir>
#include <QTime>

#include <unordered_map>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace {

using options::Flag;
using options::Integer;
using options::Real;

// Refusals from the option handlers and the kind lookups throw from here. Being noreturn lets
// KindOfCodecOption and KindOfTagOption end on this call without returning a value.
[[noreturn]] void Fail(const QString& text) {
    throw FFmpegException(text);
}

// Maps the four codec option names to a stream kind, and throws on any other name. SetCodec calls
// this before changing anything, so an unknown name leaves FPending untouched.
TStreamKind KindOfCodecOption(const QString& option) {
    if (option == QLatin1String("vcodec"))
        return TStreamKind::Video;
    if (option == QLatin1String("acodec"))
        return TStreamKind::Audio;
    if (option == QLatin1String("scodec"))
        return TStreamKind::Subtitle;
    if (option == QLatin1String("dcodec"))
        return TStreamKind::Data;
    Fail(QStringLiteral("Invalid parameter \"%1\"").arg(option));
}

// Only three tag options exist, with no data kind. A name such as "dtag" throws here before
// SetCodecTag parses the tag.
TStreamKind KindOfTagOption(const QString& option) {
    if (option == QLatin1String("vtag"))
        return TStreamKind::Video;
    if (option == QLatin1String("atag"))
        return TStreamKind::Audio;
    if (option == QLatin1String("stag"))
        return TStreamKind::Subtitle;
    Fail(QStringLiteral("Invalid parameter \"%1\"").arg(option));
}

} // namespace

// The int level is cast to TLogLevel unchecked, and this job is passed as the message's source.
void TCustomFFmpeg::Log(int level, const QString& text) {
    GetLogger()->Log(this, static_cast<TLogLevel>(level), text);
}

void TCustomFFmpeg::LogInfo(const QString& text) {
    Log(llInfo, text);
}

// The table is a function-local static, built once on first call. Keys are exact, case-sensitive
// option names without a leading dash. A name that is not a key gives an empty handler, so
// SetOption passes the option on to the libraries.
TCustomFFmpeg::TOptionHandler TCustomFFmpeg::FindOption(const QString& name) {
    using Job = TCustomFFmpeg;
    using N = const QString&;
    using V = const QString&;
    static const std::unordered_map<std::string, TOptionHandler> table = {
        // Job and control
        {"L", [](Job& j, N n, V) { j.LogInfo("Do nothing: option - " + n); }},
        {"h", [](Job& j, N n, V) { j.LogInfo("Do nothing: option - " + n); }},
        {"version", [](Job& j, N n, V) { j.LogInfo("Do nothing: option - " + n); }},
        {"formats", [](Job& j, N n, V) { j.LogInfo("Do nothing: option - " + n); }},
        {"codecs", [](Job& j, N n, V) { j.LogInfo("Do nothing: option - " + n); }},
        {"bsfs", [](Job& j, N n, V) { j.LogInfo("Do nothing: option - " + n); }},
        {"protocols", [](Job& j, N n, V) { j.LogInfo("Do nothing: option - " + n); }},
        {"filters", [](Job& j, N n, V) { j.LogInfo("Do nothing: option - " + n); }},
        {"i", [](Job& j, N n, V) { j.LogInfo("Do nothing: option - " + n); }},
        {"y", [](Job& j, N n, V) { j.LogInfo("Do nothing: option - " + n); }},
        {"benchmark", [](Job& j, N n, V) { j.LogInfo("Do nothing: option - " + n); }},
        {"loglevel",
         [](Job&, N, V v) {
             // The level goes to the object returned by GetLogger(), not to FSettings. A name the
             // logger does not accept throws with the text shown.
             if (!GetLogger()->SetLogLevelByName(v))
                 Fail(QStringLiteral("'%1' is not a valid integer value").arg(v));
         }},
        {"v", [](Job& j, N, V v) { j.FSettings.Verbosity = Integer(v); }},
        {"timelimit",
         [](Job& j, N, V) { j.Log(llWarning, "Warning: -timelimit not implemented on Windows"); }},
        {"threads",
         [](Job& j, N, V v) {
             // EncoderThreads returns this count unchanged unless it equals kAutomaticThreads.
             j.FSettings.ThreadCount = Integer(v);
             // The note is logged only while Verbosity is not negative, so a negative "-v" given
             // earlier silences it.
             if (j.FSettings.Verbosity >= 0)
                 j.Log(llVerbose, "Warning: if the ffmpeg libraries were not compiled with thread "
                                  "support, it would be using thread emulation.");
         }},
        {"map", [](Job& j, N, V v) { j.FSettings.StreamMaps.append(options::StreamMap(v)); }},
        {"map_metadata",
         [](Job& j, N, V v) {
             // Each side's type switches off one automatic copy: 'g' the global metadata, 's' the
             // stream metadata, 'c' the chapters. Any other type changes no switch. For example,
             // "-map_metadata g:0" on either side turns off CopyGlobalMetadata, and the map is
             // still recorded.
             const TMetadataMap map = options::MetadataMap(v);
             for (char type : {map.Output.Type, map.Input.Type}) {
                 if (type == 'g')
                     j.FSettings.CopyGlobalMetadata = false;
                 else if (type == 's')
                     j.FSettings.CopyStreamMetadata = false;
                 else if (type == 'c')
                     j.FSettings.CopyChapters = false;
             }
             // The map is appended whatever its types, after the copy switches are updated.
             j.FSettings.MetadataMaps.append(map);
         }},
        {"map_meta_data",
         [](Job& j, N, V v) {
             // The warning is logged before the call. The value then goes through SetOption, so it
             // takes exactly the "map_metadata" path, parse errors included.
             j.Log(llWarning, "-map_meta_data is deprecated and will be removed soon. Use "
                              "-map_metadata instead.");
             // "map_metadata" is a key of the table, so this never reaches the library options.
             j.SetOption("map_metadata", v);
         }},
        {"map_chapters",
         [](Job& j, N, V v) { j.FSettings.ChapterMaps.append(options::ChapterMap(v)); }},
        {"fs", [](Job& j, N, V v) { j.FSettings.FileSizeLimit = options::Integer64(v); }},
        {"ss", [](Job& j, N n, V v) { j.FPending.StartTime = options::Duration(n, v); }},
        {"t",
         [](Job& j, N n, V v) {
             // The duration is kept in two fields, the same pair that SetRecordingTime sets.
             j.FSettings.RecordingTime = options::Duration(n, v);
             // The expected duration follows the recording time, so a later "-t" replaces both.
             j.FExpectedTotalDuration = j.FSettings.RecordingTime;
         }},
        {"itsoffset", [](Job& j, N n, V v) { j.FPending.InputTimeOffset = options::Duration(n, v); }},
        {"itsscale",
         [](Job& j, N, V v) {
             // The parser gives an input stream index and a scale. A second "-itsscale" for the
             // same index replaces the first.
             const auto [index, scale] = options::TimestampScale(v);
             j.FPending.InputTimestampScales[index] = scale;
         }},
        {"timestamp",
         [](Job& j, N n, V v) {
             // The parsed time is in microseconds and is rounded to whole seconds, halves away
             // from zero. Integer division truncates toward zero, so the sign picks the offset.
             // For example, 1,500,000 becomes 2,000,000 / 1,000,000 = 2; -1,500,000 becomes -2;
             // 1,499,999 becomes 1.
             const int64_t time = options::Date(n, v);
             j.FPending.RecordingTimestamp = (time + (time >= 0 ? 500000 : -500000)) / 1000000;
         }},
        {"metadata",
         [](Job& j, N, V v) {
             // Going through AddMetadata means an empty key throws and a repeated key replaces its
             // earlier value in place.
             const auto [key, value] = options::MetadataEntry(v);
             j.AddMetadata(key, value);
         }},
        {"dframes", [](Job& j, N, V v) { j.FSettings.MaxFrames[3] = Integer(v); }},
        {"vframes", [](Job& j, N, V v) { j.FSettings.MaxFrames[0] = Integer(v); }},
        {"aframes", [](Job& j, N, V v) { j.FSettings.MaxFrames[1] = Integer(v); }},
        {"dump", [](Job& j, N, V v) { j.FSettings.PacketDump = Flag(v); }},
        {"hex", [](Job& j, N, V v) { j.FSettings.HexDump = Flag(v); }},
        {"re", [](Job& j, N, V v) { j.FSettings.RateEmulation = Flag(v); }},
        {"noautorotate", [](Job& j, N, V v) { j.FPending.NoAutoRotate = Flag(v); }},
        {"loop_input", [](Job& j, N, V v) { j.FPending.LoopInput = Flag(v); }},
        {"loop_output", [](Job& j, N, V v) { j.FPending.LoopOutput = Integer(v); }},
        {"target", [](Job& j, N, V v) { j.ApplyTarget(v, QStringLiteral("ntsc")); }},
        {"vsync", [](Job& j, N, V v) { j.FSettings.VideoSync = Integer(v); }},
        {"async", [](Job& j, N, V v) { j.FSettings.AudioSync = Integer(v); }},
        {"adrift_threshold", [](Job& j, N, V v) { j.FSettings.AudioDriftThreshold = Real(v); }},
        {"copyts", [](Job& j, N, V v) { j.FSettings.CopyTimestamps = Flag(v); }},
        {"copytb", [](Job& j, N, V v) { j.FSettings.CopyTimeBase = Flag(v); }},
        {"shortest", [](Job& j, N, V v) { j.FSettings.Shortest = Flag(v); }},
        {"isync", [](Job& j, N, V v) { j.FSettings.InputSync = Flag(v); }},
        {"xerror", [](Job& j, N, V v) { j.FSettings.ExitOnError = Flag(v); }},
        {"dts_delta_threshold", [](Job& j, N, V v) { j.FSettings.DtsDeltaThreshold = Real(v); }},
        {"programid", [](Job& j, N, V v) { j.FPending.ProgramId = Integer(v); }},
        {"copyinkf", [](Job& j, N, V v) { j.FSettings.CopyInitialNonKeyFrames = Integer(v); }},
        {"pass",
         [](Job& j, N, V v) {
             // Only 1 or 2 is stored. Any other number, such as 0 or 3, throws and leaves Pass as
             // it was.
             const int pass = Integer(v);
             if (pass != 1 && pass != 2)
                 Fail(QStringLiteral("pass number can be only 1 or 2"));
             j.FSettings.Pass = pass;
         }},
        {"passlogfile",
         [](Job& j, N n, V v) {
             // The name is kept in FSettings for the job itself. It is then also offered to the
             // library options, and the optional failure text Set returns is discarded.
             j.FSettings.PassLogFile = v;
             j.FLibraryOptions.Set(n, v); // the libraries may know it too; their answer is moot
         }},
        {"vstats",
         [](Job& j, N, V v) {
             // A true flag builds a name in the current directory from the clock. At 14:05:09 that
             // is "<cwd>/vstats_140509.log". A false flag empties the name. Like "vstats_file", it
             // replaces any earlier name, and WantsEncoderThread tests this name for emptiness.
             j.FSettings.VStatsFile =
                 Flag(v) ? QDir::currentPath() + QStringLiteral("/vstats_%1.log")
                                                     .arg(QTime::currentTime().toString("hhmmss"))
                         : QString();
         }},
        {"vstats_file", [](Job& j, N, V v) { j.FSettings.VStatsFile = v; }},
        {"muxdelay", [](Job& j, N, V v) { j.FPending.MuxMaxDelay = static_cast<float>(Real(v)); }},
        {"muxpreload", [](Job& j, N, V v) { j.FPending.MuxPreload = static_cast<float>(Real(v)); }},
        {"apre", [](Job& j, N, V v) { j.ReadPresetFile(v); }},
        {"vpre", [](Job& j, N, V v) { j.ReadPresetFile(v); }},
        {"spre", [](Job& j, N, V v) { j.ReadPresetFile(v); }},
        {"fpre", [](Job& j, N, V v) { j.ReadPresetFile(v); }},

        // Input and video
        {"f", [](Job& j, N, V v) { j.FPending.FormatName = v; }},
        {"b", [](Job& j, N n, V v) { j.SetBitrateOption(n, v); }},
        {"vb", [](Job& j, N n, V v) { j.SetBitrateOption(n, v); }},
        {"r", [](Job& j, N, V v) { j.FPending.FrameRate = options::FrameRate(v); }},
        {"s",
         [](Job& j, N, V v) {
             // The parser returns width and height together, and both pending fields change at
             // once.
             const auto [width, height] = options::FrameSize(v);
             j.FPending.FrameWidth = width;
             j.FPending.FrameHeight = height;
         }},
        {"aspect", [](Job& j, N, V v) { j.FPending.FrameAspectRatio = options::AspectRatio(v); }},
        {"pix_fmt",
         [](Job& j, N, V v) {
             // "list" is answered, not stored. av_pix_fmt_desc_next(nullptr) starts at the first
             // descriptor and returns nullptr after the last, so every format name is logged.
             // PixelFormat stays as it was.
             if (v == QLatin1String("list")) {
                 for (const AVPixFmtDescriptor* d = av_pix_fmt_desc_next(nullptr); d != nullptr;
                      d = av_pix_fmt_desc_next(d))
                     j.LogInfo(QString::fromUtf8(d->name));
                 return;
             }
             // Any other value is parsed into a pixel format. The parser may throw on an unknown
             // name.
             j.FPending.PixelFormat = options::PixelFormat(v);
         }},
        {"bits_per_raw_sample",
         [](Job& j, N, V v) { j.FPending.BitsPerRawSample = Integer(v); }},
        {"intra", [](Job& j, N, V v) { j.FSettings.IntraOnly = Flag(v); }},
        {"vn", [](Job& j, N, V v) { j.FPending.Kind(TStreamKind::Video).Disabled = Flag(v); }},
        {"vdt", [](Job& j, N, V v) { j.FPending.VideoDiscard = Integer(v); }},
        {"qscale",
         [](Job& j, N, V v) {
             // The range excludes zero. CreateOutputStream treats VideoQScale > 0 as switching
             // fixed quality on, so zero could not be told apart from "not set". For example, 0.5
             // and 255 pass, while 0 and 256 throw.
             const double scale = Real(v);
             if (scale <= 0.0 || scale > 255.0)
                 Fail(QStringLiteral("qscale must be > 0.0 and <= 255"));
             j.FSettings.VideoQScale = static_cast<float>(scale);
         }},
        {"rc_override", [](Job& j, N, V v) { j.FSettings.RcOverrides = options::RcOverrides(v); }},
        {"vcodec", [](Job& j, N n, V v) { j.SetCodec(n, v); }},
        {"me_threshold", [](Job& j, N, V v) { j.FSettings.MeThreshold = Integer(v); }},
        {"sameq", [](Job& j, N, V v) { j.FSettings.SameQuality = Flag(v); }},
        {"deinterlace", [](Job& j, N, V v) { j.FSettings.Deinterlace = Flag(v); }},
        {"psnr", [](Job& j, N, V v) { j.FSettings.Psnr = Flag(v); }},
        {"vhook",
         [](Job& j, N, V v) {
             // Hook modules were plug-ins of an old library interface; none can be loaded now.
             j.FSettings.VideoHookModules.append(v);
             // The module is still recorded in VideoHookModules, and a warning is logged for each
             // one.
             j.Log(llWarning, "Video hook modules are not supported; ignored: " + v);
         }},
        {"vfilters", [](Job& j, N, V v) { j.FPending.VideoFilters = v; }},
        {"vf", [](Job& j, N, V v) { j.FPending.VideoFilters = v; }},
        {"intra_matrix", [](Job& j, N, V v) { j.FSettings.IntraMatrix = options::Matrix(v); }},
        {"inter_matrix", [](Job& j, N, V v) { j.FSettings.InterMatrix = options::Matrix(v); }},
        {"top",
         [](Job& j, N n, V v) {
             // Stored for the next video stream. CreateOutputStream copies it into the output
             // stream.
             j.FPending.TopFieldFirst = Integer(v);
             // The option is also offered to the libraries, and the result of Set is discarded.
             j.FLibraryOptions.Set(n, v); // no such library option any more; harmless
         }},
        {"dc", [](Job& j, N, V v) { j.FSettings.IntraDcPrecision = Integer(v); }},
        {"vtag", [](Job& j, N n, V v) { j.SetCodecTag(n, v); }},
        {"newvideo", [](Job& j, N, V) { j.AddStreamToLastOutput(TStreamKind::Video); }},
        {"vlang", [](Job& j, N, V v) { j.FPending.Kind(TStreamKind::Video).Language = v; }},
        {"qphist", [](Job& j, N, V v) { j.FSettings.QpHistogram = Flag(v); }},
        {"force_fps", [](Job& j, N, V v) { j.FSettings.ForceFps = Flag(v); }},
        {"streamid",
         [](Job& j, N n, V v) {
             // The parser returns an output stream index and an id. StreamIds lives in FSettings,
             // which OpenOutputFile does not reset, so the id is looked up for the stream at that
             // index when a stream is created.
             const auto [index, id] = options::StreamId(n, v);
             j.FSettings.StreamIds[index] = id;
         }},
        {"force_key_frames",
         [](Job& j, N, V v) {
             // The parse result is thrown away. The call is only there so that a malformed list
             // throws while options are read, not when a stream is created.
             options::ForcedKeyFrames(v); // checked now, converted when a stream takes it
             // The raw text is kept. CreateOutputStream parses it again for each video stream.
             j.FPending.ForcedKeyFrames = v;
         }},
        {"vc", [](Job& j, N, V v) { j.FPending.VideoChannel = Integer(v); }},
        {"tvstd", [](Job& j, N, V v) { j.FPending.TvStandard = v; }},

        // Audio, subtitle and data
        {"ab", [](Job& j, N n, V v) { j.SetBitrateOption(n, v); }},
        {"aq", [](Job& j, N, V v) { j.FSettings.AudioQScale = static_cast<float>(Real(v)); }},
        {"ar", [](Job& j, N, V v) { j.SetSampleRate(Integer(v)); }},
        {"ac", [](Job& j, N, V v) { j.SetChannels(Integer(v)); }},
        {"an", [](Job& j, N, V v) { j.FPending.Kind(TStreamKind::Audio).Disabled = Flag(v); }},
        {"acodec", [](Job& j, N n, V v) { j.SetCodec(n, v); }},
        {"atag", [](Job& j, N n, V v) { j.SetCodecTag(n, v); }},
        {"vol", [](Job& j, N, V v) { j.FSettings.AudioVolume = Integer(v); }},
        {"newaudio", [](Job& j, N, V) { j.AddStreamToLastOutput(TStreamKind::Audio); }},
        {"alang", [](Job& j, N, V v) { j.FPending.Kind(TStreamKind::Audio).Language = v; }},
        {"sample_fmt",
         [](Job& j, N, V v) {
             // "list" logs the name of each sample format, indexes 0 up to AV_SAMPLE_FMT_NB - 1,
             // and returns without storing anything.
             if (v == QLatin1String("list")) {
                 for (int f = 0; f < AV_SAMPLE_FMT_NB; ++f)
                     j.LogInfo(QString::fromUtf8(av_get_sample_fmt_name(AVSampleFormat(f))));
                 return;
             }
             // Any other value is parsed and stored for the next audio stream.
             j.FPending.SampleFormat = options::SampleFormat(v);
         }},
        {"sn", [](Job& j, N, V v) { j.FPending.Kind(TStreamKind::Subtitle).Disabled = Flag(v); }},
        {"scodec", [](Job& j, N n, V v) { j.SetCodec(n, v); }},
        {"newsubtitle", [](Job& j, N, V) { j.AddStreamToLastOutput(TStreamKind::Subtitle); }},
        {"slang", [](Job& j, N, V v) { j.FPending.Kind(TStreamKind::Subtitle).Language = v; }},
        {"stag", [](Job& j, N n, V v) { j.SetCodecTag(n, v); }},
        {"dcodec", [](Job& j, N n, V v) { j.SetCodec(n, v); }},
        {"newdata", [](Job& j, N, V) { j.AddStreamToLastOutput(TStreamKind::Data); }},
        {"absf",
         [](Job& j, N, V v) {
             // An empty name from the parser adds no filter. A non-empty one is appended, so
             // several "-absf" options chain in the order given.
             const QString filter = options::BitstreamFilter(v);
             if (!filter.isEmpty())
                 j.FPending.Kind(TStreamKind::Audio).BitstreamFilters.append(filter);
         }},
        {"vbsf",
         [](Job& j, N, V v) {
             // Same rule as for audio: filters chain in order, and an empty parse result is
             // skipped.
             const QString filter = options::BitstreamFilter(v);
             if (!filter.isEmpty())
                 j.FPending.Kind(TStreamKind::Video).BitstreamFilters.append(filter);
         }},
        {"sbsf",
         [](Job& j, N, V v) {
             // Same rule for subtitles.
             const QString filter = options::BitstreamFilter(v);
             if (!filter.isEmpty())
                 j.FPending.Kind(TStreamKind::Subtitle).BitstreamFilters.append(filter);
         }},

        // Removed
        {"croptop", [](Job&, N, V) { Fail("Removed, use the crop filter instead"); }},
        {"cropbottom", [](Job&, N, V) { Fail("Removed, use the crop filter instead"); }},
        {"cropleft", [](Job&, N, V) { Fail("Removed, use the crop filter instead"); }},
        {"cropright", [](Job&, N, V) { Fail("Removed, use the crop filter instead"); }},
        {"padtop", [](Job&, N, V) { Fail("Removed, use the pad filter instead"); }},
        {"padbottom", [](Job&, N, V) { Fail("Removed, use the pad filter instead"); }},
        {"padleft", [](Job&, N, V) { Fail("Removed, use the pad filter instead"); }},
        {"padright", [](Job&, N, V) { Fail("Removed, use the pad filter instead"); }},
        {"padcolor", [](Job&, N, V) { Fail("Removed, use the pad filter instead"); }},
    };
    // The name is converted with toStdString to match the std::string keys. A miss returns
    // nullptr, not a throwing handler.
    const auto found = table.find(name.toStdString());
    // Returning the handler by value hands the caller its own copy of the table entry.
    return found == table.end() ? nullptr : found->second;
}

// Every name in the table is handled here and never reaches the libraries directly. Only
// "passlogfile" and "top" forward to them on their own.
void TCustomFFmpeg::SetOption(const QString& name, const QString& value) {
    // Everything else is offered to the library options, with no media type restriction.
    if (const TOptionHandler handler = FindOption(name))
        handler(*this, name, value);
    else
        ApplyLibraryOption(name, value);
}

// Set returns a failure text, or nothing on success. When FatalOnBadOption is false, every failure
// is dropped silently.
void TCustomFFmpeg::ApplyLibraryOption(const QString& name, const QString& value,
                                       std::optional<AVMediaType> kind) {
    // The optional kind restricts the option to one media type. It is left empty for all callers
    // here except the video-only "b".
    const std::optional<QString> failure = FLibraryOptions.Set(name, value, kind);
    if (failure) {
        // A blank name is refused without a word.
        if (FatalOnBadOption && !failure->isEmpty())
            throw FFmpegException(*failure);
        return;
    }
    // Only a successful Set is followed by the debug check. A debug request raises the engine
    // logger to llDebug, and nothing here lowers it again.
    if (FLibraryOptions.DebugRequested())
        GetLogger()->SetLogLevel(llDebug);
}

// "ab" selects the audio codec options for the check that follows. Both "b" and "vb" check the
// video ones.
void TCustomFFmpeg::SetBitrateOption(const QString& name, const QString& value) {
    // "b" has always meant the video bit rate; the libraries' own "b" is for every kind.
    const bool audio = name == QLatin1String("ab");
    // "b" is passed with AVMEDIA_TYPE_VIDEO; "vb" and "ab" go through unrestricted.
    if (name == QLatin1String("b"))
        ApplyLibraryOption(name, value, AVMEDIA_TYPE_VIDEO);
    else
        ApplyLibraryOption(name, value);
    // The bit rate is read back from the library's codec options after the set, so the check sees
    // the value as the libraries parsed it.
    const AVCodecContext* set =
        FLibraryOptions.CodecOptions(audio ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_VIDEO);
    // Zero is no bit rate at all (an encoder's constant quality), not bits taken for kbits.
    if (set != nullptr && set->bit_rate != 0 && set->bit_rate < 1000)
        Log(llWarning, "WARNING: The bitrate parameter is set too low. It takes bits/s as "
                       "argument, not kbits/s");
}

// --- Direct setters ---------------------------------------------------------------------

void TCustomFFmpeg::SetFormat(const QString& format) {
    // Goes through the table, so it behaves exactly like "-f".
    SetOption("f", format);
}

// Bypasses the table entirely. A name that is a table key, such as "threads", would reach only the
// libraries and never FSettings.
void TCustomFFmpeg::SetIntegerOption(const QString& name, int64_t value) {
    ApplyLibraryOption(name, QString::number(value));
}

// Goes through the table: the "r" handler parses the rate.
void TCustomFFmpeg::SetFrameRate(const QString& rate) {
    SetOption("r", rate);
}

// The name picks the media type as in SetBitrateOption. For example, ("ab", 800) warns, and ("ab",
// 128000) does not.
void TCustomFFmpeg::SetBitrate(const QString& name, int bitsPerSecond) {
    SetBitrateOption(name, QString::number(bitsPerSecond));
}

// Goes through the table: the "s" handler parses the size.
void TCustomFFmpeg::SetFrameSize(const QString& size) {
    SetOption("s", size);
}

// Goes through the table: the "aspect" handler parses the ratio.
void TCustomFFmpeg::SetAspect(const QString& aspect) {
    SetOption("aspect", aspect);
}

// An empty key throws. A non-empty key is either updated in place or appended, so insertion order
// is kept and each key appears once.
void TCustomFFmpeg::AddMetadata(const QString& key, const QString& value) {
    if (key.isEmpty())
        Fail(QStringLiteral("wrong parameter of metadata"));
    // The linear search keeps the list free of duplicate keys. Metadata lists are short, so this
    // is cheap.
    for (auto& entry : FPending.OutputMetadata) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    FPending.OutputMetadata.append({key, value});
}

// Zero or a negative rate leaves the earlier value. CreateOutputStream applies the rate only when
// it is positive.
void TCustomFFmpeg::SetSampleRate(int rate) {
    if (rate > 0)
        FPending.AudioSampleRate = rate;
}

// Zero or negative is ignored, matching CreateOutputStream, which builds a default layout only for
// a positive count.
void TCustomFFmpeg::SetChannels(int channels) {
    if (channels > 0)
        FPending.AudioChannels = channels;
}

// The kind is resolved first, so an unknown option name throws before any field changes.
void TCustomFFmpeg::SetCodec(const QString& option, const QString& name) {
    TKindSettings& kind = FPending.Kind(KindOfCodecOption(option));
    // "copy" sets Copy but leaves CodecName as it was. Any other name replaces CodecName and
    // clears Copy, so the last option given wins.
    if (name == QLatin1String("copy")) {
        kind.Copy = true;
    } else {
        kind.CodecName = name;
        kind.Copy = false;
    }
}

// The same field that "-vf" and "-vfilters" set. Whichever comes last wins.
void TCustomFFmpeg::SetVideoFilters(const QString& graph) {
    FPending.VideoFilters = graph;
}

void TCustomFFmpeg::SetCodecTag(const QString& option, const QString& tag) {
    // An unknown option name throws before the tag is parsed.
    const TStreamKind kind = KindOfTagOption(option);
    FPending.Kind(kind).Tag = options::CodecTag(tag);
}

// INT64_MIN leaves both fields untouched. Any other value, zero included, is stored in both.
void TCustomFFmpeg::SetRecordingTime(int64_t microseconds) {
    if (microseconds == INT64_MIN)
        return;
    FSettings.RecordingTime = microseconds;
    FExpectedTotalDuration = microseconds;
}

// INT64_MIN is ignored; any other value replaces the pending start time.
void TCustomFFmpeg::SetStartTime(int64_t microseconds) {
    if (microseconds != INT64_MIN)
        FPending.StartTime = microseconds;
}

// A negative id is ignored, and the earlier id stays.
void TCustomFFmpeg::SetProgramId(int id) {
    if (id >= 0)
        FPending.ProgramId = id;
}

// A negative index is ignored, and the earlier choice stays.
void TCustomFFmpeg::SetInputAudioStream(int stream) {
    if (stream >= 0)
        FPending.AudioStream = stream;
}

// A negative index is ignored, and the earlier choice stays.
void TCustomFFmpeg::SetBurnSubtitleStream(int stream) {
    if (stream >= 0)
        FPending.BurnSubtitleStream = stream;
}

// A negative volume is ignored, while zero is stored.
void TCustomFFmpeg::SetVolume(int volume) {
    if (volume >= 0)
        FSettings.AudioVolume = volume;
}

// Stored unchecked, like the "async" option.
void TCustomFFmpeg::SetAudioSync(int method) {
    FSettings.AudioSync = method;
}

// Stored unchecked, like the "vsync" option.
void TCustomFFmpeg::SetVideoSync(int method) {
    FSettings.VideoSync = method;
}

// Zero or negative is ignored here, while the "muxdelay" option stores any value.
void TCustomFFmpeg::SetMuxDelay(float seconds) {
    if (seconds > 0)
        FPending.MuxMaxDelay = seconds;
}

// Zero or negative is ignored here, while the "muxpreload" option stores any value.
void TCustomFFmpeg::SetMuxPreload(float seconds) {
    if (seconds > 0)
        FPending.MuxPreload = seconds;
}

// Stored as given. OpenOutputFile writes creation_time only when the value is not zero, so 0 means
// none.
void TCustomFFmpeg::SetRecordingTimestamp(int64_t secondsSince1970) {
    FPending.RecordingTimestamp = secondsSince1970;
}

void TCustomFFmpeg::SetPresetFile(const QString& fileName) {
    ReadPresetFile(fileName);
}

// Index 0 of the names is never used, because type must be 1 to 3.
void TCustomFFmpeg::SetTarget(int type, int norm, int fallbackNorm) {
    const char* types[] = {"", "vcd", "svcd", "dvd"};
    // Anything outside 1 to 3 throws before any option changes.
    if (type < 1 || type > 3)
        Fail(QStringLiteral("Unknown target type"));
    // Norm 1 gives "pal-" and norm 2 gives "ntsc-". Any other norm gives no prefix, leaving the
    // choice to ApplyTarget's fallback. For example, (3, 1, 2) calls ApplyTarget("pal-dvd",
    // "ntsc"), and (1, 0, 1) calls ApplyTarget("vcd", "pal").
    const QString prefix = norm == 1   ? QStringLiteral("pal-")
                           : norm == 2 ? QStringLiteral("ntsc-")
                                       : QString();
    // The fallback is "pal" only for 1; every other value gives "ntsc", as the "target" option
    // always does.
    ApplyTarget(prefix + QLatin1String(types[type]),
                fallbackNorm == 1 ? QStringLiteral("pal") : QStringLiteral("ntsc"));
}

// The stream is built from the current pending settings of its kind and goes to the most recently
// opened output. With none open, this throws.
void TCustomFFmpeg::AddStreamToLastOutput(TStreamKind kind) {
    if (FOutputFiles.empty())
        Fail(QStringLiteral("At least one output file must be specified"));
    CreateOutputStream(static_cast<int>(FOutputFiles.size()) - 1, kind);
}
