#pragma once

// The sound and subtitle tracks a command line asks for ("--audio-track fre", "--subtitles
// burn:2"), read from its words and then found in each file.

#include "core/TrackChoice.h"

#include <QString>

struct TFileOption;

struct TTrackRequest {
    QString AudioTrack; // a track's number or language code; empty: the file's own
    bool AllAudio = false;
    TSubtitleUse Subtitles = TSubtitleUse::None;
    QString SubtitleTrack; // Burn: a number or language code
    QString SubtitleFile;  // BurnFile: an absolute path

    bool Any() const {
        return !AudioTrack.isEmpty() || AllAudio || Subtitles != TSubtitleUse::None;
    }
};

// "none", "keep", "burn:N", "burn:LANG" or a subtitle file's name into `request`; false when
// the text is none of them.
bool ParseSubtitleRequest(const QString& text, TTrackRequest& request);

// Sets the item's track choice from the request, finding the named tracks among its source's;
// throws FFmpegException naming the file, the track it lacks and the ones it has. A merge takes
// the choice as it is (its own rules refuse what it cannot do); `soundOnly` applies the sound
// track alone (a merge's member).
void ApplyTrackRequest(TFileOption& item, const TTrackRequest& request, bool soundOnly = false);
