/*
 * Opens a media file with the given decoder, writes the outcome to the activity log and, on
 * success, gathers its name, duration, size, main picture size, codecs and track list into a
 * TSourceFacts. On failure it returns nothing and may hand the decoder's message back through
 * `reason`. The decoder is closed on both paths.
 */
#include "core/U_TreelistProbe.h"

#include "core/MediaSummary.h"
#include "core/MrvLog.h"
#include "engine/probe/FFDecode.h"

std::optional<TSourceFacts> ProbeSourceFile(const QString& path, TCustomDecoder& decoder,
                                            QString* reason) {
    // The destructor runs on every return, after the facts have been read, so the decoder never
    // stays open.
    struct Closer {
        TCustomDecoder& Decoder;
        ~Closer() { Decoder.CloseFile(); }
    } closer{decoder};
    if (!decoder.LoadFile(path)) {
        ActivityLog().WriteError(decoder.LastErrMsg());
        ActivityLog().WriteError(QStringLiteral("Failed to load File  ") + path);
        if (reason != nullptr) {
            const QString prefix = path + QStringLiteral(": ");
            const QString& text = decoder.LastErrMsg();
            *reason = text.startsWith(prefix) ? text.mid(prefix.size()) : text;
        }
        return std::nullopt;
    }
    ActivityLog().WriteInfo(QStringLiteral("Success to Load File ") + path +
                            QStringLiteral("\r\n") + MediaSummary(decoder));

    TSourceFacts facts;
    facts.FileName = decoder.FileName();
    TFileStreamInfo info;
    decoder.GetFileStreamInfo(info);
    facts.Duration = info.Duration;
    facts.FileSize = decoder.FileSize();
    // The picture that will be converted, not a cover or thumbnail stored beside it.
    TVideoStreamInfo video;
    // Without a main video stream, or when its details cannot be read, the frame size and video
    // codec stay at their defaults.
    if (decoder.MainVideoStreamIndex() >= 0 &&
        decoder.GetVideoStreamInfo(decoder.MainVideoStreamIndex(), video)) {
        facts.FrameSize = QStringLiteral("%1x%2").arg(video.DisplayWidth).arg(video.DisplayHeight);
        facts.VideoCodec = video.Codec;
    }
    TAudioStreamInfo audio;
    if (decoder.MainAudioStreamIndex() >= 0 &&
        decoder.GetAudioStreamInfo(decoder.MainAudioStreamIndex(), audio))
        facts.AudioCodec = audio.Codec;
    facts.Tracks = ListTracks(decoder.FormatContext());
    return facts;
}
