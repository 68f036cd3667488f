/*
 * Exercises TFormatConverter, which turns a packed picture or a decoded frame into a bitmap and
 * writes that bitmap back. When the source is already BGR24 with unpadded rows, the bitmap's bits
 * point straight at the source. In every other case, ToRGB converts into a bitmap of the chosen
 * depth. Changes drawn into the bitmap reach the source only through CopyFromBitmap, followed by
 * FromRGB when a conversion took place. Failures return false and leave a message in LastErrMsg.
 * FormatTimeStamp's text for microsecond times is checked as well.
 */
#include "engine/FFUtils.h"
#include "engine/FFmpegException.h"

#include "common/TestPictures.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
}

namespace {

// A packed picture with a chosen line size, filled with a pattern that tells rows and
// columns apart. swscale reads whole vectors: the bytes after the last line are there to be
// read, as FFmpeg's own frames have them.
struct PackedPicture {
    // Pixel bytes hold x*7+y*13 truncated to a byte, e.g. x=2, y=1 gives 27. Bytes between
    // width*bytesPerPixel and lineSize stay zero, and 64 extra bytes follow the last line.
    PackedPicture(int width, int height, int bytesPerPixel, int lineSize)
        : Width(width), Height(height), Bytes(size_t(lineSize) * height + 64) {
        LineSize[0] = lineSize;
        Data[0] = Bytes.data();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width * bytesPerPixel; ++x)
                Bytes[size_t(y) * lineSize + x] = static_cast<uint8_t>(x * 7 + y * 13);
    }
    int Width;
    int Height;
    std::vector<uint8_t> Bytes;
    // Four planes as in FFmpeg's data and linesize arrays; only plane 0 is set, the rest stay null
    // and zero.
    uint8_t* Data[4] = {};
    int LineSize[4] = {};
};

// Compares red, green and blue each within the tolerance; alpha is ignored.
void ExpectNear(const QColor& actual, const QColor& expected, int tolerance, const char* what) {
    EXPECT_NEAR(actual.red(), expected.red(), tolerance) << what;
    EXPECT_NEAR(actual.green(), expected.green(), tolerance) << what;
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << what;
}

} // namespace

// Only the first case fits the bitmap's own layout: 640*3 = 1920 bytes with no padding, in BGR24
// and even sizes. A padded line, 641*3 = 1923 bytes in 1924, an odd height of 479 or RGB24 order
// each force a conversion.
TEST(FormatConverter, WorksInPlaceOnlyWhenTheLayoutAlreadyMatches) {
    const struct {
        const char* Case;
        AVPixelFormat Format;
        int Width, Height, LineSize;
        bool Converted;
    } cases[] = {
        {"matching BGR24 640x480", AV_PIX_FMT_BGR24, 640, 480, 1920, false},
        {"padded rows", AV_PIX_FMT_BGR24, 640, 480, 1984, true},
        {"odd width", AV_PIX_FMT_BGR24, 641, 480, 1924, true},
        {"odd height", AV_PIX_FMT_BGR24, 640, 479, 1920, true},
        {"other format", AV_PIX_FMT_RGB24, 640, 480, 1920, true},
    };
    TFormatConverter converter;
    for (const auto& c : cases) {
        PackedPicture picture(c.Width, c.Height, 3, c.LineSize);
        ASSERT_TRUE(
            converter.ToRGB(picture.Data, picture.LineSize, c.Format, false, c.Height, c.Width))
            << c.Case;
        EXPECT_EQ(converter.Converted(), c.Converted) << c.Case;
        // Unconverted pictures share the source's memory, so the bitmap's bits equal the picture's
        // first byte exactly when no conversion happened.
        EXPECT_EQ(converter.BitmapInfo().Bits == picture.Data[0], !c.Converted) << c.Case;
        EXPECT_EQ(converter.BitmapInfo().Width, c.Width);
        EXPECT_EQ(converter.BitmapInfo().Height, c.Height);
        EXPECT_EQ(converter.BitmapInfo().BitsPixel, 24);
    }
}

TEST(FormatConverter, CopiesRowsWithoutDriftWhenRowLengthsDiffer) {
    // 642 BGR24 pixels: 1926 bytes a row in the packed picture, 1928 in the bitmap.
    PackedPicture picture(642, 10, 3, 1926);
    TFormatConverter converter;
    ASSERT_TRUE(converter.ToRGB(picture.Data, picture.LineSize, AV_PIX_FMT_BGR24, true, 10, 642));
    ASSERT_EQ(converter.Bitmap().bytesPerLine(), 1928);
    // Checking row 9 and column 641 catches drift: copying with a stride of 1926 into 1928-byte
    // lines would put row 9 out by 9*2 = 18 bytes.
    for (int y : {0, 1, 5, 9}) {
        for (int x : {0, 1, 320, 641}) {
            const uint8_t* source = picture.Data[0] + y * 1926 + x * 3;
            const QColor pixel = converter.Bitmap().pixelColor(x, y);
            // BGR24 stores blue first, so source[0] is the blue channel.
            EXPECT_EQ(pixel.blue(), source[0]) << x << "," << y;
            EXPECT_EQ(pixel.green(), source[1]) << x << "," << y;
            EXPECT_EQ(pixel.red(), source[2]) << x << "," << y;
        }
    }
}

TEST(FormatConverter, EveryDepthShowsTheRightColours) {
    // YUV of pure-ish red, green and blue (BT.601, limited range).
    const struct {
        const char* Name;
        uint8_t Y, U, V;
        QColor Rgb;
    } colours[] = {{"red", 81, 90, 240, QColor(255, 0, 0)},
                   {"green", 145, 54, 34, QColor(0, 255, 0)},
                   {"blue", 41, 240, 110, QColor(0, 0, 255)}};
    // Tolerances follow what each depth can hold: 5 or 6 bits per channel lose up to about 8
    // levels, and 8 bits go through a palette, hence 90.
    const struct {
        int BitsPixel;
        QImage::Format Format;
        int Tolerance;
    } depths[] = {{8, QImage::Format_Indexed8, 90},
                  {15, QImage::Format_RGB555, 12},
                  {16, QImage::Format_RGB16, 12},
                  {24, QImage::Format_BGR888, 6},
                  {32, QImage::Format_ARGB32, 6}};
    TFormatConverter converter;
    for (const auto& depth : depths) {
        // The same converter is reused across depths, so each ToRGB must follow the newly set
        // depth and its QImage format.
        converter.SetBitsPixel(depth.BitsPixel);
        for (const auto& colour : colours) {
            ffmpeg::FramePtr frame = SolidYuvFrame(64, 48, colour.Y, colour.U, colour.V);
            ASSERT_TRUE(converter.ToRGB(frame.get(), true));
            EXPECT_EQ(converter.Bitmap().format(), depth.Format) << depth.BitsPixel;
            const std::string what = std::to_string(depth.BitsPixel) + " bits " + colour.Name;
            // Pixel (20,20) lies well inside the 64x48 frame, away from edge effects of chroma
            // subsampling.
            ExpectNear(converter.Bitmap().pixelColor(20, 20), colour.Rgb, depth.Tolerance,
                       what.c_str());
        }
    }
}

TEST(FormatConverter, HookSequenceDrawsIntoTheFrame) {
    // Limited-range black is Y=16 and white is Y=235, with U and V at their neutral 128.
    ffmpeg::FramePtr frame = SolidYuvFrame(64, 48, 16, 128, 128); // black
    TFormatConverter converter;
    ASSERT_TRUE(converter.ToRGB(frame.get(), true));
    ASSERT_TRUE(converter.Converted());
    {
        QPainter painter(&converter.Bitmap());
        painter.fillRect(QRect(0, 0, 32, 48), Qt::white);
    }
    // CopyFromBitmap must come before FromRGB; FromRGB then turns the white left half back into
    // luma near 235.
    converter.CopyFromBitmap();
    ASSERT_TRUE(converter.FromRGB(frame.get()));
    EXPECT_NEAR(frame->data[0][10 * frame->linesize[0] + 8], 235, 3) << "white on the left";
    EXPECT_NEAR(frame->data[0][10 * frame->linesize[0] + 56], 16, 3) << "black on the right";
}

// Widths whose RGB lines are no multiple of swscale's vector width: its SIMD code writes whole
// vectors, so a buffer without slack after its last line is overrun (memcheck sees it; the
// sanitizers cannot look inside swscale). Every depth, there and back.
TEST(FormatConverter, OddWidthsStayInsideTheirBuffers) {
    const QColor grey(126, 126, 126);
    TFormatConverter converter;
    for (int bitsPixel : {24, 32, 16, 15, 8}) {
        converter.SetBitsPixel(bitsPixel);
        // The sizes 300, 361 and 2 pixels give RGB lines that are not multiples of a vector width.
        for (const QSize size : {QSize(300, 2), QSize(360, 640), QSize(361, 641), QSize(2, 3)}) {
            const std::string what = std::to_string(bitsPixel) + " bits " +
                                     std::to_string(size.width()) + "x" +
                                     std::to_string(size.height());
            ffmpeg::FramePtr frame = SolidYuvFrame(size.width(), size.height(), 126, 128, 128);
            ASSERT_TRUE(converter.ToRGB(frame.get(), true)) << what;
            ASSERT_EQ(converter.Bitmap().size(), size) << what;
            // Checking the last pixel shows that the bitmap was filled to its end.
            ExpectNear(converter.Bitmap().pixelColor(size.width() - 1, size.height() - 1), grey,
                       bitsPixel == 8 ? 90 : 8, what.c_str());
            converter.Bitmap().fill(Qt::white);
            converter.CopyFromBitmap();
            ASSERT_TRUE(converter.FromRGB(frame.get())) << what;
            // Byte offset of the last luma row; adding width-1 reaches its last pixel, which was
            // written from the white bitmap.
            const int lastRow = (size.height() - 1) * frame->linesize[0];
            EXPECT_NEAR(frame->data[0][lastRow + size.width() - 1], 235, 8) << what;
        }
    }
}

TEST(FormatConverter, InPlacePicturesAreWrittenStraightBack) {
    // 64*3 = 192 is exactly the line size, so the picture is used in place.
    PackedPicture picture(64, 48, 3, 192);
    TFormatConverter converter;
    ASSERT_TRUE(converter.ToRGB(picture.Data, picture.LineSize, AV_PIX_FMT_BGR24, true, 48, 64));
    ASSERT_FALSE(converter.Converted());
    converter.Bitmap().fill(QColor(1, 2, 3));
    converter.CopyFromBitmap();
    // Offset 47*192+63*3 = 9213 is the last pixel; a fill of RGB(1,2,3) stores blue 3 there and
    // red 1 two bytes on.
    EXPECT_EQ(picture.Bytes[47 * 192 + 63 * 3 + 0], 3); // blue byte first
    EXPECT_EQ(picture.Bytes[47 * 192 + 63 * 3 + 2], 1);
}

TEST(FormatConverter, DepthChanges) {
    TFormatConverter converter;
    // 24 bits is the default depth.
    EXPECT_EQ(converter.BitsPixel(), 24);
    try {
        converter.SetBitsPixel(12);
        FAIL() << "12 bits accepted";
    } catch (const FFmpegException& error) {
        EXPECT_EQ(error.Message(), "Invalid BitsPixel 12");
    }
    // A rejected depth throws FFmpegException and leaves the previous depth unchanged.
    EXPECT_EQ(converter.BitsPixel(), 24);
    converter.SetBitsPixel(15);
    // 15 and 16 bits map to little-endian RGB555 and RGB565, and a 16-bit bitmap becomes
    // Format_RGB16.
    EXPECT_EQ(converter.RGBPixelFormat(), AV_PIX_FMT_RGB555LE);
    converter.SetBitsPixel(16);
    EXPECT_EQ(converter.RGBPixelFormat(), AV_PIX_FMT_RGB565LE);
    ffmpeg::FramePtr frame = SolidYuvFrame(16, 16, 128, 128, 128);
    ASSERT_TRUE(converter.ToRGB(frame.get(), true));
    EXPECT_EQ(converter.Bitmap().format(), QImage::Format_RGB16);
}

TEST(FormatConverter, FailsCleanlyOnNonsense) {
    PackedPicture picture(8, 8, 3, 24);
    TFormatConverter converter;
    EXPECT_FALSE(converter.ToRGB(picture.Data, picture.LineSize, AV_PIX_FMT_NONE, true, 8, 8));
    EXPECT_EQ(converter.LastErrMsg(), "Cannot initialize the toRGB conversion context");
    // After a failed ToRGB, no picture is held for a later FromRGB.
    EXPECT_FALSE(converter.HasCurrentPicture());
    // A height of 0 is refused.
    EXPECT_FALSE(converter.ToRGB(picture.Data, picture.LineSize, AV_PIX_FMT_BGR24, true, 0, 8));
    // This successful ToRGB gives the following FromRGB calls a picture, so their failures come
    // from the target frames alone.
    ASSERT_TRUE(converter.ToRGB(picture.Data, picture.LineSize, AV_PIX_FMT_RGB24, true, 8, 8));
    ffmpeg::FramePtr target = SolidYuvFrame(8, 8, 16, 128, 128);
    target->format = AV_PIX_FMT_NONE;
    EXPECT_FALSE(converter.FromRGB(target.get()));
    EXPECT_EQ(converter.LastErrMsg(), "Cannot initialize the fromRGB conversion context");
    // swscale writes only into buffers FFmpeg allocated (padded for its vectors).
    ffmpeg::FramePtr borrowed = ffmpeg::MakeFrame();
    borrowed->format = AV_PIX_FMT_BGR24;
    borrowed->width = borrowed->height = 8;
    borrowed->data[0] = picture.Data[0];
    borrowed->linesize[0] = picture.LineSize[0];
    // The borrowed frame has no buffer reference and its lines have no padding, so FromRGB refuses
    // it.
    EXPECT_FALSE(converter.FromRGB(borrowed.get()));
}

TEST(FormatTimeStamp, Texts) {
    const struct {
        int64_t Time;
        const char* Text;
    } cases[] = {{INT64_MIN, "N/A"},           {0, "00:00:00.000"},
                 {3723004000, "01:02:03.004"}, {90000000000, "25:00:00.000"},
                 {999999, "00:00:00.999"},     {-1500000, "-00:00:01.500"}};
    // Times are in microseconds: 3723004000 is 3723.004 s, that is 01:02:03.004. Hours do not wrap
    // at 24, so 90000 s gives 25:00:00.000. 999999 shows .999, so sub-millisecond parts are cut
    // off rather than rounded. Negative times take a leading minus, and INT64_MIN reads N/A.
    for (const auto& c : cases)
        EXPECT_EQ(FormatTimeStamp(c.Time).toStdString(), c.Text) << c.Time;
}
