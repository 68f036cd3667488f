/*
 * A horizontal slider widget that keeps a thumb position and a segment's start and end both as
 * 64-bit values and as pixel x positions on its track. Setters clamp a value and derive its pixel
 * through PixelOf, while mouse drags move pixels and derive values through ValueOf. Each picture
 * is stored as given and then converted by PrepareForDrawing into a drawable copy whose key colour
 * is clear. Layout sizes the track from those pictures, so it runs after any picture changes. Each
 * paint composes the whole control into an off-screen buffer and records the thumb and mark
 * rectangles that the next mouse press tests against.
 */
#include "controls/MrvTrackbar.h"

#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Indexed by TPicture up to pEndCut; pBGImage has no entry, which is why SetPicture treats it
// apart and LoadBuiltInPictures stops before it.
const char* const kBuiltInNames[] = {"TickUp",      "TickDown", "TickHot",
                                     "TickDisable", "Track",    "SegmentStart",
                                     "SegmentEnd",  "StartCut", "EndCut"};

constexpr qreal kMarkOpacity = 0.8;
constexpr QRgb kCutLineColor = 0xFF930000;

// The low byte is red, then green, then blue: 0x000080FF gives red 255, green 128, blue 0.
QColor FromColorRef(TColorRef color) {
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

QRgb KeyRgb(TColorRef color) {
    return qRgb(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

// Nearest integer, ties to even (the default rounding mode).
int64_t RoundToEven(long double value) {
    // Under the default mode 2.5 rounds to 2 and 3.5 to 4.
    return static_cast<int64_t>(std::nearbyint(value));
}

// The built-in picture for a screen of `density`: the double-density file from 1.5 on.
QImage BuiltInPicture(const char* name, qreal density) {
    const QString base = QStringLiteral(":/trackbar/%1").arg(QLatin1String(name));
    // A missing or unreadable @2x file falls back to the normal one.
    if (density >= 1.5) {
        QImage sharp(base + QStringLiteral("@2x.png"));
        if (!sharp.isNull()) {
            sharp.setDevicePixelRatio(2.0);
            return sharp;
        }
    }
    return QImage(base + QStringLiteral(".png"));
}

} // namespace

TMrvTrackbar::TMrvTrackbar(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true); // hover looks
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(400, 40);
    // Pictures load before Layout because Layout takes the track's offsets and height from their
    // sizes.
    LoadBuiltInPictures();
    Layout();
}

TMrvTrackbar::~TMrvTrackbar() = default;

// --- Values ------------------------------------------------------------------------------------

void TMrvTrackbar::SetMin(int64_t value) {
    // Leaves the segment, the pixel positions and every event untouched.
    FMin = value;
    if (FPosition < value)
        FPosition = value;
}

void TMrvTrackbar::SetMax(int64_t value) {
    FMax = value;
}

void TMrvTrackbar::SetPosition(int64_t value) {
    if (value > FMax)
        value = FMax;
    if (value < FMin)
        value = FMin;
    // The segment clamp runs after the range clamp, so the segment wins when it lies partly
    // outside [Min, Max].
    if (FShowSegment && TickInsideSegment) {
        if (value < FSegStartPos)
            value = FSegStartPos;
        if (value > FSegEndPos)
            value = FSegEndPos;
    }
    FPosition = value;
    const int pixel = PixelOf(value);
    // A zero pixel is replaced by the track's start after its dead zone.
    FTickX = pixel == 0 ? FTrackLeft + TrackLeftOffset : pixel;
    update();
    Changed(OnTickChange);
}

void TMrvTrackbar::SetSegStartPos(int64_t value) {
    // The lower bound min(FMin, FSegEndPos) keeps std::clamp's low ≤ high even when the end lies
    // below Min. With Min 0 and end 50, 70 gives 50 and -5 gives 0.
    FSegStartPos = std::clamp(value, std::min(FMin, FSegEndPos), FSegEndPos);
    if (TickInsideSegment && FPosition < FSegStartPos)
        SetPosition(FSegStartPos);
    FSegStartX = PixelOf(FSegStartPos);
    update();
}

void TMrvTrackbar::SetSegEndPos(int64_t value) {
    // Mirrors SetSegStartPos: max(FMax, FSegStartPos) keeps the bounds ordered when the start lies
    // above Max.
    FSegEndPos = std::clamp(value, FSegStartPos, std::max(FMax, FSegStartPos));
    if (TickInsideSegment && FPosition > FSegEndPos)
        SetPosition(FSegEndPos);
    FSegEndX = PixelOf(FSegEndPos);
    update();
}

int TMrvTrackbar::PixelOf(int64_t value) const {
    // Long double keeps (value − Min) × width from overflowing 64-bit values, and the dead zones
    // are left out of the usable width.
    const long double usable = FTrackWidth - TrackLeftOffset - TrackRightOffset;
    const long double span = static_cast<long double>(FMax) - FMin;
    const int left = FTrackLeft + TrackLeftOffset;
    if (usable <= 0 || span == 0)
        return left; // nothing to map onto: everything sits at the track's start
    // With Min 0, Max 100, track left 10, width 200 and no dead zones, value 25 maps to 25 × 200 /
    // 100 + 10 = 60.
    return static_cast<int>(RoundToEven((value - FMin) * usable / span + left));
}

int64_t TMrvTrackbar::ValueOf(int x) const {
    const long double usable = FTrackWidth - TrackLeftOffset - TrackRightOffset;
    const long double span = static_cast<long double>(FMax) - FMin;
    if (usable <= 0 || span == 0)
        return FMin;
    // This is the inverse of PixelOf: x 60 gives (60 − 10) / 200 × 100 = 25. It does not clamp, so
    // x inside a dead zone maps below Min or above Max, and callers clamp the pixel first.
    return RoundToEven((x - FTrackLeft - TrackLeftOffset) / usable * span + FMin);
}

// --- Looks -------------------------------------------------------------------------------------

void TMrvTrackbar::SetShowTick(bool show) {
    FShowTick = show;
    update();
}

void TMrvTrackbar::SetShowSegment(bool show) {
    FShowSegment = show;
    // The segment is reset to the full range whether it is being shown or hidden.
    FSegStartPos = FMin;
    FSegEndPos = FMax;
    FSegStartX = PixelOf(FSegStartPos);
    FSegEndX = PixelOf(FSegEndPos);
    update();
}

void TMrvTrackbar::SetShowCut(bool show) {
    FShowCut = show;
    update();
}

void TMrvTrackbar::SetBGColor(TColorRef color) {
    // The top byte is dropped, so only the RGB part is kept.
    FBGColor = color & 0x00FFFFFF;
    update();
}

void TMrvTrackbar::SetLeftBrushColor(quint32 argb) {
    FLeftBrush = argb;
    update();
}

void TMrvTrackbar::SetRightBrushColor(quint32 argb) {
    FRightBrush = argb;
    update();
}

void TMrvTrackbar::SetTickBrushColor(quint32 argb) {
    FTickBrush = argb;
    update();
}

void TMrvTrackbar::SetTickTransparency(TColorRef color) {
    SetKey(kTickKey, color);
}
void TMrvTrackbar::SetSegStartTransparency(TColorRef color) {
    SetKey(kSegStartKey, color);
}
void TMrvTrackbar::SetSegEndTransparency(TColorRef color) {
    SetKey(kSegEndKey, color);
}
void TMrvTrackbar::SetStartCutTransparency(TColorRef color) {
    SetKey(kStartCutKey, color);
}
void TMrvTrackbar::SetEndCutTransparency(TColorRef color) {
    SetKey(kEndCutKey, color);
}

void TMrvTrackbar::SetKey(TKey key, TColorRef color) {
    // Every picture is prepared again, including those that do not use this key.
    FKeys[key] = color & 0x00FFFFFF;
    for (int p = 0; p < kPictureCount; ++p)
        PrepareForDrawing(TPicture(p));
    update();
}

TColorRef TMrvTrackbar::KeyOf(TPicture which) const {
    switch (which) {
    case pTickUp:
    case pTickDown:
    case pTickHot:
    case pTickDisable: return FKeys[kTickKey];
    case pSegmentStart: return FKeys[kSegStartKey];
    case pSegmentEnd: return FKeys[kSegEndKey];
    case pStartCut: return FKeys[kStartCutKey];
    case pEndCut: return FKeys[kEndCutKey];
    // The set top byte makes PrepareForDrawing skip keying, so the track and the background are
    // never keyed.
    default: return 0xFF000000; // no key: never matches an RGB value
    }
}

// --- Geometry ----------------------------------------------------------------------------------

void TMrvTrackbar::SetTrackOffsetY(int y) {
    FTrackOffsetY = y;
    update();
}

void TMrvTrackbar::SetMarginOffsetX(int x) {
    FMarginOffsetX = x;
    Layout();
    update();
}

QRect TMrvTrackbar::TrackRect() const {
    return QRect(FTrackLeft, FTrackOffsetY, FTrackWidth, FTrackHeight);
}

QSize TMrvTrackbar::LogicalSize(TPicture which) const {
    // The size is given in logical pixels, so a 40×40 picture at ratio 2 counts as 20×20.
    return FPictures[which].Drawn.isNull()
               ? QSize(0, 0)
               : FPictures[which].Drawn.deviceIndependentSize().toSize();
}

void TMrvTrackbar::Layout() {
    const QSize startMark = LogicalSize(pSegmentStart);
    // Layout overwrites this, so a value from SetTrackOffsetX lasts only until the next Layout.
    FTrackOffsetX = startMark.width();
    if (!FPictures[pTrack].Drawn.isNull())
        FTrackHeight = LogicalSize(pTrack).height();
    // With width 400, a start mark 10 wide and margin 5, the track is 400 − 20 − 10 = 370 wide and
    // its left edge is 5 + 10 = 15.
    FTrackWidth = width() - 2 * FTrackOffsetX - 2 * FMarginOffsetX;
    FTrackLeft = FMarginOffsetX + startMark.width();
    // These are starting places only and do not follow the stored values; paintEvent and the
    // setters place them from the values again.
    FTickX = FTrackLeft + LogicalSize(pTickUp).width() / 2;
    FSegStartX = FTrackLeft;
    FSegEndX = FTrackLeft + FTrackWidth;
}

// --- Pictures ----------------------------------------------------------------------------------

QImage TMrvTrackbar::Picture(TPicture which) const {
    return FPictures[which].Given;
}

void TMrvTrackbar::SetPicture(TPicture which, const QImage& picture) {
    TSkinPicture& slot = FPictures[which];
    if (picture.isNull()) {
        slot.BuiltIn = true;
        // The background has no built-in picture, so clearing it leaves it empty, and with
        // UseBGImage on paintEvent then draws nothing.
        slot.Given =
            which == pBGImage ? QImage() : BuiltInPicture(kBuiltInNames[which], FBuiltInDensity);
    } else {
        slot.BuiltIn = false;
        // Whatever the file was, it is drawn as an opaque bitmap of its own size.
        slot.Given = picture.convertToFormat(QImage::Format_RGB32);
        // The picture's ratio is kept, so a picture at ratio 2 lays out at half its pixel size.
        slot.Given.setDevicePixelRatio(picture.devicePixelRatio());
    }
    PrepareForDrawing(which);
    Layout();
    update();
}

void TMrvTrackbar::LoadBuiltInPictures() {
    // The density is recorded so that paintEvent can tell when the widget has moved to a screen of
    // another density.
    FBuiltInDensity = devicePixelRatioF();
    for (int p = 0; p < pBGImage; ++p) {
        TSkinPicture& slot = FPictures[p];
        // A replaced picture stays as given across density changes.
        if (!slot.BuiltIn)
            continue;
        slot.Given = BuiltInPicture(kBuiltInNames[p], FBuiltInDensity);
        PrepareForDrawing(TPicture(p));
    }
}

void TMrvTrackbar::PrepareForDrawing(TPicture which) {
    TSkinPicture& slot = FPictures[which];
    if (slot.Given.isNull()) {
        slot.Drawn = QImage();
        return;
    }
    QImage drawn = slot.Given.convertToFormat(QImage::Format_ARGB32);
    const TColorRef key = KeyOf(which);
    // A key with any top bit set means the picture is not keyed.
    if ((key & 0xFF000000) == 0) {
        const QRgb clear = KeyRgb(key) & 0x00FFFFFF;
        for (int y = 0; y < drawn.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(drawn.scanLine(y));
            for (int x = 0; x < drawn.width(); ++x) {
                // Only RGB is compared, and matching pixels become fully transparent (0).
                if ((line[x] & 0x00FFFFFF) == clear)
                    line[x] = 0;
            }
        }
    }
    // The drawn copy is premultiplied, the same format as the composing buffer.
    slot.Drawn = drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    slot.Drawn.setDevicePixelRatio(slot.Given.devicePixelRatio());
}

// --- Events ------------------------------------------------------------------------------------

bool TMrvTrackbar::event(QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        // Arrow keys stay with the control: they never move the focus to another one.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up ||
            key == Qt::Key_Down) {
            keyPressEvent(static_cast<QKeyEvent*>(event));
            event->accept();
            // Returning true stops QWidget::event from handling the arrow key.
            return true;
        }
    }
    return QWidget::event(event);
}

void TMrvTrackbar::keyPressEvent(QKeyEvent* event) {
    // The callback runs before the control decides whether to accept the key.
    if (OnKeyDown)
        OnKeyDown(this, event->key(), event->modifiers());
    // The window's own keys (Escape cancels, Return confirms) go on to the window.
    const int key = event->key();
    // An ignored key event travels on to the parent widget.
    event->setAccepted(key != Qt::Key_Escape && key != Qt::Key_Return && key != Qt::Key_Enter);
}

void TMrvTrackbar::keyReleaseEvent(QKeyEvent* event) {
    if (OnKeyUp)
        OnKeyUp(this, event->key(), event->modifiers());
    event->accept();
}

void TMrvTrackbar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Layout();
    // Compose allocates a new buffer of the new size at the next paint.
    FBuffer = QImage();
}

void TMrvTrackbar::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (OnMouseDown)
        OnMouseDown(this, event->button(), event->modifiers(), at.x(), at.y());
    FButtonHeld = true;
    setFocus(Qt::MouseFocusReason);
    // A new press first clears any earlier drag, then tests the marks before the thumb and the
    // thumb before the track, so a mark overlapping the thumb takes the press. All these
    // rectangles come from the last Compose.
    FDrag = TDrag::None;
    if (event->button() == Qt::LeftButton) {
        if (FShowSegment && FSegStartRect.contains(at)) {
            FDrag = TDrag::SegStart;
            Changed(OnSegStartMouseDown);
        } else if (FShowSegment && FSegEndRect.contains(at)) {
            FDrag = TDrag::SegEnd;
            Changed(OnSegendMouseDown);
        } else if (CanDragTick && FTickRect.contains(at)) {
            FDrag = TDrag::Tick;
            FTickLook = TLook::Pressed;
            // This moves only the pixel; FPosition stays as it was until the first mouse move.
            FTickX = at.x(); // the thumb centres under the pointer; Position waits for a move
            Changed(OnTickMouseDown);
        } else if (TrackRect().contains(at)) {
            FDrag = TDrag::Track;
        }
    }
    update();
}

void TMrvTrackbar::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (OnMouseMove)
        OnMouseMove(this, event->button(), event->modifiers(), at.x(), at.y());
    // With no button held, a move changes only the hover looks.
    if (!FButtonHeld) {
        UpdateHoverLooks(at);
        update();
        return;
    }
    switch (FDrag) {
    case TDrag::Tick:
        MoveTickTo(at.x());
        Changed(OnTickChange);
        Changed(OnChange);
        break;
    case TDrag::SegStart: DragSegStartTo(at.x()); break;
    case TDrag::SegEnd: DragSegEndTo(at.x()); break;
    // Dragging on the bare track fires only OnChange; the thumb moves on release.
    case TDrag::Track: Changed(OnChange); break;
    case TDrag::None: break;
    }
    update();
}

void TMrvTrackbar::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (OnMouseUp)
        OnMouseUp(this, event->button(), event->modifiers(), at.x(), at.y());
    FButtonHeld = false;
    switch (FDrag) {
    case TDrag::Tick:
        FTickLook = TLook::Idle;
        Changed(OnTickMouseUp);
        break;
    case TDrag::SegStart: Changed(OnSegStartMouseUp); break;
    case TDrag::SegEnd: Changed(OnSegEndMouseUp); break;
    case TDrag::Track:
        // A click on the track seeks on release.
        MoveTickTo(at.x());
        Changed(OnTickChange);
        break;
    case TDrag::None: break;
    }
    update();
}

void TMrvTrackbar::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // During a drag, the hover looks stay as they are.
    if (!FButtonHeld) {
        FSegStartHot = FSegEndHot = false;
        if (FTickLook == TLook::Hot)
            FTickLook = TLook::Idle;
        update();
    }
    Changed(OnMouseLeave);
}

void TMrvTrackbar::UpdateHoverLooks(const QPoint& at) {
    FSegStartHot = FShowSegment && FSegStartRect.contains(at);
    FSegEndHot = FShowSegment && FSegEndRect.contains(at);
    FTickLook = FTickRect.contains(at) ? TLook::Hot : TLook::Idle;
}

void TMrvTrackbar::MoveTickTo(int x) {
    const int trackRight = FTrackLeft + FTrackWidth;
    // The max() keeps the clamp bounds ordered when the track is narrower than its two dead zones.
    x = std::clamp(x, FTrackLeft + TrackLeftOffset,
                   std::max(FTrackLeft + TrackLeftOffset, trackRight - TrackRightOffset));
    if (TickInsideSegment)
        x = std::clamp(x, FSegStartX, std::max(FSegStartX, FSegEndX));
    FTickX = x;
    FPosition = ValueOf(FTickX);
}

void TMrvTrackbar::DragSegStartTo(int x) {
    // The start pixel is first limited by the end mark and the thumb pushed to it; only afterwards
    // is it kept at or right of the track's left edge.
    FSegStartX = std::min(x, FSegEndX);
    if (TickInsideSegment && FTickX < FSegStartX) {
        // The thumb is pushed along without an OnTickChange.
        FTickX = FSegStartX;
        FPosition = ValueOf(FTickX);
    }
    FSegStartX = std::max(FSegStartX, FTrackLeft);
    // The segment value comes from the pixel, so it is not clamped the way SetSegStartPos clamps.
    FSegStartPos = ValueOf(FSegStartX);
    Changed(OnStartChange);
}

void TMrvTrackbar::DragSegEndTo(int x) {
    FSegEndX = std::max(x, FSegStartX);
    if (TickInsideSegment && FTickX > FSegEndX) {
        FTickX = FSegEndX;
        FPosition = ValueOf(FTickX);
    }
    // Mirrors DragSegStartTo: the end pixel is limited by the start mark and pushes the thumb,
    // then is kept at or left of the track's right edge.
    FSegEndX = std::min(FSegEndX, FTrackLeft + FTrackWidth);
    FSegEndPos = ValueOf(FSegEndX);
    Changed(OnEndChange);
}

// --- Painting ----------------------------------------------------------------------------------

void TMrvTrackbar::paintEvent(QPaintEvent*) {
    if (UseBGImage && FPictures[pBGImage].Drawn.isNull())
        return; // nothing to paint on
    if (!qFuzzyCompare(FBuiltInDensity, devicePixelRatioF())) {
        // Moved to a screen of another density: the built-in pictures follow it.
        LoadBuiltInPictures();
        Layout();
        // Layout reset the pixel positions, so they are placed again from the stored values.
        FTickX = PixelOf(FPosition);
        FSegStartX = PixelOf(FSegStartPos);
        FSegEndX = PixelOf(FSegEndPos);
    }
    Compose();
    QPainter screen(this);
    screen.drawImage(QPoint(0, 0), FBuffer);
}

void TMrvTrackbar::Compose() {
    const qreal density = devicePixelRatioF();
    // The buffer is sized in physical pixels: 400×40 at density 1.5 becomes 600×60.
    const QSize physical = (QSizeF(size()) * density).toSize();
    if (FBuffer.size() != physical) {
        FBuffer = QImage(physical, QImage::Format_ARGB32_Premultiplied);
        FBuffer.setDevicePixelRatio(density);
    }
    QPainter painter(&FBuffer);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect whole = rect();

    // 1. Background.
    if (UseBGImage)
        painter.drawImage(whole, FPictures[pBGImage].Drawn);
    else
        painter.fillRect(whole, FromColorRef(FBGColor));

    // 2. The track.
    const QRect track = TrackRect();
    if (!FPictures[pTrack].Drawn.isNull())
        painter.drawImage(track, FPictures[pTrack].Drawn);
    const int shadeTop = track.top() + 1;
    const int shadeHeight = track.height() - 2;

    // 3. The thumb and the played part.
    const QSize tick = LogicalSize(pTickUp);
    // The thumb's rectangle is set even when the thumb is hidden, so a press can still hit it.
    FTickRect = QRect(FTickX - tick.width() / 2, TickOffsetY, tick.width(), tick.height());
    if (FShowTick) {
        const TPicture look = FTickLook == TLook::Pressed ? pTickDown
                              : FTickLook == TLook::Hot   ? pTickHot
                                                          : pTickUp;
        const QImage& thumb = FPictures[look].Drawn;
        if (!thumb.isNull())
            painter.drawImage(QRect(FTickRect.topLeft(), thumb.deviceIndependentSize().toSize()),
                              thumb);
        // The played part is shaded from just inside the track's left edge up to the thumb's left
        // side.
        if (ShowTickColor && FTickRect.left() > track.left() + 1)
            painter.fillRect(
                QRect(track.left() + 1, shadeTop, FTickRect.left() - track.left() - 1, shadeHeight),
                QColor::fromRgba(FTickBrush));
    }

    // 4. The segment: its marks, cut marks and lines, and the shaded outside.
    if (FShowSegment) {
        const QSize start = LogicalSize(pSegmentStart);
        const QSize end = LogicalSize(pSegmentEnd);
        const int trackRight = track.left() + track.width();
        // At Min the start mark sits in the left margin; otherwise its right edge meets the start
        // pixel.
        FSegStartRect =
            FSegStartPos == FMin
                ? QRect(FMarginOffsetX, SegOffsetY, start.width(), start.height())
                : QRect(FSegStartX - start.width(), SegOffsetY, start.width(), start.height());
        // At Max the end mark begins at the track's right edge; otherwise it begins at the end
        // pixel.
        FSegEndRect = FSegEndPos == FMax ? QRect(trackRight, SegOffsetY, end.width(), end.height())
                                         : QRect(FSegEndX, SegOffsetY, end.width(), end.height());
        const auto mark = [&painter](const QRect& place, const QImage& picture, bool hot) {
            if (picture.isNull())
                return;
            painter.setOpacity(hot ? 1.0 : kMarkOpacity);
            painter.drawImage(place, picture);
            painter.setOpacity(1.0);
        };
        mark(FSegStartRect, FPictures[pSegmentStart].Drawn, FSegStartHot);
        if (FShowCut) {
            const QSize cut = LogicalSize(pStartCut);
            mark(QRect(FSegStartX - cut.width(), 0, cut.width(), cut.height()),
                 FPictures[pStartCut].Drawn, false);
            painter.fillRect(QRect(FSegStartX - 1, 3, 1, 12), QColor::fromRgba(kCutLineColor));
            // The left shading reaches from the track up to the start mark's left side, and it is
            // skipped when that gap is empty.
            const int width = FSegStartX - start.width() - track.left() - 1;
            if (width > 0)
                painter.fillRect(QRect(track.left() + 1, shadeTop, width, shadeHeight),
                                 QColor::fromRgba(FLeftBrush));
        }
        mark(FSegEndRect, FPictures[pSegmentEnd].Drawn, FSegEndHot);
        if (FShowCut) {
            const QSize cut = LogicalSize(pEndCut);
            mark(QRect(FSegEndX, 0, cut.width(), cut.height()), FPictures[pEndCut].Drawn, false);
            painter.fillRect(QRect(FSegEndX, 3, 1, 12), QColor::fromRgba(kCutLineColor));
            // The right shading begins after the end mark and runs to just inside the track's
            // right edge.
            const int left = FSegEndX + end.width();
            if (trackRight - 1 > left)
                painter.fillRect(QRect(left, shadeTop, trackRight - 1 - left, shadeHeight),
                                 QColor::fromRgba(FRightBrush));
        }
    } else {
        // Clearing the rectangles means no press can hit a hidden mark.
        FSegStartRect = FSegEndRect = QRect();
    }
}
