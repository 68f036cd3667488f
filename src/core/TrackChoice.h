#pragma once

// Which sound and subtitle tracks of its source an item converts, and how: the rules of the
// choice against the output's container, and its translation into the engine's records.

#include "engine/probe/MediaTracks.h"

#include <QString>

struct TFileOption;

enum class TSubtitleUse {
    None,     // no subtitles
    Burn,     // one track of the source drawn into the picture
    Keep,     // every subtitle track of the source kept as a track of the output
    BurnFile, // an .srt or .ass file drawn into the picture
};

struct TTrackChoice {
    int AudioStream = -1;  // the source's sound track (a stream index); −1: the file's own
    bool AllAudio = false; // every sound track, the chosen one first
    TSubtitleUse Subtitles = TSubtitleUse::None;
    int SubtitleStream = -1; // the track burnt in (Burn), a stream index
    QString SubtitleFile;    // the file burnt in (BurnFile)

    bool operator==(const TTrackChoice&) const = default;
};

// The output's extension without its dot ("mkv"), as the item's record gives it.
QString OutputExtension(const TFileOption& item);

// Whether files ending in `extension` hold several sound tracks (MKV, MP4, MOV).
bool HoldsSeveralSoundTracks(const QString& extension);

// Why the item's track choice cannot convert into its output, in a sentence for the user;
// empty when it can.
QString TrackRefusal(const TFileOption& item);

// Sets the item's engine records from its choice: the input's sound and burnt track, the
// output's further sound tracks, kept subtitles and burnt file. Call on a choice that
// TrackRefusal accepts.
void ApplyTrackChoice(TFileOption& item);
