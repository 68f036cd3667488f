/*
 * Loads skin pictures and applies them to controls found by name, and defines the two widgets that
 * draw them. LoadSkinPicture searches the skin folder of each resource folder in turn, prefers an
 * @2x picture on a dense screen, and matches names regardless of letter case; in .bmp files olive
 * becomes transparent. The Load*Skin functions find controls by object name, ignoring case, and
 * give pictures to TSkinImage or TPictureButton. A control missing a picture keeps drawing its
 * fallback: a colour, a blue face, or a drawn glyph.
 */
#include "shell/uLoadUI.h"

#include "core/AppFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

namespace {

// Only the RGB bits are compared, so any pixel of colour (128,128,0) becomes fully transparent
// whatever its alpha.
QImage WithOliveTransparent(const QImage& image) {
    QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb olive = qRgb(128, 128, 0);
    for (int y = 0; y < argb.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(argb.scanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if ((line[x] & 0x00ffffff) == (olive & 0x00ffffff))
                line[x] = 0;
        }
    }
    return argb;
}

QImage ReadPicture(const QString& path) {
    QImage image(path);
    // Only .bmp files, with the suffix matched regardless of case, get the olive key; other
    // formats keep their own alpha.
    if (!image.isNull() && QFileInfo(path).suffix().compare("bmp", Qt::CaseInsensitive) == 0)
        image = WithOliveTransparent(image);
    return image;
}

// The file of that name in `folder`, found without regard to letter case as the skin's names
// are written for file systems that ignore it; empty when there is none.
QString FindFile(const QString& folder, const QString& fileName) {
    // The exact name is tried first to avoid listing the folder. The folder must end in a
    // separator, because the names are joined directly.
    if (QFileInfo::exists(folder + fileName))
        return folder + fileName;
    const QStringList names = QDir(folder).entryList(QDir::Files);
    for (const QString& name : names) {
        if (name.compare(fileName, Qt::CaseInsensitive) == 0)
            return folder + name;
    }
    return QString();
}

} // namespace

QPixmap LoadSkinPicture(const QString& fileName) {
    const QFileInfo info(fileName);
    // Any ratio above 1 counts as dense: at 1.5 the @2x picture is still taken and drawn at ratio
    // 2.
    const bool highDensity = qGuiApp != nullptr && qGuiApp->devicePixelRatio() > 1.0;
    // A picture of the user's own skin wins over the shipped one, whatever their densities.
    for (const QString& resources : ResourceFolders()) {
        const QString folder = resources + QStringLiteral("skin/");
        if (highDensity) {
            const QString doubled =
                FindFile(folder, info.completeBaseName() + QStringLiteral("@2x.") + info.suffix());
            const QImage image = doubled.isEmpty() ? QImage() : ReadPicture(doubled);
            if (!image.isNull()) {
                QPixmap pixmap = QPixmap::fromImage(image);
                // At ratio 2, deviceIndependentSize halves the picture, so 200×60 pixels lay out
                // as 100×30; TPictureButton::sizeHint uses that size.
                pixmap.setDevicePixelRatio(2.0);
                return pixmap;
            }
        }
        const QString file = FindFile(folder, fileName);
        const QImage image = file.isEmpty() ? QImage() : ReadPicture(file);
        if (!image.isNull())
            return QPixmap::fromImage(image);
    }
    // A null pixmap when no folder holds the picture; the widgets then draw their fallback.
    return QPixmap();
}

QWidget* FindSkinControl(QWidget* window, const QString& name) {
    // findChildren searches all descendants, and the first match regardless of case wins.
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (child->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return child;
    }
    return nullptr;
}

void LoadFrameSkin(QWidget* window) {
    const std::pair<const char*, const char*> pieces[] = {{"imgtleft", "Top_Left.jpg"},
                                                          {"imgtright", "top_right.jpg"},
                                                          {"imgtCenter", "top_mid.jpg"},
                                                          {"imgLTop", "mid_left.jpg"},
                                                          {"imgLBottom", "bottom_left.jpg"},
                                                          {"imgRtop", "mid_right.jpg"},
                                                          {"imgRBottom", "bottom_right.jpg"},
                                                          {"imgBb", "bottom_mid.jpg"},
                                                          {"imgLogo", "Logo.png"}};
    for (const auto& [control, file] : pieces) {
        // qobject_cast returns null when the control is absent or of another type, and that piece
        // is skipped.
        if (auto* image = qobject_cast<TSkinImage*>(FindSkinControl(window, control)))
            image->SetPicture(LoadSkinPicture(QLatin1String(file)));
    }
}

void LoadButtonSkin(QWidget* window) {
    for (const char* name : {"btnOK", "btnCancel"}) {
        if (auto* button = qobject_cast<TPictureButton*>(FindSkinControl(window, name)))
            button->SetPictures(LoadSkinPicture("btn_up.bmp"), LoadSkinPicture("btn_Hot.bmp"),
                                LoadSkinPicture("btn_down.bmp"));
    }
}

void LoadCaptionButtonSkin(QWidget* window) {
    // Caption buttons get no down picture, so SetPictures reuses the hot one for the pressed
    // state.
    if (auto* button = qobject_cast<TPictureButton*>(FindSkinControl(window, "btnmin")))
        button->SetPictures(LoadSkinPicture("min_up.bmp"), LoadSkinPicture("min_hot.bmp"));
    if (auto* button = qobject_cast<TPictureButton*>(FindSkinControl(window, "btnclose")))
        button->SetPictures(LoadSkinPicture("close_up.bmp"), LoadSkinPicture("close_hot.bmp"));
}

// --- TSkinImage ------------------------------------------------------------------------------

TSkinImage::TSkinImage(const QString& name, const QColor& fallback, QWidget* parent)
    : QWidget(parent), FFallback(fallback) {
    setObjectName(name);
    // The widget starts opaque because, until a picture arrives, paintEvent fills its whole
    // rectangle with the fallback colour.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TSkinImage::SetPicture(const QPixmap& picture) {
    FPicture = picture;
    // A picture with clear parts (the logo) lets what is behind it show there.
    setAttribute(Qt::WA_OpaquePaintEvent, !picture.hasAlphaChannel());
    update();
}

void TSkinImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (FPicture.isNull())
        painter.fillRect(rect(), FFallback);
    else
        painter.drawPixmap(rect(), FPicture);
}

void TSkinImage::mousePressEvent(QMouseEvent* event) {
    // The press is handed out through Pressed before the base handling; DragWindow takes such a
    // press.
    emit Pressed(event);
    QWidget::mousePressEvent(event);
}

// The system move is preferred. Without it, the offset between the press and the window's corner
// is kept for mouseMoveEvent: a press at (500,300) with the window at (400,250) gives (100,50), so
// the pointer at (600,320) puts the window at (500,270).
void TSkinImage::DragWindow(QMouseEvent* press) {
    QWidget* frame = window();
    if (frame->windowHandle() != nullptr && frame->windowHandle()->startSystemMove())
        return;
    FDragOffset = press->globalPosition().toPoint() - frame->pos();
}

void TSkinImage::mouseMoveEvent(QMouseEvent* event) {
    if (FDragOffset && (event->buttons() & Qt::LeftButton))
        window()->move(event->globalPosition().toPoint() - *FDragOffset);
    QWidget::mouseMoveEvent(event);
}

void TSkinImage::mouseReleaseEvent(QMouseEvent* event) {
    // The offset is cleared on release, so later moves no longer drag.
    FDragOffset.reset();
    QWidget::mouseReleaseEvent(event);
}

// --- TPictureButton ----------------------------------------------------------------------

TPictureButton::TPictureButton(const QString& name, const QString& caption, QWidget* parent)
    : QAbstractButton(parent) {
    setObjectName(name);
    setText(caption);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void TPictureButton::SetPictures(const QPixmap& up, const QPixmap& hot, const QPixmap& down) {
    FUp = up;
    // Missing pictures fall back along a chain: hot to up, and down to hot, which may itself be
    // up.
    FHot = hot.isNull() ? up : hot;
    FDown = down.isNull() ? FHot : down;
    updateGeometry();
    update();
}

QSize TPictureButton::sizeHint() const {
    // A picture fixes the size. Otherwise a captioned button is its text width plus 28, at least
    // 84, and 28 high; a captionless one is 22×20.
    if (!FUp.isNull())
        return FUp.deviceIndependentSize().toSize();
    const QFontMetrics metrics(font());
    return text().isEmpty() ? QSize(22, 20)
                            : QSize(std::max(84, metrics.horizontalAdvance(text()) + 28), 28);
}

void TPictureButton::enterEvent(QEnterEvent*) {
    FHovered = true;
    update();
}

void TPictureButton::leaveEvent(QEvent*) {
    FHovered = false;
    update();
}

void TPictureButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool down = isDown();
    if (!FUp.isNull()) {
        // Pressed wins over hovered.
        painter.drawPixmap(rect(), down ? FDown : FHovered ? FHot : FUp);
    } else if (!text().isEmpty()) {
        QColor fill = down       ? QColor(0x1a, 0x6f, 0xb8)
                      : FHovered ? QColor(0x2d, 0x96, 0xe8)
                                 : QColor(0x20, 0x8a, 0xde);
        // Disabled grey overrides every state colour.
        if (!isEnabled())
            fill = QColor(0x3a, 0x3f, 0x48);
        QPainterPath shape;
        // The half-pixel inset keeps the antialiased edge inside the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        painter.fillPath(shape, fill);
    } else {
        // A caption button without pictures: a line for minimise, a cross for close.
        if (FHovered)
            painter.fillRect(rect(), objectName().compare("btnclose", Qt::CaseInsensitive) == 0
                                         ? QColor(0xd9, 0x3d, 0x3d)
                                         : QColor(0x3a, 0x40, 0x4c));
        painter.setPen(QPen(QColor(0xe6, 0xe9, 0xef), 1.5));
        const QPointF c = QRectF(rect()).center();
        if (objectName().compare("btnmin", Qt::CaseInsensitive) == 0) {
            painter.drawLine(QPointF(c.x() - 5, c.y() + 3), QPointF(c.x() + 5, c.y() + 3));
        } else {
            painter.drawLine(QPointF(c.x() - 4, c.y() - 4), QPointF(c.x() + 4, c.y() + 4));
            painter.drawLine(QPointF(c.x() - 4, c.y() + 4), QPointF(c.x() + 4, c.y() - 4));
        }
    }
    // The caption is drawn over any face, pictures included.
    if (!text().isEmpty()) {
        painter.setPen(isEnabled() ? Qt::white : QColor(0x88, 0x8f, 0x9c));
        painter.drawText(rect(), Qt::AlignCenter, text());
        if (hasFocus()) {
            // Where Space and Enter go, in the focus colour of every control: a ring that
            // stands out from the blue face, and a white line inside it.
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(QColor(0x8c, 0xc8, 0xff), 2));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
            painter.setPen(QPen(Qt::white, 1));
            painter.drawRoundedRect(QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5), 3, 3);
        }
    }
}

void TPictureButton::focusInEvent(QFocusEvent* event) {
    // The repaints on focus in and out show and remove the focus rings.
    QAbstractButton::focusInEvent(event);
    update();
}

void TPictureButton::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    update();
}

void TPictureButton::keyPressEvent(QKeyEvent* event) {
    // Enter presses a focused button as Space does, as it does with the desktop's buttons.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The Enter key is accepted even when the button is disabled, so it is not passed on to
        // the parent.
        if (isEnabled())
            click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}
