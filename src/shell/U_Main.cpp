/*
 * Builds the frameless main window and handles its frame behaviour. The constructor stacks a
 * draggable header, an operation bar, a centre with the job list beside a preview panel, and a
 * bottom bar. It then creates the menus, keyboard access and frame, sets the temp path, clears the
 * clip list, makes the default Output and Snapshot folders and attaches the player handlers. As
 * each part is built, its buttons, menu items and list signals are wired to TMainfrm slots. On its
 * first show the window restores its last place or centres itself, then defers the job-list
 * question. Closing stores the place and detaches the player before the preview stops.
 */
#include "shell/U_Main.h"

#include "controls/MrvTrackbar.h"
#include "core/AppFolders.h"
#include "core/AppSettings.h"
#include "core/JobListKeeper.h"
#include "core/PromptService.h"
#include "core/U_Treelist.h"
#include "core/WorkFolders.h"
#include "engine/widgets/TPlayerDisplay.h"
#include "shell/AppTheme.h"
#include "shell/SkinnedDialog.h"
#include "shell/U_MainIcons.h"
#include "shell/U_MainList.h"
#include "shell/uLoadUI.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// The size the layout was designed for. It is used for the first-show size and for the width
// shares of the list and the preview.
constexpr QSize kDesignSize(920, 570);
// Radius passed to ApplyRoundedCorners after each resize and each window-state change.
constexpr int kCornerRadius = 12;
constexpr int kHeaderHeight = 37;
// Height shared by the operation bar and the bottom bar.
constexpr int kBarHeight = 80;
// Both the preview panel's minimum width and its stretch share against the list.
constexpr int kPreviewWidth = 315;
constexpr int kMinimumListWidth = 285;
// How long the single-shot TmrStop waits before calling StopPreview.
constexpr int kStopDelayMilliseconds = 1500;
const QColor kPreviewPanelColour(0x23, 0x27, 0x2e); // as #pnlPreview in MainWindow.qss

// A flat button of the window's look; an icon size of 0 leaves it without a picture.
QToolButton* MakeButton(QWidget* parent, const char* name, TMainIcon icon, const QString& text,
                        int iconSize, Qt::ToolButtonStyle style) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    // A zero or negative size skips the icon altogether, so the icon argument is ignored.
    if (iconSize > 0) {
        button->setIcon(MainIcon(icon, iconSize));
        button->setIconSize(QSize(iconSize, iconSize));
    }
    button->setText(text);
    button->setToolButtonStyle(style);
    button->setCursor(Qt::PointingHandCursor);
    // No focus, so clicking a button leaves keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// A named area of the window that the style sheet paints.
QWidget* MakePanel(QWidget* parent, const char* name) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QLatin1String(name));
    // Without this attribute a plain QWidget does not paint the style sheet's background.
    panel->setAttribute(Qt::WA_StyledBackground);
    return panel;
}

// The header's middle picture, a vertical gradient stretched over it.
QPixmap HeaderPicture() {
    QImage strip(1, kHeaderHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeaderHeight; ++y) {
        // t runs from 0 on the top row to 1 on the bottom row of 37. Each channel drops by 0.07,
        // so red goes from 0.20 to 0.13.
        const double t = double(y) / (kHeaderHeight - 1);
        strip.setPixelColor(0, y,
                            QColor::fromRgbF(0.20 - 0.07 * t, 0.22 - 0.07 * t, 0.26 - 0.07 * t));
    }
    // A strip one pixel wide; its width comes from being stretched across the header.
    return QPixmap::fromImage(strip);
}

} // namespace

TMainfrm::TMainfrm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), IsOnCdRom(IsOnOpticalDisc) {
    setObjectName(QStringLiteral("Mainfrm"));
    setWindowTitle(QStringLiteral("Morvane Reelcaster"));
    setWindowIcon(MainIcon(TMainIcon::Logo, 64));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(StyleSheet(QStringLiteral(":/styles/MainWindow.qss")));
    resize(kDesignSize);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(BuildHeader(this));
    root->addWidget(BuildOperationBar(this));
    root->addWidget(BuildCentre(this), 1);
    root->addWidget(BuildBottomBar(this));
    BuildMenus();
    BuildKeyboardAccess();
    BuildFrame();

    lblSoftName->setText(QStringLiteral("Morvane Reelcaster"));
    SetTempPath(QueryTempPath());
    FList.SetRowIcons({MainIcon(TMainIcon::RowFile, 16), MainIcon(TMainIcon::RowMerge, 16),
                       MainIcon(TMainIcon::RowClip, 16)});
    // The clip list is also cleared in the destructor.
    ClipList().clear();

    // The default folders exist whatever the settings point at.
    const QString data = DataFolder();
    // mkpath creates any missing parent folders and also succeeds when the folder already exists.
    QDir().mkpath(data + QStringLiteral("Output"));
    QDir().mkpath(data + QStringLiteral("Snapshot"));

    SetCommandMode(cmNothing);
    SetPreviewIdle(false);
    AttachPlayerHandlers();
}

TMainfrm::~TMainfrm() {
    // Handlers are detached first so no player callback reaches the window while the rest is torn
    // down.
    DetachPlayerHandlers();
    ClipList().clear();
    RemoveScaledWatermarkFolder();
    StopPreview();
}

QSize TMainfrm::FirstShowSize(const QSize& screen) {
    // If the screen is smaller in either direction, both sides get 90%: a 1280×540 screen gives
    // 1152×486, even though only the height was too small.
    if (screen.width() < kDesignSize.width() || screen.height() < kDesignSize.height())
        return QSize(qRound(screen.width() * 0.9), qRound(screen.height() * 0.9));
    return kDesignSize;
}

// --- Building the window ---------------------------------------------------------------------

QWidget* TMainfrm::BuildHeader(QWidget* parent) {
    imgHeaderC = new TSkinImage(QStringLiteral("imgHeaderC"), QColor(0x2a, 0x2f, 0x38), parent);
    // The colour passed above is the fallback, and the gradient picture is drawn over it.
    imgHeaderC->SetPicture(HeaderPicture());
    imgHeaderC->setFixedHeight(kHeaderHeight);
    auto* row = new QHBoxLayout(imgHeaderC);
    row->setContentsMargins(12, 0, 0, 0);
    row->setSpacing(8);

    auto* logo = new QLabel(imgHeaderC);
    logo->setObjectName(QStringLiteral("imgLogo"));
    logo->setPixmap(MainIcon(TMainIcon::Logo, 22).pixmap(22, 22));
    // Transparent for the mouse so that presses on the logo and the name reach the header and can
    // drag the window.
    logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    lblSoftName = new QLabel(imgHeaderC);
    lblSoftName->setObjectName(QStringLiteral("lblSoftName"));
    lblSoftName->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(logo);
    row->addWidget(lblSoftName);
    row->addStretch(1);

    const auto captionButton = [this](const char* name, TMainIcon icon, const QString& hint) {
        QToolButton* button =
            MakeButton(imgHeaderC, name, icon, QString(), 14, Qt::ToolButtonIconOnly);
        // Each caption button spans the full header height.
        button->setFixedSize(44, kHeaderHeight);
        button->setToolTip(hint);
        return button;
    };
    btnmin = captionButton("btnmin", TMainIcon::Minimize, QStringLiteral("Minimize"));
    btnMax = captionButton("btnMax", TMainIcon::Maximize, QStringLiteral("Maximize"));
    btnRestore = captionButton("btnRestore", TMainIcon::Restore, QStringLiteral("Restore"));
    btnclose = captionButton("btnclose", TMainIcon::Close, QStringLiteral("Close"));
    // Restore stays hidden until the window is maximised; changeEvent swaps it with Maximize.
    btnRestore->hide();
    for (QToolButton* button : {btnmin, btnMax, btnRestore, btnclose})
        row->addWidget(button);

    connect(btnmin, &QToolButton::clicked, this, &QWidget::showMinimized);
    connect(btnMax, &QToolButton::clicked, this, &TMainfrm::ToggleMaximized);
    connect(btnRestore, &QToolButton::clicked, this, &TMainfrm::ToggleMaximized);
    connect(btnclose, &QToolButton::clicked, this, &QWidget::close);
    // Dragging starts only with the left button and only while the window is not maximised.
    connect(imgHeaderC, &TSkinImage::Pressed, this, [this](QMouseEvent* event) {
        if (event->button() == Qt::LeftButton && !isMaximized())
            imgHeaderC->DragWindow(event);
    });
    return imgHeaderC;
}

QWidget* TMainfrm::BuildOperationBar(QWidget* parent) {
    QWidget* bar = MakePanel(parent, "pnlOperation");
    bar->setFixedHeight(kBarHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 6, 14, 6);
    row->setSpacing(6);
    const auto barButton = [bar](const char* name, TMainIcon icon, const QString& text) {
        QToolButton* button = MakeButton(bar, name, icon, text, 36, Qt::ToolButtonTextUnderIcon);
        button->setMinimumWidth(82);
        return button;
    };
    btnAdd = barButton("btnAdd", TMainIcon::Add, QStringLiteral("Add Files"));
    btnFormats = barButton("btnFormats", TMainIcon::Formats, QStringLiteral("Formats"));
    btnOption = barButton("btnOption", TMainIcon::Options, QStringLiteral("Options"));
    btnHelp = barButton("btnHelp", TMainIcon::Help, QStringLiteral("Help"));
    btnAdd->setToolTip(QStringLiteral("Add video files to the list"));
    btnFormats->setToolTip(QStringLiteral("Output format of the selected file"));
    btnOption->setToolTip(QStringLiteral("Output and snapshot folders"));
    row->addWidget(btnAdd);
    row->addWidget(btnFormats);
    row->addWidget(btnOption);
    row->addStretch(1);
    row->addWidget(btnHelp);

    connect(btnAdd, &QToolButton::clicked, this, &TMainfrm::btnAddClick);
    connect(btnOption, &QToolButton::clicked, this, &TMainfrm::btnOptionClick);
    connect(btnFormats, &QToolButton::clicked, this, &TMainfrm::btnFormatsClick);
    connect(btnHelp, &QToolButton::clicked, this,
            [this] { PmHelp->popup(btnHelp->mapToGlobal(QPoint(0, btnHelp->height()))); });
    return bar;
}

QWidget* TMainfrm::BuildCentre(QWidget* parent) {
    auto* centre = new QWidget(parent);
    auto* row = new QHBoxLayout(centre);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* left = new QWidget(centre);
    left->setMinimumWidth(kMinimumListWidth);
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    VSTFile = new TJobListView(FList, left);
    column->addWidget(VSTFile, 1);

    QWidget* listBar = MakePanel(left, "pnlListBar");
    listBar->setFixedHeight(38);
    auto* barRow = new QHBoxLayout(listBar);
    barRow->setContentsMargins(10, 3, 10, 3);
    barRow->setSpacing(4);
    chkall = new QCheckBox(QStringLiteral("All"), listBar);
    chkall->setObjectName(QStringLiteral("chkall"));
    // Starts checked and never takes focus, just like the flat buttons.
    chkall->setChecked(true);
    chkall->setFocusPolicy(Qt::NoFocus);
    barRow->addWidget(chkall);
    barRow->addStretch(1);
    const auto listButton = [listBar](const char* name, TMainIcon icon, const QString& text) {
        return MakeButton(listBar, name, icon, text, 18, Qt::ToolButtonTextBesideIcon);
    };
    btnEdit = listButton("btnEdit", TMainIcon::Edit, QStringLiteral("Edit"));
    btnClip = listButton("btnClip", TMainIcon::Clip, QStringLiteral("Clip"));
    btnMerge = listButton("btnMerge", TMainIcon::Merge, QStringLiteral("Merge"));
    btnEdit->setToolTip(QStringLiteral("Crop and watermark"));
    btnClip->setToolTip(QStringLiteral("Cut clips out of the file"));
    btnMerge->setToolTip(QStringLiteral("Join the selected files into one"));
    for (QToolButton* button : {btnEdit, btnClip, btnMerge})
        barRow->addWidget(button);
    column->addWidget(listBar);

    // Grown or maximised, the window shares the width out as it is at its designed size.
    row->addWidget(left, kDesignSize.width() - kPreviewWidth);
    // The stretch factors 605 and 315 keep the designed ratio when the width grows.
    row->addWidget(BuildPreview(centre), kPreviewWidth);

    connect(VSTFile, &TJobListView::SelectionUpdated, this, &TMainfrm::VSTFileChange);
    connect(VSTFile, &TJobListView::RemoveRequested, this, &TMainfrm::mniRemoveClick);
    connect(VSTFile, &TJobListView::RenameRequested, this, &TMainfrm::mniRenameClick);
    connect(VSTFile, &TJobListView::FilesDropped, this, &TMainfrm::AddDroppedFiles);
    connect(VSTFile, &QWidget::customContextMenuRequested, this, &TMainfrm::VSTFileContextMenu);
    connect(chkall, &QCheckBox::clicked, this, &TMainfrm::chkallClick);
    // Every row insert, row removal, data change and reset of the model calls ShowAllChecks.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&FList, signal, this, &TMainfrm::ShowAllChecks);
    connect(&FList, &QAbstractItemModel::dataChanged, this, &TMainfrm::ShowAllChecks);
    connect(&FList, &QAbstractItemModel::modelReset, this, &TMainfrm::ShowAllChecks);
    connect(btnMerge, &QToolButton::clicked, this, &TMainfrm::btnMergeClick);
    connect(btnClip, &QToolButton::clicked, this, &TMainfrm::btnClipClick);
    connect(btnEdit, &QToolButton::clicked, this, &TMainfrm::btnEditClick);
    return centre;
}

QWidget* TMainfrm::BuildPreview(QWidget* parent) {
    QWidget* panel = MakePanel(parent, "pnlPreview");
    panel->setMinimumWidth(kPreviewWidth);
    // Expanding, so the preview can take more than its stretch share when space allows.
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(17, 6, 17, 12);
    column->setSpacing(8);

    lblFileName = new QLabel(panel);
    lblFileName->setObjectName(QStringLiteral("lblFileName"));
    // Ignored horizontally, so a long title never widens the panel; SetPreviewTitle fits the text
    // to the width it gets.
    lblFileName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lblFileName->installEventFilter(this); // the title is fitted again when the panel grows
    SetPreviewTitle(QStringLiteral("Reelcaster"));
    column->addWidget(lblFileName);

    // The display the player draws into: black, with a faint logo while nothing plays. It
    // grows with the panel; the player scales into whatever size it has.
    Perview = new TPlayerDisplay(panel);
    Perview->setObjectName(QStringLiteral("Perview"));
    constexpr int kLogoSize = 96;
    constexpr qreal kLogoDensity = 2.0; // sharp up to a scale of 2
    // A 192×192 pixmap marked at density 2 paints as 96×96 logical pixels.
    QPixmap backdrop(QSize(kLogoSize, kLogoSize) * kLogoDensity);
    backdrop.setDevicePixelRatio(kLogoDensity);
    backdrop.fill(Qt::transparent);
    {
        QPainter painter(&backdrop);
        // The logo is painted at 18% opacity over a transparent fill; the painter ends at the
        // closing brace, before the pixmap is handed on.
        painter.setOpacity(0.18);
        MainIcon(TMainIcon::Logo, kLogoSize).paint(&painter, QRect(0, 0, kLogoSize, kLogoSize));
    }
    Perview->SetBackdrop(backdrop);
    // At least 280×120, so the display never collapses inside the panel.
    Perview->setMinimumSize(kPreviewWidth - 35, 120);
    Perview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(Perview, 1);

    // The seek bar: the thumb and the played part only, on the panel's colour.
    TrckVideo = new TMrvTrackbar(panel);
    TrckVideo->setObjectName(QStringLiteral("TrckVideo"));
    TrckVideo->setFixedHeight(20);
    // Segments and cut marks are turned off, leaving only the thumb and the played part.
    TrckVideo->SetShowSegment(false);
    TrckVideo->SetShowCut(false);
    TrckVideo->SetTrackOffsetY(8);
    TrckVideo->TickOffsetY = 2;
    TrckVideo->SetBGColor(ColorRefOf(kPreviewPanelColour));
    TrckVideo->SetTickBrushColor(0xC0208ADE);
    column->addWidget(TrckVideo);

    auto* times = new QHBoxLayout;
    lblSnapshot = new QLabel(panel);
    lblSnapshot->setObjectName(QStringLiteral("lblSnapshot"));
    lblSnapshot->setAccessibleName(QStringLiteral("Last snapshot"));
    // By mouse: the keyboard opens the same folder with the button beside the preview.
    lblSnapshot->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    lblSnapshot->setFocusPolicy(Qt::NoFocus);
    lblSnapshot->setMinimumWidth(0);
    // Ignored horizontally, like the title, so a long snapshot text cannot widen the panel.
    lblSnapshot->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The folder is read from the settings at the time of the click, not when the label was built.
    connect(lblSnapshot, &QLabel::linkActivated, this,
            [] { Prompts().OpenFolder(AppSettings().SnapshotPath); });
    times->addWidget(lblSnapshot, 1);
    lblpos = new QLabel(panel);
    lblpos->setObjectName(QStringLiteral("lblpos"));
    lbllen = new QLabel(panel);
    lbllen->setObjectName(QStringLiteral("lbllen"));
    times->addWidget(lblpos);
    times->addWidget(lbllen);
    times->setSpacing(0);
    column->addLayout(times);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    const auto previewButton = [panel](const char* name, TMainIcon icon, const QString& hint) {
        QToolButton* button = MakeButton(panel, name, icon, QString(), 22, Qt::ToolButtonIconOnly);
        button->setToolTip(hint);
        button->setFixedSize(36, 32);
        return button;
    };
    btnPlay = previewButton("btnPlay", TMainIcon::Play, QStringLiteral("Play"));
    btnPause = previewButton("btnPause", TMainIcon::Pause, QStringLiteral("Pause"));
    btnStop = previewButton("btnStop", TMainIcon::Stop, QStringLiteral("Stop"));
    btnSnapshot = previewButton("btnSnapshot", TMainIcon::Snapshot, QStringLiteral("Snapshot"));
    btnOpen = previewButton("btnOpen", TMainIcon::OpenFolder, QStringLiteral("Open snapshot dir"));
    // Pause starts hidden next to Play.
    btnPause->hide();
    for (QToolButton* button : {btnPlay, btnPause, btnStop, btnSnapshot})
        buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(btnOpen);
    column->addLayout(buttons);
    column->addStretch(0);

    TmrStop = new QTimer(this);
    TmrStop->setObjectName(QStringLiteral("TmrStop"));
    // Single shot: each start waits 1.5 s once, then calls StopPreview; restarting it before then
    // starts the wait again.
    TmrStop->setSingleShot(true);
    TmrStop->setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5 % early
    TmrStop->setInterval(kStopDelayMilliseconds);
    connect(TmrStop, &QTimer::timeout, this, &TMainfrm::StopPreview);
    connect(btnOpen, &QToolButton::clicked, this, &TMainfrm::btnOpenClick);
    connect(btnPlay, &QToolButton::clicked, this, &TMainfrm::btnPlayClick);
    connect(btnPause, &QToolButton::clicked, this, &TMainfrm::btnPauseClick);
    connect(btnStop, &QToolButton::clicked, this, &TMainfrm::StopPreview);
    connect(btnSnapshot, &QToolButton::clicked, this, &TMainfrm::btnSnapshotClick);
    // The seek bar's signals are connected after TrckVideo exists.
    ConnectSeekBar();
    return panel;
}

QWidget* TMainfrm::BuildBottomBar(QWidget* parent) {
    QWidget* bar = MakePanel(parent, "pnlBottom");
    bar->setFixedHeight(kBarHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 8, 18, 8);
    row->setSpacing(8);
    auto* caption = new QLabel(QStringLiteral("Output Folder:"), bar);
    edtoutput = new QLineEdit(bar);
    edtoutput->setObjectName(QStringLiteral("edtoutput"));
    // Read only; showEvent fills it in from the settings.
    edtoutput->setReadOnly(true);
    edtoutput->setMinimumWidth(200);
    // An icon size of 0 leaves the folder icon unused, so Change and Browse are text-only buttons.
    btnChange = MakeButton(bar, "btnChange", TMainIcon::OpenFolder, QStringLiteral("Changing"), 0,
                           Qt::ToolButtonTextOnly);
    btnBrowse = MakeButton(bar, "btnBrowse", TMainIcon::OpenFolder, QStringLiteral("Browse"), 0,
                           Qt::ToolButtonTextOnly);
    btnChange->setToolTip(QStringLiteral("Choose the folder for converted files"));
    btnBrowse->setToolTip(QStringLiteral("Open the output folder"));
    btnStart = MakeButton(bar, "btnStart", TMainIcon::Start, QStringLiteral("Start"), 28,
                          Qt::ToolButtonTextBesideIcon);
    btnStart->setToolTip(QStringLiteral("Convert the checked files"));
    // Start is disabled when built; nothing in this constructor enables it.
    btnStart->setEnabled(false);
    row->addWidget(caption);
    row->addWidget(edtoutput, 1);
    row->addWidget(btnChange);
    row->addWidget(btnBrowse);
    row->addSpacing(24);
    row->addWidget(btnStart);

    connect(btnChange, &QToolButton::clicked, this, &TMainfrm::btnChangeClick);
    connect(btnBrowse, &QToolButton::clicked, this, &TMainfrm::btnBrowseClick);
    connect(btnStart, &QToolButton::clicked, this, &TMainfrm::btnStartClick);
    return bar;
}

void TMainfrm::BuildMenus() {
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    // A key shown beside a caption works while the menu is open; in the list, the list itself
    // answers Delete and F2.
    const auto item = [](QMenu* menu, const char* name, const QString& caption,
                         const QKeySequence& key = {}) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(key);
        // With WidgetShortcut a key acts only while the menu itself has focus, not anywhere in the
        // window.
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setShortcutVisibleInContextMenu(true);
        return action;
    };
    mniRemove = item(PopupMenu, "mniRemove", QStringLiteral("&Remove"), QKeySequence::Delete);
    mniClearAll = item(PopupMenu, "mniClearAll", QStringLiteral("&Clear All"));
    mniRename = item(PopupMenu, "mniRename", QStringLiteral("Re&name"), Qt::Key_F2);
    PopupMenu->addSeparator();
    mniFormats = item(PopupMenu, "mniFormats", QStringLiteral("&Formats"));
    mniEdit = item(PopupMenu, "mniEdit", QStringLiteral("&Edit"));
    mniClip = item(PopupMenu, "mniClip", QStringLiteral("C&lip"));
    mniMerge = item(PopupMenu, "mniMerge", QStringLiteral("&Merge"));
    mniTracks = item(PopupMenu, "mniTracks", QStringLiteral("&Tracks and Subtitles"));
    PopupMenu->addSeparator();
    mniFile = item(PopupMenu, "mniFile", QStringLiteral("File &Properties"));
    PopupMenu->addSeparator();
    mniOpenJobList = item(PopupMenu, "mniOpenJobList", QStringLiteral("&Open Job List…"),
                          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    mniSaveJobList =
        item(PopupMenu, "mniSaveJobList", QStringLiteral("&Save Job List…"), QKeySequence::Save);
    // Entries that need a selected item start disabled. Clear All, the job-list entries and the
    // help menu stay enabled.
    for (QAction* action :
         {mniRemove, mniRename, mniFormats, mniEdit, mniClip, mniMerge, mniTracks, mniFile})
        action->setEnabled(false);

    PmHelp = new QMenu(this);
    PmHelp->setObjectName(QStringLiteral("PmHelp"));
    mniHelp = item(PmHelp, "mniHelp", QStringLiteral("&Help"));
    PmHelp->addSeparator();
    mniAbout = item(PmHelp, "mniAbout", QStringLiteral("&About"));

    connect(mniRemove, &QAction::triggered, this, &TMainfrm::mniRemoveClick);
    connect(mniClearAll, &QAction::triggered, this, &TMainfrm::mniClearAllClick);
    connect(mniRename, &QAction::triggered, this, &TMainfrm::mniRenameClick);
    connect(mniMerge, &QAction::triggered, this, &TMainfrm::btnMergeClick);
    connect(mniClip, &QAction::triggered, this, &TMainfrm::btnClipClick);
    connect(mniEdit, &QAction::triggered, this, &TMainfrm::btnEditClick);
    connect(mniFormats, &QAction::triggered, this, &TMainfrm::btnFormatsClick);
    connect(mniTracks, &QAction::triggered, this, &TMainfrm::mniTracksClick);
    connect(mniFile, &QAction::triggered, this, &TMainfrm::mniFileClick);
    connect(mniOpenJobList, &QAction::triggered, this, &TMainfrm::mniOpenJobListClick);
    connect(mniSaveJobList, &QAction::triggered, this, &TMainfrm::mniSaveJobListClick);
    connect(mniHelp, &QAction::triggered, this, &TMainfrm::mniHelpClick);
    connect(mniAbout, &QAction::triggered, this, &TMainfrm::mniAboutClick);
}

// --- Frame -----------------------------------------------------------------------------------

void TMainfrm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Everything below runs only on the first show; later shows, such as after a minimise, skip
    // it.
    if (!FFirstShow)
        return;
    FFirstShow = false;
    // Where it was when it last closed, else in the middle of the screen.
    const QScreen* display = screen();
    // When no stored place is restored and the screen is known, the size comes from FirstShowSize
    // and the window is centred in the available area.
    if (!RestorePlace() && display != nullptr) {
        resize(FirstShowSize(display->geometry().size()));
        // The available area's centre minus the window's own centre gives the top-left corner;
        // with a 1920×1040 area and a 920×570 window that is about 500 × 235.
        move(display->availableGeometry().center() - rect().center());
    }
    // Filled in here rather than in the constructor, so it reads the settings as they are when the
    // window first appears.
    edtoutput->setText(AppSettings().OutputPath);
    // Once the window is up: the question about the last run's list is asked over it.
    QTimer::singleShot(0, this, &TMainfrm::KeepJobList);
}

void TMainfrm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The corners are applied again for the new size.
    ApplyRoundedCorners(this, kCornerRadius);
}

bool TMainfrm::eventFilter(QObject* watched, QEvent* event) {
    // The stored PreviewTitle is refitted each time the label changes size, so a grown panel shows
    // more of the name.
    if (watched == lblFileName && event->type() == QEvent::Resize)
        SetPreviewTitle(PreviewTitle);
    return QWidget::eventFilter(watched, event);
}

void TMainfrm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Only window-state changes matter here; other change events just go to the base class.
    if (event->type() != QEvent::WindowStateChange)
        return;
    // The window manager may maximise or restore the window too (keyboard, double click).
    btnMax->setVisible(!isMaximized());
    btnRestore->setVisible(isMaximized());
    // Applied again, since maximising or restoring changes the window's size.
    ApplyRoundedCorners(this, kCornerRadius);
}

void TMainfrm::closeEvent(QCloseEvent* event) {
    // The place is stored before anything else, while the window still has its geometry.
    StorePlace();
    // Nothing of the preview may arrive while the application shuts down.
    DetachPlayerHandlers();
    StopPreview();
    QWidget::closeEvent(event);
}

void TMainfrm::ToggleMaximized() {
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}
