#pragma once

// Test pictures: comparing what two pictures show, and frames to convert.

#include "engine/FFmpegPtr.h"

#include <QImage>

#include <cstdint>

// Comparing what two pictures show, whatever their sizes: both as 16 × 16 greyscale
// thumbnails, the mean difference of their pixels (0 … 255; 255 when one is missing).
QImage Thumbnail(const QImage& picture);
double ThumbnailDifference(const QImage& a, const QImage& b);

// A YUV 4:2:0 frame of FFmpeg's own allocation (padded as its codecs' are) in one colour.
ffmpeg::FramePtr SolidYuvFrame(int width, int height, uint8_t y, uint8_t u, uint8_t v);
