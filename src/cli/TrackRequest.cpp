/*
 * Turns the track words of a command line into each file's track choice. ParseSubtitleRequest
 * reads the subtitle word into a TTrackRequest. ApplyTrackRequest then looks up each named sound
 * or subtitle track among the item's source tracks with FindTrack and stores the found track's
 * stream index in the item's TTrackChoice. When a named track is absent, it throws an
 * FFmpegException whose message lists the tracks the file does have. Merge items keep the choice
 * without any lookup, and `soundOnly` stops once the sound track is set.
 */
#include "cli/TrackRequest.h"

#include "core/U_Treelist.h"
#include "engine/FFmpegException.h"

#include <QFileInfo>
#include <QStringList>

namespace {

// "film.mkv has no sound track fre; its sound tracks: 1: eng (aac, …); 2: …".
QString MissingTrack(const TFileOption& item, TTrackKind kind, const QString& asked) {
    const QString what =
        kind == TTrackKind::Audio ? QStringLiteral("sound") : QStringLiteral("subtitle");
    const QString file = QFileInfo(item.InputOptions.FileName).fileName();
    QStringList labels;
    for (const TMediaTrack& track : TracksOfKind(item.SourceTracks, kind))
        labels << TrackLabel(track);
    // With no tracks of this kind at all, the message leaves out the asked name and the empty
    // list.
    if (labels.isEmpty())
        return QStringLiteral("%1 has no %2 tracks").arg(file, what);
    return QStringLiteral("%1 has no %2 track %3; its %2 tracks: %4")
        .arg(file, what, asked, labels.join(QStringLiteral("; ")));
}

// Returns the container's stream index, which is not the number the user typed, so later stages
// address the stream directly.
int StreamOfTrack(const TFileOption& item, TTrackKind kind, const QString& asked) {
    const TMediaTrack* track = FindTrack(item.SourceTracks, kind, asked);
    if (track == nullptr)
        throw FFmpegException(MissingTrack(item, kind, asked));
    return track->StreamIndex;
}

} // namespace

bool ParseSubtitleRequest(const QString& text, TTrackRequest& request) {
    const QString burn = QStringLiteral("burn:");
    if (text == QLatin1String("none")) {
        request.Subtitles = TSubtitleUse::None;
    } else if (text == QLatin1String("keep")) {
        request.Subtitles = TSubtitleUse::Keep;
    } else if (text.startsWith(burn)) {
        request.Subtitles = TSubtitleUse::Burn;
        request.SubtitleTrack = text.mid(burn.size()).trimmed();
        // Only "burn:" followed by blank text fails here; by then Subtitles has already been set
        // to Burn.
        return !request.SubtitleTrack.isEmpty();
    } else if (!text.trimmed().isEmpty()) {
        request.Subtitles = TSubtitleUse::BurnFile;
        request.SubtitleFile = QFileInfo(text).absoluteFilePath();
    } else {
        return false;
    }
    return true;
}

void ApplyTrackRequest(TFileOption& item, const TTrackRequest& request, bool soundOnly) {
    TTrackChoice& choice = item.Tracks;
    // An empty AudioTrack leaves AudioStream as it was.
    if (!request.AudioTrack.isEmpty() && !item.IsMerge)
        choice.AudioStream = StreamOfTrack(item, TTrackKind::Audio, request.AudioTrack);
    if (soundOnly)
        return;
    choice.AllAudio = request.AllAudio;
    choice.Subtitles = request.Subtitles;
    choice.SubtitleFile = request.SubtitleFile;
    if (request.Subtitles == TSubtitleUse::Burn && !item.IsMerge)
        choice.SubtitleStream = StreamOfTrack(item, TTrackKind::Subtitle, request.SubtitleTrack);
}
