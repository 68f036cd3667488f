#pragma once

// Which streams of a file are "the" picture and "the" sound when nobody names them: the prober
// sizes a job item by them, the transcoder converts them, the player plays them. One rule for
// all, so that what the list shows, what the preview plays and what comes out agree.
//
// The picture is the best video stream that shows moving pictures: not an attached picture (a
// cover, a thumbnail), not a declared stream without a single frame, not one discarded. The
// sound is the default stream of the picture's programme, else its first; where the file has
// programmes (a broadcast recording carries several channels) both come from one.

extern "C" {
#include <libavformat/avformat.h>
}

struct TStreamChoice {
    int Video = -1; // stream index, −1 when there is none
    int Audio = -1;
};

// Needs the stream parameters probed (avformat_find_stream_info).
TStreamChoice ChooseStreams(const AVFormatContext* context);

// A cover or thumbnail: one still picture carried beside the content.
bool IsAttachedPicture(const AVStream* stream);

// A video stream the file declares but whose pictures the probe never met: its decoder exists,
// yet no frame told its size or pixel format.
bool HasNoPictures(const AVStream* stream);
