/*
 * TrackRefusal checks an item's track choice against its output container and the source's tracks,
 * and returns the first refusal as a sentence. It checks the chosen sound track, then all sound
 * tracks, then subtitles by mode. ApplyTrackChoice then copies the choice into the input and
 * output records the engine reads. Both rest on the container's text subtitle codec: per track,
 * KeptCodec decides between copying it, converting it to that text codec, or refusing it.
 */
#include "core/TrackChoice.h"

#include "core/FormatRules.h"
#include "core/U_Treelist.h"
#include "engine/ContainerCodecs.h"

#include <QFileInfo>
#include <QStringList>

namespace {

// The text subtitle codec a container writes, for text tracks it cannot hold as they are;
// empty for a container without subtitles.
QString TextSubtitleCodecOf(const QString& extension) {
    // Compared without case and without a dot, as OutputExtension gives it.
    const QString lower = extension.toLower();
    if (lower == QLatin1String("mkv"))
        return QStringLiteral("ass");
    if (lower == QLatin1String("mp4") || lower == QLatin1String("mov"))
        return QStringLiteral("mov_text");
    if (lower == QLatin1String("webm"))
        return QStringLiteral("webvtt");
    return {};
}

// The codec a kept track is written in: as it is where the container holds it, else text as
// the container's text; empty when the container cannot hold it.
QString KeptCodec(const TMediaTrack& track, const QString& extension) {
    const QString text = TextSubtitleCodecOf(extension);
    // A container with no text codec holds no subtitles at all, so even a track it could copy is
    // refused here.
    if (text.isEmpty())
        return {};
    if (ContainerHoldsCodec(extension, track.Codec))
        return QStringLiteral("copy");
    // A text track the container cannot hold as it is gets converted to the container's text
    // codec; a picture-based one cannot become text.
    return track.PictureBased ? QString() : text;
}

bool IsSubtitleFileName(const QString& path) {
    static const QStringList suffixes = {QStringLiteral("srt"), QStringLiteral("ass"),
                                         QStringLiteral("ssa"), QStringLiteral("vtt")};
    // Only the suffix is looked at; whether the file exists and can be read is checked in
    // BurnRefusal.
    return suffixes.contains(QFileInfo(path).suffix().toLower());
}

bool HasVideo(const TFileOption& item) {
    // There is no picture when video is disabled, when the container holds only sound, or when the
    // source's frame size reads "0x0".
    return !item.OutputOptions.DisableVideo && !IsSoundOnlyContainer(OutputExtension(item)) &&
           item.SourceFrameSize != QLatin1String("0x0");
}

QString BurnRefusal(const TFileOption& item) {
    const TTrackChoice& choice = item.Tracks;
    if (item.IsMerge)
        return QStringLiteral(
            "A merge cannot burn in subtitles: burn them into a file of its own.");
    if (!HasVideo(item))
        return QStringLiteral("Subtitles are burnt into the picture, and this output has none.");
    if (item.OutputOptions.VideoCodec == QLatin1String("copy"))
        return QStringLiteral(
            "Copy Video keeps the picture as it is: it cannot burn in subtitles.");
    // Burn needs a subtitle track of the source; the only other mode that TrackRefusal sends here
    // is BurnFile, which needs a readable file.
    if (choice.Subtitles == TSubtitleUse::Burn) {
        const TMediaTrack* track = TrackOfStream(item.SourceTracks, choice.SubtitleStream);
        if (track == nullptr || track->Kind != TTrackKind::Subtitle)
            return QStringLiteral("The source has no such subtitle track.");
        return {};
    }
    const QFileInfo file(choice.SubtitleFile);
    if (!IsSubtitleFileName(choice.SubtitleFile))
        return QStringLiteral("%1 is no subtitle file: choose an .srt or .ass file.")
            .arg(choice.SubtitleFile);
    if (!file.isFile() || !file.isReadable())
        return QStringLiteral("Cannot read the subtitle file %1.").arg(choice.SubtitleFile);
    return {};
}

QString KeepRefusal(const TFileOption& item) {
    if (item.IsMerge)
        return QStringLiteral("A merge cannot keep subtitles.");
    const QString extension = OutputExtension(item);
    if (TextSubtitleCodecOf(extension).isEmpty())
        return QStringLiteral("The %1 format cannot hold subtitles: burn one in, or choose MKV, "
                              "MP4 or MOV.")
            .arg(extension.toUpper());
    // Keep keeps every subtitle track, so each one must fit; the first that cannot is named in the
    // sentence.
    for (const TMediaTrack& track : TracksOfKind(item.SourceTracks, TTrackKind::Subtitle)) {
        if (KeptCodec(track, extension).isEmpty())
            return QStringLiteral("The %1 format cannot hold subtitle track %2 (%3): choose MKV.")
                .arg(extension.toUpper())
                .arg(track.Number)
                .arg(track.Codec);
    }
    return {};
}

} // namespace

QString OutputExtension(const TFileOption& item) {
    const QString& extension = item.OutputOptions.FileExt;
    // Drops one leading dot: ".mkv" gives "mkv", and "mkv" stays as it is.
    return extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension;
}

bool HoldsSeveralSoundTracks(const QString& extension) {
    static const QStringList several = {QStringLiteral("mkv"), QStringLiteral("mp4"),
                                        QStringLiteral("mov")};
    return several.contains(extension.toLower());
}

QString TrackRefusal(const TFileOption& item) {
    const TTrackChoice& choice = item.Tracks;
    const bool audio = !item.OutputOptions.DisableAudio;
    // −1 (the file's own track) needs no check, and no sound track is checked when sound is
    // disabled.
    if (audio && choice.AudioStream >= 0) {
        const TMediaTrack* track = TrackOfStream(item.SourceTracks, choice.AudioStream);
        if (track == nullptr || track->Kind != TTrackKind::Audio)
            return QStringLiteral("The source has no such sound track.");
    }
    if (audio && choice.AllAudio) {
        if (item.IsMerge)
            return QStringLiteral("A merge joins one sound track of each file: choose one.");
        if (!HoldsSeveralSoundTracks(OutputExtension(item)))
            return QStringLiteral("The %1 format holds one sound track: choose one, or MKV, MP4 "
                                  "or MOV to keep them all.")
                .arg(OutputExtension(item).toUpper());
        // Copied sound goes into the container as it is, so every source sound track's codec must
        // be one the container holds; an encoder converts them instead.
        if (item.OutputOptions.AudioCodec == QLatin1String("copy")) {
            for (const TMediaTrack& track : TracksOfKind(item.SourceTracks, TTrackKind::Audio)) {
                if (!ContainerHoldsCodec(OutputExtension(item), track.Codec))
                    return QStringLiteral("The %1 format cannot hold sound track %2 (%3): "
                                          "choose an audio encoder.")
                        .arg(OutputExtension(item).toUpper())
                        .arg(track.Number)
                        .arg(track.Codec);
            }
        }
    }
    switch (choice.Subtitles) {
    case TSubtitleUse::None: return {};
    case TSubtitleUse::Burn:
    case TSubtitleUse::BurnFile: return BurnRefusal(item);
    case TSubtitleUse::Keep: return KeepRefusal(item);
    }
    // Reached only for a value outside the enum.
    return {};
}

void ApplyTrackChoice(TFileOption& item) {
    const TTrackChoice& choice = item.Tracks;
    TInputOptions& input = item.InputOptions;
    TOutputOptions& output = item.OutputOptions;
    // −1 passes through unchanged, leaving the choice of sound track to the file.
    input.AudioStream = choice.AudioStream;
    output.AllAudioStreams = choice.AllAudio;
    // Any mode other than Burn resets the burnt track to the record's default, so an earlier
    // choice does not linger.
    input.SubtitleStream = choice.Subtitles == TSubtitleUse::Burn ? choice.SubtitleStream
                                                                  : TInputOptions().SubtitleStream;
    output.BurnSubtitleFile =
        choice.Subtitles == TSubtitleUse::BurnFile ? choice.SubtitleFile : QString();
    // Cleared first, so applying twice does not double the list; Keep adds one codec per subtitle
    // track in source order, "copy" or the container's text codec.
    output.SubtitleStreams.clear();
    if (choice.Subtitles == TSubtitleUse::Keep) {
        for (const TMediaTrack& track : TracksOfKind(item.SourceTracks, TTrackKind::Subtitle))
            output.SubtitleStreams.append(KeptCodec(track, OutputExtension(item)));
    }
}
