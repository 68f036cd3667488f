#pragma once

// The subtitles of a stream stored as pictures (DVD, Blu-ray, DVB), as they fall due, for
// drawing into a film's pictures: each decoded subtitle becomes a picture of the stream's
// canvas with the time it is shown; asked for a moment, it gives the picture to lay over the
// film then — a clear one when nothing is due. Owned by the transcoding job; job thread only.

#include "engine/FFmpegPtr.h"

#include <cstdint>
#include <deque>

struct AVSubtitle;

class TSubtitlePictures {
public:
    // The canvas the subtitles' places refer to (the stream's size, as a DVD's 720x576).
    TSubtitlePictures(int width, int height);

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }

    // A decoded subtitle whose pts is on the job's clock (µs). One without an end shows until
    // the next; one without pictures clears the canvas from its start.
    void Add(const AVSubtitle& subtitle);
    // The canvas at `time` (µs): AV_PIX_FMT_RGB32 (32-bit ARGB words, straight alpha), owned here
    // and valid until the next call. Times must not go back by more than the subtitles already
    // passed.
    const AVFrame* At(int64_t time);

private:
    struct TShown {
        int64_t From = 0;
        int64_t Until = INT64_MAX;
        ffmpeg::FramePtr Picture; // null: a clear canvas
    };
    ffmpeg::FramePtr Canvas() const;

    int FWidth = 0;
    int FHeight = 0;
    std::deque<TShown> FShown; // in order of From
    ffmpeg::FramePtr FClear;
};
