/*
 * Implements the display as a hand-off guarded by FLock. The player's thread stores a picture and
 * its area (ShowPicture, ClearPicture) and emits PictureArrived. The queued connection turns that
 * into update() on the widget's thread, where paintEvent copies the pair under the lock and draws
 * it. DisplaySize reads the size that resizeEvent writes in physical pixels, under the same lock.
 */
#include "engine/widgets/TPlayerDisplay.h"

#include <QMouseEvent>
#include <QPainter>

TPlayerDisplay::TPlayerDisplay(QWidget* parent) : QWidget(parent) {
    // paintEvent fills the whole rectangle black before anything else, so Qt need not clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::ClickFocus);
    // Queued, so update() runs on the widget's thread even when the signal comes from the player's
    // thread; several arrivals before one paint end in a single repaint.
    connect(this, &TPlayerDisplay::PictureArrived, this, qOverload<>(&QWidget::update),
            Qt::QueuedConnection);
}

QSize TPlayerDisplay::DisplaySize() const {
    std::lock_guard lock(FLock);
    return FSize;
}

void TPlayerDisplay::ShowPicture(const QImage& picture, const QRect& area) {
    {
        std::lock_guard lock(FLock);
        FPicture = picture;
        FArea = area;
    }
    emit PictureArrived();
}

void TPlayerDisplay::ClearPicture() {
    {
        std::lock_guard lock(FLock);
        FPicture = QImage();
        FArea = QRect();
    }
    emit PictureArrived();
}

void TPlayerDisplay::SetBackdrop(const QPixmap& backdrop) {
    FBackdrop = backdrop;
    update();
}

QImage TPlayerDisplay::Picture() const {
    std::lock_guard lock(FLock);
    return FPicture;
}

QRect TPlayerDisplay::PictureArea() const {
    std::lock_guard lock(FLock);
    return FArea;
}

void TPlayerDisplay::paintEvent(QPaintEvent*) {
    QImage picture;
    QRect area;
    {
        std::lock_guard lock(FLock);
        // Copies the pair under the lock and paints outside it, so the player waits only for the
        // copy and never for the drawing.
        picture = FPicture;
        area = FArea;
    }
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (picture.isNull()) {
        if (!FBackdrop.isNull()) {
            QRectF place(QPointF(0, 0), FBackdrop.deviceIndependentSize());
            place.moveCenter(QRectF(rect()).center());
            painter.drawPixmap(place, FBackdrop, FBackdrop.rect());
        }
    } else {
        // The player works in physical pixels; the painter in logical ones.
        const qreal ratio = devicePixelRatioF();
        // The area is in physical pixels: for example, area 200,100 1600x900 at a ratio of 2 is
        // drawn at 100,50 800x450.
        painter.drawImage(
            QRectF(area.x() / ratio, area.y() / ratio, area.width() / ratio, area.height() / ratio),
            picture);
    }
    // A display that takes keys (Space plays and pauses) shows when it has them.
    if (hasFocus()) {
        painter.setPen(QPen(QColor(0x8c, 0xc8, 0xff), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void TPlayerDisplay::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    std::lock_guard lock(FLock);
    // Example: a 800x450 widget at ratio 1.5 reports 1200x675, the same units as the areas the
    // player gives back.
    FSize = (QSizeF(size()) * devicePixelRatioF()).toSize();
}

void TPlayerDisplay::mousePressEvent(QMouseEvent* event) {
    // Takes the focus before the base handler, so a click alone is enough for keys such as Space
    // to reach the display.
    setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}
