#pragma once

// A text watermark drawn into an output frame, as the conversion's video output hook does for
// an item whose watermark is a line of text.

class QImage;
struct TWaterMark;

// Draws the text of `waterMark` into `frame` at the top left of its OutputRect, in its font and
// colour (white in the default font without one); nothing for an empty text or frame.
void DrawTextWaterMark(QImage& frame, const TWaterMark& waterMark);
