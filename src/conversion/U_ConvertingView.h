#pragma once

// Drawing helpers of the conversion window: where a preview picture goes (the text watermark
// written into output frames is core/TextWatermarkDrawing).

#include "core/TextWatermarkDrawing.h"

#include <QRect>
#include <QSize>

// The picture scaled to fill `area` with its aspect kept (small pictures are enlarged) and
// centred, the spare space split evenly and rounded to whole pixels.
QRect FitPreviewRect(const QSize& picture, const QSize& area);
