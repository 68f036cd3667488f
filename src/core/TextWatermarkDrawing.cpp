/*
 * Paints a watermark's text onto a frame with a QPainter, anchored at the top left of the
 * watermark's OutputRect.
 */
#include "core/TextWatermarkDrawing.h"

#include "core/U_Treelist.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

void DrawTextWaterMark(QImage& frame, const TWaterMark& waterMark) {
    if (waterMark.WaterMarkText.isEmpty() || frame.isNull())
        return;
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (waterMark.TextFont) {
        painter.setFont(waterMark.TextFont->Font);
        painter.setPen(waterMark.TextFont->Color);
    } else {
        painter.setPen(Qt::white);
    }
    painter.setBrush(Qt::NoBrush);
    const QPoint topLeft = waterMark.OutputRect.topLeft();
    // The box runs from that corner to the frame's right and bottom edges, at least 1×1. For a
    // 1920×1080 frame and corner (1800,1000) it is 120×80; OutputRect's own size is not used.
    painter.drawText(QRect(topLeft, QSize(std::max(1, frame.width() - topLeft.x()),
                                          std::max(1, frame.height() - topLeft.y()))),
                     Qt::AlignLeft | Qt::AlignTop, waterMark.WaterMarkText);
}
