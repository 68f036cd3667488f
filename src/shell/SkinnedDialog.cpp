/*
 * Builds the frameless tool-window frame as a 3×3 grid of skin pictures around a content widget,
 * with a title bar holding the logo, the title and, for CaptionButtonSet, minimise and close
 * buttons. On the first showEvent the skins named by the sets are loaded, the window is placed
 * over its owner unless it was moved, and FirstShow runs after Qt's own show handling. Each resize
 * reapplies the rounded mask, which ApplyRoundedCorners clears while the window is maximised or
 * full screen.
 */
#include "shell/SkinnedDialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace {

const QColor kFrame(0x1f, 0x24, 0x2e);
const QColor kTitleBar(0x27, 0x2d, 0x39);
constexpr int kTitleHeight = 32;
constexpr int kBorder = 6;

} // namespace

void ApplyRoundedCorners(QWidget* window, int radius) {
    if (window->isMaximized() || window->isFullScreen()) {
        window->clearMask();
        return;
    }
    QPainterPath outline;
    // The rectangle reaches one pixel past the window's right and bottom edges.
    outline.addRoundedRect(QRectF(0, 0, window->width() + 1, window->height() + 1), radius, radius);
    // The mask is a polygon region, so its corners have hard edges without anti-aliasing.
    window->setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

void CentreOnDesktop(QWidget* window) {
    // Nothing moves without a primary screen; subtracting the window's own centre from the work
    // area's centre gives the top-left corner that centres it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
}

void PlaceOverOwner(QWidget* window) {
    const QWidget* owner =
        window->parentWidget() != nullptr ? window->parentWidget()->window() : nullptr;
    if (owner == nullptr || !owner->isVisible()) {
        CentreOnDesktop(window);
        return;
    }
    const QScreen* screen = owner->screen();
    QRect placed(QPoint(0, 0), window->size());
    // Centred on the owner's frame geometry, which includes its decorations.
    placed.moveCenter(owner->frameGeometry().center());
    if (screen != nullptr) {
        const QRect area = screen->availableGeometry();
        // Clamped into the work area; std::max keeps the upper bound from falling below the left
        // edge, so a window wider than the area aligns with that edge. With an area spanning 0 to
        // 1919 and a width of 600, left stays within 0 to 1320.
        placed.moveLeft(std::clamp(placed.left(), area.left(),
                                   std::max(area.left(), area.right() + 1 - placed.width())));
        // The same vertically: a window taller than the area starts at its top.
        placed.moveTop(std::clamp(placed.top(), area.top(),
                                  std::max(area.top(), area.bottom() + 1 - placed.height())));
    }
    window->move(placed.topLeft());
}

TSkinnedDialog::TSkinnedDialog(QWidget* parent, const QString& title, int sets, bool movable)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), FSets(sets), FMovable(movable) {
    setWindowTitle(title);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);

    auto* topLeft = new TSkinImage(QStringLiteral("imgtleft"), kTitleBar, this);
    auto* topRight = new TSkinImage(QStringLiteral("imgtright"), kTitleBar, this);
    auto* titleBar = new TSkinImage(QStringLiteral("imgtCenter"), kTitleBar, this);
    for (TSkinImage* piece : {topLeft, topRight})
        piece->setFixedSize(kBorder, kTitleHeight);
    titleBar->setFixedHeight(kTitleHeight);
    auto* titleRow = new QHBoxLayout(titleBar);
    titleRow->setContentsMargins(4, 0, 2, 0);
    titleRow->setSpacing(6);
    auto* logo = new TSkinImage(QStringLiteral("imgLogo"), QColor(0xff, 0x8a, 0x1f), titleBar);
    logo->setFixedSize(16, 16);
    FTitle = new QLabel(title, titleBar);
    FTitle->setObjectName(QStringLiteral("lblTitle"));
    FTitle->setStyleSheet(
        QStringLiteral("color: #e8ebf0; font-weight: bold; background: transparent;"));
    // Mouse presses pass through the label to the title bar, so the title text can start a drag.
    FTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    titleRow->addWidget(logo);
    titleRow->addWidget(FTitle, 1);
    // FSets is a bit mask of TSkinSet values; FrameSet | ButtonSet is 3 and builds no caption
    // buttons.
    if (FSets & CaptionButtonSet) {
        auto* minimise = new TPictureButton(QStringLiteral("btnmin"), QString(), titleBar);
        auto* close = new TPictureButton(QStringLiteral("btnclose"), QString(), titleBar);
        minimise->setToolTip(QStringLiteral("Minimize"));
        close->setToolTip(QStringLiteral("Close"));
        for (TPictureButton* button : {minimise, close}) {
            button->setFixedSize(24, 20);
            // Out of the Tab order (the window manager's keys do this), but named for readers.
            button->setFocusPolicy(Qt::NoFocus);
            button->setAccessibleName(button->toolTip());
            titleRow->addWidget(button);
        }
        // Minimise acts on every visible top-level window of the application, not only this
        // dialog.
        connect(minimise, &QAbstractButton::clicked, this, [] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (window->isVisible())
                    window->showMinimized();
            }
        });
        // Close rejects the dialog, so it applies nothing.
        connect(close, &QAbstractButton::clicked, this, &QDialog::reject);
    }
    connect(titleBar, &TSkinImage::Pressed, this, [this, titleBar](QMouseEvent* event) {
        // A drag needs a movable window, the left button and a window that is not maximised.
        if (FMovable && event->button() == Qt::LeftButton && !isMaximized())
            titleBar->DragWindow(event);
    });

    auto* left = new TSkinImage(QStringLiteral("imgLTop"), kFrame, this);
    auto* right = new TSkinImage(QStringLiteral("imgRtop"), kFrame, this);
    auto* bottomLeft = new TSkinImage(QStringLiteral("imgLBottom"), kFrame, this);
    auto* bottomRight = new TSkinImage(QStringLiteral("imgRBottom"), kFrame, this);
    auto* bottom = new TSkinImage(QStringLiteral("imgBb"), kFrame, this);
    for (TSkinImage* piece : {left, right})
        piece->setFixedWidth(kBorder);
    for (TSkinImage* piece : {bottomLeft, bottomRight})
        piece->setFixedSize(kBorder, kBorder);
    bottom->setFixedHeight(kBorder);

    FContent = new QWidget(this);
    FContent->setObjectName(QStringLiteral("pnlClient"));
    // With its own palette and auto fill, the content area paints its background apart from the
    // dialog's.
    FContent->setAutoFillBackground(true);
    QPalette palette = FContent->palette();
    palette.setColor(QPalette::Window, QColor(0x2b, 0x30, 0x3a));
    palette.setColor(QPalette::WindowText, QColor(0xe8, 0xeb, 0xf0));
    FContent->setPalette(palette);
    FContent->setStyleSheet(QStringLiteral(
        "QProgressBar { background: #15181d; border: 1px solid #3a404c; border-radius: 4px;"
        " color: white; text-align: center; min-height: 18px; }"
        "QProgressBar::chunk { background: #208ade; border-radius: 3px; }"
        "QLabel { color: #e8ebf0; }"));

    // Row 0 holds the title bar between its corners, row 1 the side borders around the content,
    // row 2 the bottom edge and its corners; the corner and border pieces have fixed sizes, so a
    // resize changes the content's size and the widths of the title bar and bottom edge.
    grid->addWidget(topLeft, 0, 0);
    grid->addWidget(titleBar, 0, 1);
    grid->addWidget(topRight, 0, 2);
    grid->addWidget(left, 1, 0);
    grid->addWidget(FContent, 1, 1);
    grid->addWidget(right, 1, 2);
    grid->addWidget(bottomLeft, 2, 0);
    grid->addWidget(bottom, 2, 1);
    grid->addWidget(bottomRight, 2, 2);
}

void TSkinnedDialog::AddOkCancelRow(QBoxLayout* column, TPictureButton*& ok,
                                    TPictureButton*& cancel) {
    auto* row = new QHBoxLayout;
    // Both buttons are children of the content widget and reach the caller through the reference
    // parameters.
    ok = new TPictureButton(QStringLiteral("btnOK"), QStringLiteral("OK"), Content());
    cancel = new TPictureButton(QStringLiteral("btnCancel"), QStringLiteral("Cancel"), Content());
    // The stretch comes first, pushing both buttons to the row's right end.
    row->addStretch(1);
    row->addWidget(ok);
    row->addWidget(cancel);
    column->addLayout(row);
}

void TSkinnedDialog::showEvent(QShowEvent* event) {
    // FShown is set on the first show only, so skin loading, placement and FirstShow each run once
    // per window.
    const bool first = !FShown;
    if (first) {
        FShown = true;
        if (FSets & FrameSet)
            LoadFrameSkin(this);
        if (FSets & ButtonSet)
            LoadButtonSkin(this);
        if (FSets & CaptionButtonSet)
            LoadCaptionButtonSkin(this);
    }
    // Placed once it has its size (a window placed while it is built runs off the screen).
    if (first && !testAttribute(Qt::WA_Moved))
        PlaceOverOwner(this);
    QDialog::showEvent(event);
    // FirstShow runs after QDialog's own showEvent, with the skins already loaded.
    if (first)
        FirstShow();
}

void TSkinnedDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Reapplied after every resize, since the mask is built from the current size.
    ApplyRoundedCorners(this, kCornerRadius);
}
