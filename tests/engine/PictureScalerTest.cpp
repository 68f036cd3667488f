#include "engine/PictureScaler.h"

#include "common/TestPictures.h"

#include <gtest/gtest.h>

// The scaler's pictures have FFmpeg's layout (lines a multiple of the vector width, so the
// vectors written past the last pixel stay in the line's padding), whatever the width.
TEST(PictureScaler, PicturesAreLaidOutAsFFmpegLaysThemOut) {
    TPictureScaler scaler;
    for (int width : {300, 360, 361, 2}) {
        const ffmpeg::FramePtr source = SolidYuvFrame(width, 5, 126, 128, 128);
        const AVFrame* picture =
            scaler.Scale(TPictureSource(source.get()), AV_PIX_FMT_BGR24, width, 5);
        ASSERT_NE(picture, nullptr) << width;
        EXPECT_EQ(picture->width, width);
        EXPECT_GE(picture->linesize[0], width * 3) << width;
        EXPECT_EQ(picture->linesize[0] % 16, 0) << width;
        ASSERT_NE(picture->buf[0], nullptr);
        EXPECT_GE(picture->buf[0]->size, size_t(picture->linesize[0]) * 5 + 16) << width;
        EXPECT_NEAR(picture->data[0][4 * picture->linesize[0] + (width - 1) * 3], 126, 3);
    }
}

// A picture handed on as an image is never written again: the next picture goes elsewhere,
// and the image keeps its buffer after the scaler is gone. A picture nobody holds is reused.
TEST(PictureScaler, ImagesKeepTheirPictureAndFreeBuffersAreReused) {
    auto scaler = std::make_unique<TPictureScaler>();
    const ffmpeg::FramePtr dark = SolidYuvFrame(64, 48, 16, 128, 128);
    const ffmpeg::FramePtr light = SolidYuvFrame(64, 48, 235, 128, 128);
    const uint8_t* first =
        scaler->Scale(TPictureSource(dark.get()), AV_PIX_FMT_RGB32, 32, 24)->data[0];
    const QImage shown = scaler->Image(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(32, 24));
    EXPECT_EQ(shown.constBits(), first) << "shares the buffer, no copy";

    const uint8_t* second =
        scaler->Scale(TPictureSource(light.get()), AV_PIX_FMT_RGB32, 32, 24)->data[0];
    EXPECT_NE(second, first) << "the shown picture's buffer is held";
    EXPECT_LT(qGray(shown.pixel(31, 23)), 20) << "still the dark picture";
    const uint8_t* third =
        scaler->Scale(TPictureSource(dark.get()), AV_PIX_FMT_RGB32, 32, 24)->data[0];
    EXPECT_EQ(third, second) << "nobody held the second: reused";

    scaler.reset();
    EXPECT_LT(qGray(shown.pixel(0, 0)), 20) << "the image outlives its scaler";
}

TEST(PictureScaler, RefusesWhatSwscaleCannotDoAndBuffersOfItsCallers) {
    TPictureScaler scaler;
    const ffmpeg::FramePtr source = SolidYuvFrame(16, 16, 100, 128, 128);
    EXPECT_EQ(scaler.Scale(TPictureSource(source.get()), AV_PIX_FMT_NONE, 16, 16), nullptr);
    EXPECT_EQ(scaler.Scale(TPictureSource(source.get()), AV_PIX_FMT_RGB24, 0, 16), nullptr);
    EXPECT_TRUE(scaler.Image(QImage::Format_RGB888).isNull()) << "no picture yet";

    // A destination that is not FFmpeg's (no buffer reference, no padding) is refused.
    uint8_t bytes[16 * 16 * 3] = {};
    ffmpeg::FramePtr borrowed = ffmpeg::MakeFrame();
    borrowed->format = AV_PIX_FMT_RGB24;
    borrowed->width = borrowed->height = 16;
    borrowed->data[0] = bytes;
    borrowed->linesize[0] = 16 * 3;
    EXPECT_FALSE(scaler.ScaleInto(TPictureSource(source.get()), borrowed.get()));
    const ffmpeg::FramePtr target = SolidYuvFrame(16, 16, 0, 128, 128);
    EXPECT_TRUE(scaler.ScaleInto(TPictureSource(source.get()), target.get()));
    EXPECT_NEAR(target->data[0][15 * target->linesize[0] + 15], 100, 2);
}
