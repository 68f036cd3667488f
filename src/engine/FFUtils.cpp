/*
 * Holds small helpers for thread ids, FFmpeg error text and timestamps, and the picture converter
 * between FFmpeg frames and a QImage. The converter takes one row of a depth table as its
 * pixel-format pair. It uses an input already laid out like the bitmap in place; otherwise it
 * converts through its cached scaler. The current picture and its TBitmapInfo stay valid until the
 * next ToRGB or Reset. CopyToBitmap, CopyFromBitmap and FromRGB all work on that current picture.
 */
#include "engine/FFUtils.h"

#include "engine/FFmpegException.h"

#include <cstring>
#include <unistd.h>

extern "C" {
#include <libavutil/error.h>
}

namespace engine {

uint32_t CurrentThreadId() {
    // gettid gives the kernel's id for this thread, distinct among the process's live threads.
    return static_cast<uint32_t>(::gettid());
}

QString ErrorText(int errorCode) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(errorCode, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace engine

// INT64_MIN is FFmpeg's AV_NOPTS_VALUE, meaning no time.
QString FormatTimeStamp(int64_t microseconds) {
    if (microseconds == INT64_MIN)
        return QStringLiteral("N/A");
    const bool negative = microseconds < 0;
    // Negating in unsigned arithmetic avoids signed overflow.
    const uint64_t time =
        negative ? 0 - static_cast<uint64_t>(microseconds) : static_cast<uint64_t>(microseconds);
    const uint64_t seconds = time / 1000000;
    // Truncates to milliseconds. For example, 3723456789 gives 3723 seconds and 456789 left over,
    // hence 456 ms, and "01:02:03.456"; -1500000 gives "-00:00:01.500".
    const uint64_t milliseconds = (time % 1000000) * 1000 / 1000000;
    return QString::asprintf("%s%.2llu:%.2llu:%.2llu.%.3llu", negative ? "-" : "",
                             static_cast<unsigned long long>(seconds / 3600),
                             static_cast<unsigned long long>(seconds / 60 % 60),
                             static_cast<unsigned long long>(seconds % 60),
                             static_cast<unsigned long long>(milliseconds));
}

namespace {

struct Depth {
    int BitsPixel;
    QImage::Format ImageFormat;
    AVPixelFormat PixelFormat;
};

// The FFmpeg formats are the ones whose memory layout equals the QImage format's.
constexpr Depth kDepths[] = {
    {8, QImage::Format_Indexed8, AV_PIX_FMT_BGR8},
    {15, QImage::Format_RGB555, AV_PIX_FMT_RGB555LE},
    {16, QImage::Format_RGB16, AV_PIX_FMT_RGB565LE},
    {24, QImage::Format_BGR888, AV_PIX_FMT_BGR24},
    {32, QImage::Format_ARGB32, AV_PIX_FMT_BGRA},
};

// The 3:3:2 colours of AV_PIX_FMT_BGR8: blue in the top two bits, red in the bottom three.
QList<QRgb> Bgr8ColorTable() {
    QList<QRgb> table;
    table.reserve(256);
    // For example v = 0x07 gives pure red (255, 0, 0), and 0xFF gives white.
    for (int v = 0; v < 256; ++v)
        table.append(qRgb((v & 7) * 255 / 7, ((v >> 3) & 7) * 255 / 7, ((v >> 6) & 3) * 255 / 3));
    return table;
}

int BytesPerPixel(int bitsPixel) {
    // Rounds up, so 15 bits take 2 bytes and 24 take 3.
    return (bitsPixel + 7) / 8;
}

} // namespace

TFormatConverter::TFormatConverter() {
    Reset();
}

void TFormatConverter::Reset() {
    // The depth always has a row, as SetBitsPixel accepts only tabled depths. A bitmap of another
    // format is dropped, so ToRGB rebuilds it.
    for (const Depth& depth : kDepths) {
        if (depth.BitsPixel == FBitsPixel) {
            FImageFormat = depth.ImageFormat;
            FRGBFormat = depth.PixelFormat;
        }
    }
    FInfo = TBitmapInfo{};
    FCurrentData = nullptr;
    FCurrentLineSize = 0;
    FConverted = false;
    if (!FBitmap.isNull() && FBitmap.format() != FImageFormat)
        FBitmap = QImage();
}

void TFormatConverter::SetBitsPixel(int bitsPixel) {
    // The same depth does not reset. An unknown depth throws and leaves the state unchanged.
    if (bitsPixel == FBitsPixel)
        return;
    for (const Depth& depth : kDepths) {
        if (depth.BitsPixel == bitsPixel) {
            FBitsPixel = bitsPixel;
            Reset();
            return;
        }
    }
    throw FFmpegException(QStringLiteral("Invalid BitsPixel %1").arg(bitsPixel));
}

bool TFormatConverter::NeedsConversion(AVPixelFormat format, int lineSize, int height,
                                       int width) const {
    // Any of these forces conversion. A QImage row is padded to 4 bytes, so BGR24 at width 640 is
    // 1920 bytes: a frame with linesize 1920 is used in place, one with 1984 is converted.
    return format != FRGBFormat || (width & 1) != 0 || (height & 1) != 0 ||
           lineSize != FBitmap.bytesPerLine();
}

bool TFormatConverter::ToRGB(const uint8_t* const data[], const int lineSize[],
                             AVPixelFormat format, bool copy, int height, int width) {
    // Cleared first, so every failure leaves no current picture.
    FCurrentData = nullptr;
    FConverted = false;
    FInfo = TBitmapInfo{};
    if (width <= 0 || height <= 0) {
        FLastErrMsg = QStringLiteral("Cannot initialize the toRGB conversion context");
        return false;
    }
    if (FBitmap.width() != width || FBitmap.height() != height ||
        FBitmap.format() != FImageFormat) {
        FBitmap = QImage(width, height, FImageFormat);
        // Indexed8 pixels mean nothing without the BGR8 palette.
        if (FImageFormat == QImage::Format_Indexed8)
            FBitmap.setColorTable(Bgr8ColorTable());
    }
    if (FBitmap.isNull()) { // no memory for a picture that large
        FLastErrMsg = QStringLiteral("Cannot initialize the toRGB conversion context");
        return false;
    }

    FConverted = NeedsConversion(format, lineSize[0], height, width);
    if (!FConverted) {
        // In place, the current picture is the caller's memory, valid only while their frame
        // lives; CopyFromBitmap then writes into it.
        FCurrentData = const_cast<uint8_t*>(data[0]);
        FCurrentLineSize = lineSize[0];
    } else {
        // The same size on both sides: only the format changes.
        const AVFrame* picture = FToRGB.Scale(TPictureSource(data, lineSize, format, width, height),
                                              FRGBFormat, width, height);
        if (picture == nullptr) {
            FLastErrMsg = QStringLiteral("Cannot initialize the toRGB conversion context");
            return false;
        }
        // This picture belongs to FToRGB and is replaced by its next conversion.
        FCurrentData = picture->data[0];
        FCurrentLineSize = picture->linesize[0];
    }

    FInfo.Width = width;
    FInfo.Height = height;
    FInfo.WidthBytes = FCurrentLineSize;
    // RGB555 pixels take two bytes, so callers see 16.
    FInfo.BitsPixel = FBitsPixel == 15 ? 16 : FBitsPixel;
    FInfo.Bits = FCurrentData;
    if (copy)
        CopyToBitmap();
    return true;
}

bool TFormatConverter::ToRGB(const AVFrame* frame, bool copy) {
    return ToRGB(frame->data, frame->linesize, static_cast<AVPixelFormat>(frame->format), copy,
                 frame->height, frame->width);
}

void TFormatConverter::CopyToBitmap() {
    Q_ASSERT(HasCurrentPicture());
    if (!HasCurrentPicture())
        return;
    // Copies width × bytes per pixel per row, not the line size, so neither side's row padding is
    // touched.
    const size_t rowBytes = static_cast<size_t>(FBitmap.width()) * BytesPerPixel(FBitsPixel);
    for (int row = 0; row < FBitmap.height(); ++row)
        std::memcpy(FBitmap.scanLine(row), FCurrentData + row * ptrdiff_t(FCurrentLineSize),
                    rowBytes);
}

void TFormatConverter::CopyFromBitmap() {
    Q_ASSERT(HasCurrentPicture());
    if (!HasCurrentPicture())
        return;
    const size_t rowBytes = static_cast<size_t>(FBitmap.width()) * BytesPerPixel(FBitsPixel);
    // Writes into the current picture, which is the caller's frame when no conversion was made.
    for (int row = 0; row < FBitmap.height(); ++row)
        std::memcpy(FCurrentData + row * ptrdiff_t(FCurrentLineSize), FBitmap.constScanLine(row),
                    rowBytes);
}

bool TFormatConverter::FromRGB(AVFrame* frame) {
    Q_ASSERT(HasCurrentPicture());
    // The current picture is one packed plane; the other planes are null.
    const uint8_t* const source[4] = {FCurrentData, nullptr, nullptr, nullptr};
    const int sourceLineSize[4] = {FCurrentLineSize, 0, 0, 0};
    // With no current picture, the short-circuit skips ScaleInto and reports failure.
    if (!HasCurrentPicture() ||
        !FFromRGB.ScaleInto(
            TPictureSource(source, sourceLineSize, FRGBFormat, FInfo.Width, FInfo.Height), frame)) {
        FLastErrMsg = QStringLiteral("Cannot initialize the fromRGB conversion context");
        return false;
    }
    return true;
}
