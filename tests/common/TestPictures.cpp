/*
 * Test helpers: two pictures are compared by the mean grey difference of their smoothed 16 × 16
 * thumbnails, and a one-colour YUV 4:2:0 frame is filled inside a buffer that FFmpeg allocates.
 */
#include "common/TestPictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

QImage Thumbnail(const QImage& picture) {
    return picture.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_Grayscale8);
}

double ThumbnailDifference(const QImage& a, const QImage& b) {
    // A missing picture gives the largest difference one grey level can have from another.
    if (a.isNull() || b.isNull())
        return 255.0;
    const QImage left = Thumbnail(a);
    const QImage right = Thumbnail(b);
    double sum = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            sum += std::abs(qGray(left.pixel(x, y)) - qGray(right.pixel(x, y)));
    // 256 is the thumbnail's pixel count, so the result stays within 0 … 255.
    return sum / 256;
}

ffmpeg::FramePtr SolidYuvFrame(int width, int height, uint8_t y, uint8_t u, uint8_t v) {
    ffmpeg::FramePtr frame = ffmpeg::MakeFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    for (int row = 0; row < height; ++row)
        std::memset(frame->data[0] + row * frame->linesize[0], y, size_t(width));
    // Chroma planes are half size, rounded up: a 5 × 3 frame has 3 × 2 samples in each of U and V.
    for (int row = 0; row < (height + 1) / 2; ++row) {
        std::memset(frame->data[1] + row * frame->linesize[1], u, size_t(width + 1) / 2);
        std::memset(frame->data[2] + row * frame->linesize[2], v, size_t(width + 1) / 2);
    }
    return frame;
}
