#pragma once

// The one place the engine calls sws_scale. swscale's vector code reads and writes whole
// vectors, also past the last pixel of a line and of the last line: a picture it touches must
// have its lines aligned and padded as FFmpeg's own allocators make them. A buffer of exactly
// the picture's size (a plain QImage, av_malloc of av_image_get_buffer_size) is overrun
// whenever a line is no multiple of the vector width: 300, 360 or 361 pixels, say. So swscale
// writes only into pictures of this scaler's own, laid out as av_frame_get_buffer lays them
// out, or into frames FFmpeg allocated (a decoder's, a filter graph's); and it reads only such
// pictures, or the caller's with the same slack.
//
// Each owner (a converter, a player thread, an output stream) has its own scaler and uses it
// on one thread at a time.

#include "engine/FFmpegPtr.h"

#include <QImage>

extern "C" {
#include <libavutil/pixfmt.h>
}

// A picture that swscale reads: plane pointers and line sizes of the caller's, readable (not
// used) for FFmpeg's padding past each line and the last line, as FFmpeg's frames are.
struct TPictureSource {
    const uint8_t* const* Data = nullptr;
    const int* LineSize = nullptr;
    AVPixelFormat Format = AV_PIX_FMT_NONE;
    int Width = 0;
    int Height = 0;

    TPictureSource() = default;
    TPictureSource(const uint8_t* const data[], const int lineSize[], AVPixelFormat format,
                   int width, int height)
        : Data(data), LineSize(lineSize), Format(format), Width(width), Height(height) {}
    explicit TPictureSource(const AVFrame* frame)
        : Data(frame->data), LineSize(frame->linesize),
          Format(static_cast<AVPixelFormat>(frame->format)), Width(frame->width),
          Height(frame->height) {}
};

class TPictureScaler {
public:
    // Scales all of `source` to `width` × `height` in `format` (bicubic unless `flags` says
    // otherwise) into the scaler's own picture and returns it; null when swscale cannot convert
    // between the two or memory ran out. The picture is valid until the next Scale; its buffer
    // is reused while nobody else holds a reference to it (an Image, an av_frame_ref), and
    // another one is taken otherwise, so a picture handed on is never written again. Buffers
    // come zeroed (the padding swscale reads back is defined) from a pool of the scaler's, so
    // a stream of pictures handed on reuses those given back.
    AVFrame* Scale(const TPictureSource& source, AVPixelFormat format, int width, int height,
                   int flags = SWS_BICUBIC);

    // Converts `source` into `destination`, at the destination's size and format. The
    // destination's buffers must be FFmpeg's (av_frame_get_buffer, a decoder's or a filter's):
    // false, without touching it, for a frame without them or when no conversion can be set up.
    bool ScaleInto(const TPictureSource& source, AVFrame* destination, int flags = SWS_BICUBIC);

    // The last picture of Scale as a QImage of `format` (whose pixel layout must be the
    // picture's, one plane) that shares its buffer: the image keeps the buffer alive for as
    // long as any copy of it lives, on any thread. Null before the first picture.
    QImage Image(QImage::Format format) const;

    const AVFrame* Picture() const { return FPicture.get(); }

private:
    bool PrepareContext(const TPictureSource& source, AVPixelFormat format, int width, int height,
                        int flags);
    bool PreparePicture(AVPixelFormat format, int width, int height);
    bool PrepareLayout(AVPixelFormat format, int width, int height);

    // The layout av_frame_get_buffer gives a picture of this format and size: line sizes,
    // where each plane starts in the one buffer, the buffer's size with its padding.
    struct TLayout {
        AVPixelFormat Format = AV_PIX_FMT_NONE;
        int Width = 0;
        int Height = 0;
        int LineSize[AV_NUM_DATA_POINTERS] = {};
        ptrdiff_t PlaneOffset[AV_NUM_DATA_POINTERS] = {};
        size_t Size = 0;
    };

    ffmpeg::ScalerPtr FContext;
    TLayout FLayout;
    ffmpeg::BufferPoolPtr FPool; // buffers of FLayout.Size; outlive the pool while held
    ffmpeg::FramePtr FPicture;
};
