/*
 * Turns what a loaded decoder reports about one file into ordered name/value lists: one for the
 * file, one per video stream and audio stream, and one per sound or subtitle track. Small helpers
 * map the decoder's "unknown" markers to JSON null, so the text output shows "unknown" and JSON
 * shows null. These markers are non-positive counts, and -1 or the lowest int64 for times. Streams
 * are walked by index and sorted into video or audio, and tracks come from ListTracks over the
 * decoder's format context.
 */
#include "cli/MediaInfoFields.h"

#include "engine/probe/FFDecode.h"
#include "engine/probe/MediaTracks.h"

#include <cstdint>
#include <limits>

namespace {

constexpr int64_t kNoValue = std::numeric_limits<int64_t>::min(); // the libraries' "no time"

// What the file does not tell is null, never a number a script could take for a value.
QJsonValue KnownIf(bool known, qint64 value) {
    return known ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
}
// Zero counts as unknown too: a bit rate of 0 becomes null, 128000 stays.
QJsonValue Positive(qint64 value) {
    return KnownIf(value > 0, value);
}
// Zero is kept as a value: a file size of 0 stays 0, while -1 becomes null.
QJsonValue NotNegative(qint64 value) {
    return KnownIf(value >= 0, value);
}
// A stream time in the stream's time base, and the same in µs.
QJsonValue RawTime(int64_t raw) {
    return KnownIf(raw != kNoValue && raw != -1, raw);
}
// Whether the µs value is known is judged from the raw value, so a µs field is null exactly when
// its raw counterpart is.
QJsonValue Microseconds(int64_t raw, int64_t microseconds) {
    return KnownIf(raw != kNoValue && raw != -1, microseconds);
}

// What video and audio streams both tell, after their index.
template <typename Info> TFieldList StreamFields(int index, const Info& info) {
    return {
        {"index", index},
        {"Language", info.Language},
        {"CodecName", info.Codec},
        {"Decoder", info.CodecName},
        {"RawStartTime", RawTime(info.RawStartTime)},
        {"StartTime", Microseconds(info.RawStartTime, info.StartTime)},
        {"RawDuration", RawTime(info.RawDuration)},
        {"Duration", Microseconds(info.RawDuration, info.Duration)},
        {"BitRate", Positive(info.BitRate)},
    };
}

} // namespace

// The decoder must already hold an open file; GetFileStreamInfo fills the container record used
// below.
TMediaInfoFields CollectMediaInfo(TCustomDecoder& decoder) {
    TMediaInfoFields fields;
    TFileStreamInfo file;
    decoder.GetFileStreamInfo(file);
    fields.File = {
        {"FileName", decoder.FileName()},
        {"FileSize", NotNegative(decoder.FileSize())},
        {"StreamCount", decoder.StreamCount()},
        {"ProgramCount", decoder.ProgramCount()},
        {"AudioStreamCount", decoder.AudioStreamCount()},
        {"VideoStreamCount", decoder.VideoStreamCount()},
        {"SubtitleStreamCount", decoder.SubtitleStreamCount()},
        {"FirstAudioStreamIndex", decoder.FirstAudioStreamIndex()},
        {"FirstVideoStreamIndex", decoder.FirstVideoStreamIndex()},
        {"FirstSubtitleStreamIndex", decoder.FirstSubtitleStreamIndex()},
        {"MainVideoStreamIndex", decoder.MainVideoStreamIndex()},
        {"MainAudioStreamIndex", decoder.MainAudioStreamIndex()},
        // −1 is the record's "unknown"; a start before 0 (a wrapped clock) is a value.
        {"StartTime", KnownIf(file.StartTime != -1, file.StartTime)},
        {"Duration", NotNegative(file.Duration)},
        {"BitRate", Positive(file.BitRate)},
        {"Timestamp", Positive(file.Timestamp)},
        {"Year", Positive(file.Year)},
        {"Track", Positive(file.Track)},
        {"Title", file.Title},
        {"Author", file.Author},
        {"Copyright", file.Copyright},
        {"Comment", file.Comment},
        {"Album", file.Album},
        {"Genre", file.Genre},
    };

    // Each index is tested for video first, then audio. Other streams, such as subtitles, get no
    // list here and appear only through the tracks below.
    for (int index = 0; index < decoder.StreamCount(); ++index) {
        if (decoder.IsVideoStream(index)) {
            TVideoStreamInfo video;
            decoder.GetVideoStreamInfo(index, video);
            // Both parts must be positive or both become null: 30000/1001 is kept, 25/0 gives null
            // for each.
            const bool rate = video.FrameRateNum > 0 && video.FrameRateDen > 0;
            // DisplayAspectRatio is null when not positive, but SampleAspectRatio is always text,
            // so an unknown ratio still prints as its numbers, for example "0:1".
            fields.Video.append(
                StreamFields(index, video) +
                TFieldList{
                    {"Height", Positive(video.Height)},
                    {"Width", Positive(video.Width)},
                    {"DisplayAspectRatio", video.DisplayAspectRatio > 0
                                               ? QJsonValue(double(video.DisplayAspectRatio))
                                               : QJsonValue(QJsonValue::Null)},
                    {"PixelFormat", NotNegative(video.PixelFormat)},
                    {"FrameRateNum", KnownIf(rate, video.FrameRateNum)},
                    {"FrameRateDen", KnownIf(rate, video.FrameRateDen)},
                    {"Rotation", video.Rotation},
                    {"SampleAspectRatio",
                     QStringLiteral("%1:%2").arg(video.SampleAspectNum).arg(video.SampleAspectDen)},
                    {"DisplayWidth", Positive(video.DisplayWidth)},
                    {"DisplayHeight", Positive(video.DisplayHeight)},
                });
        } else if (decoder.IsAudioStream(index)) {
            TAudioStreamInfo audio;
            decoder.GetAudioStreamInfo(index, audio);
            fields.Audio.append(StreamFields(index, audio) +
                                TFieldList{
                                    {"Channels", Positive(audio.Channels)},
                                    {"SampleRate", Positive(audio.SampleRate)},
                                    {"SampleFormat", NotNegative(audio.SampleFormat)},
                                });
        }
    }
    // Any kind other than Audio is treated as a subtitle track.
    for (const TMediaTrack& track : ListTracks(decoder.FormatContext())) {
        const bool sound = track.Kind == TTrackKind::Audio;
        TFieldList trackFields{
            {"Kind", sound ? QStringLiteral("sound") : QStringLiteral("subtitle")},
            {"Number", track.Number},
            {"StreamIndex", track.StreamIndex},
            {"Language", track.Language},
            {"Title", track.Title},
            {"Codec", track.Codec},
        };
        // The last fields depend on the kind: only sound tracks get Channels, and only the others
        // get PictureBased.
        if (sound)
            trackFields.append({"Channels", Positive(track.Channels)});
        else
            trackFields.append({"PictureBased", track.PictureBased});
        // Label comes last and is what the text output of `info` prints for each track.
        trackFields += TFieldList{
            {"Default", track.Default}, {"Forced", track.Forced}, {"Label", TrackLabel(track)}};
        fields.Tracks.append(trackFields);
    }
    return fields;
}

// QJsonObject keeps its keys sorted, so the list's order is lost in JSON. Where a name repeats,
// insert keeps the last value.
QJsonObject ToJson(const TFieldList& fields) {
    QJsonObject object;
    for (const auto& [name, value] : fields)
        object.insert(name, value);
    return object;
}
