/*
 * Computes where a preview picture goes inside the preview area.
 */
#include "conversion/U_ConvertingView.h"

#include <cmath>

QRect FitPreviewRect(const QSize& picture, const QSize& area) {
    if (picture.isEmpty() || area.isEmpty())
        return QRect(QPoint(), area);
    const double widthRatio = double(area.width()) / picture.width();
    const double heightRatio = double(area.height()) / picture.height();
    // The picture takes the whole of the side it reaches first.
    if (widthRatio <= heightRatio) {
        const int height = int(std::lround(picture.height() * widthRatio));
        const int top = int(std::lround((area.height() - height) / 2.0));
        return QRect(0, top, area.width(), height);
    }
    const int width = int(std::lround(picture.width() * heightRatio));
    const int left = int(std::lround((area.width() - width) / 2.0));
    return QRect(left, 0, width, area.height());
}
