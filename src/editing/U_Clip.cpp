/*
 * A dialog that cuts one job row's source into clips. It plays the source in an embedded display,
 * and a trackbar's start and end marks set the selected clip's times. The clip list keeps FClips
 * and the tree's rows parallel, so row i always shows FClips[i], with an in-place time editor over
 * the start or end cell. The trackbar counts in units: frames when a frame rate and a length are
 * known, otherwise microseconds, and TimeOf and UnitsOf convert between units and microseconds.
 * The player's callbacks are installed in the constructor and removed in the destructor. OK writes
 * FClips back to ClipList and commits them to the job list; any other close asks first when
 * something changed.
 */
#include "editing/U_Clip.h"

#include "controls/MrvTrackbar.h"
#include "controls/TimeEdit.h"
#include "core/AppSettings.h"
#include "core/MrvLog.h"
#include "core/PromptService.h"
#include "core/U_TreelistFormat.h"
#include "core/U_TreelistModel.h"
#include "engine/widgets/TPlayerDisplay.h"
#include "shell/PlayerControls.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Also summed for the list's width and used by eventFilter to tell the start and end columns
// apart.
constexpr int kColumnWidths[] = {150, 130, 130, 129};
// 539 px wide, the same as the four column widths added up.
constexpr QSize kDisplaySize(539, 303);
// The shading drawn on the bar outside the two marks.
constexpr quint32 kOutsideShading = 0xF0208ADE;

QString TimeText(int64_t microseconds) {
    // Integer division drops fractions: 90.9 s shows as 90 s.
    return FormatSeconds(microseconds / 1000000);
}

// The time of "hh:mm:ss" in microseconds; false unless it is three integers.
bool ParseClipTime(const QString& text, int64_t* microseconds) {
    // "00:01:30" gives (0·3600 + 1·60 + 30)·1 000 000 = 90 000 000. The fields are not
    // range-checked, so "0:75:0" is read as 4500 s.
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() != 3)
        return false;
    int64_t values[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        values[i] = parts[i].trimmed().toLongLong(&ok);
        if (!ok)
            return false;
    }
    *microseconds = (values[0] * 3600 + values[1] * 60 + values[2]) * 1000000;
    return true;
}

} // namespace

int NextClipNumber(const QList<TClipFile>& clips) {
    // Compiled once. Names Part_0, Part_3 and Intro give 4; with no Part_N name the result is 0.
    static const QRegularExpression number(QStringLiteral("^Part_(\\d+)$"));
    int next = 0;
    for (const TClipFile& clip : clips) {
        const QRegularExpressionMatch match = number.match(clip.ClipName);
        if (match.hasMatch())
            next = std::max(next, match.captured(1).toInt() + 1);
    }
    return next;
}

TClipfrm::TClipfrm(TCustomPlayer& player, TJobList& list, TJobRow* owner, QWidget* parent)
    : TSkinnedDialog(parent, QStringLiteral("Clip"), FrameSet | ButtonSet | CaptionButtonSet),
      FPlayer(player), FList(list), FOwner(owner) {
    setObjectName(QStringLiteral("Clipfrm"));
    setWindowTitle(QStringLiteral("Clip Video"));
    BuildControls();
    ConnectSeekBar();

    // The display size is handed back to the player through the width and height references.
    FPlayer.OnFileOpen = [this](QObject*, int64_t duration, int, int, int& width, int& height) {
        PlayerFileOpen(duration, width, height);
    };
    FPlayer.OnPosition = [this](QObject*, int64_t pts) { PlayerPosition(pts); };
    FPlayer.OnState = [this](QObject*, TPlayState state) { PlayerState(state); };
    // No per-frame hook runs while this dialog uses the player.
    FPlayer.OnVideoHook = nullptr;
    FPlayer.VideoHook = false;
}

TClipfrm::~TClipfrm() {
    // The player outlives the window: nothing of it may reach this window any more, and it
    // lets go of the display, which goes with the window.
    if (!FClosing)
        FPlayer.Close(false);
    FPlayer.OnFileOpen = nullptr;
    FPlayer.OnPosition = nullptr;
    FPlayer.OnState = nullptr;
    // The focus and scroll changes of hiding must not reach a half-destroyed window.
    ItemEdit->MyonExit = nullptr;
    // Removed before hide() so the hiding events cannot reach eventFilter or HideEditor on a
    // window being destroyed.
    lvCutVideo->viewport()->removeEventFilter(this);
    for (QScrollBar* bar : {lvCutVideo->verticalScrollBar(), lvCutVideo->horizontalScrollBar()})
        disconnect(bar, nullptr, this, nullptr);
    hide();
}

// --- Building ----------------------------------------------------------------------------------

void TClipfrm::BuildControls() {
    auto* column = new QVBoxLayout(Content());
    column->setContentsMargins(14, 10, 14, 12);
    column->setSpacing(6);

    PanelVideo = new TPlayerDisplay(Content());
    PanelVideo->setObjectName(QStringLiteral("PanelVideo"));
    PanelVideo->setFixedSize(kDisplaySize);
    column->addWidget(PanelVideo, 0, Qt::AlignHCenter);

    TrckVideo = new TMrvTrackbar(Content());
    TrckVideo->setObjectName(QStringLiteral("TrckVideo"));
    TrckVideo->setFixedHeight(36);
    TrckVideo->ShowTickColor = false;
    TrckVideo->SetMarginOffsetX(6);
    TrckVideo->TickOffsetY = 13;
    TrckVideo->SetTrackOffsetY(15);
    TrckVideo->SegOffsetY = 15;
    TrckVideo->SetLeftBrushColor(kOutsideShading);
    TrckVideo->SetRightBrushColor(kOutsideShading);
    TrckVideo->SetBGColor(0x00302A26);    // the dialog's face, 0x00BBGGRR
    TrckVideo->TickInsideSegment = false; // seek anywhere, then mark there
    column->addWidget(TrckVideo);

    auto* transport = new QHBoxLayout;
    transport->setSpacing(6);
    btnPlay = MakeTransportButton(Content(), "btnPlay", TMainIcon::Play, QStringLiteral("Play"));
    btnPause =
        MakeTransportButton(Content(), "btnPause", TMainIcon::Pause, QStringLiteral("Pause"));
    btnStop = MakeTransportButton(Content(), "btnStop", TMainIcon::Stop, QStringLiteral("Stop"));
    // Pause starts hidden; only one of play and pause is meant to show at a time.
    btnPause->hide();
    btnPlayClip =
        new TPictureButton(QStringLiteral("btnPlayClip"), QStringLiteral("Play Clip"), Content());
    btnmarkin =
        new TPictureButton(QStringLiteral("btnmarkin"), QStringLiteral("Mark in"), Content());
    btnmarkout =
        new TPictureButton(QStringLiteral("btnmarkout"), QStringLiteral("Mark out"), Content());
    btnPlayClip->setToolTip(QStringLiteral("Play Clip"));
    btnmarkin->setToolTip(QStringLiteral("Mark in"));
    btnmarkout->setToolTip(QStringLiteral("Mark out"));
    lblpos = new QLabel(QStringLiteral("00:00:00"), Content());
    lblpos->setObjectName(QStringLiteral("lblpos"));
    lbllen = new QLabel(QStringLiteral(" / 00:00:00"), Content());
    lbllen->setObjectName(QStringLiteral("lbllen"));
    for (QWidget* control : std::initializer_list<QWidget*>{btnPlay, btnPause, btnStop, btnPlayClip,
                                                            btnmarkin, btnmarkout})
        transport->addWidget(control);
    transport->addStretch(1);
    transport->addWidget(lblpos);
    transport->addWidget(lbllen);
    // This replaces the spacing of 6 set above, so the transport controls sit with no gap.
    transport->setSpacing(0);
    column->addLayout(transport);

    lvCutVideo = new QTreeWidget(Content());
    lvCutVideo->setObjectName(QStringLiteral("lvCutVideo"));
    lvCutVideo->setHeaderLabels({QStringLiteral("Title"), QStringLiteral("Start Time"),
                                 QStringLiteral("End Time"), QStringLiteral("Duration")});
    lvCutVideo->setRootIsDecorated(false);
    lvCutVideo->setSelectionMode(QAbstractItemView::SingleSelection);
    lvCutVideo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvCutVideo->header()->setSectionsMovable(false);
    lvCutVideo->header()->setStretchLastSection(false);
    for (int c = 0; c < 4; ++c) {
        lvCutVideo->header()->setSectionResizeMode(c, QHeaderView::Fixed);
        lvCutVideo->setColumnWidth(c, kColumnWidths[c]);
    }
    // The four column widths, the frame on both sides and 2 px more, so all four columns fit side
    // by side.
    lvCutVideo->setFixedSize(kColumnWidths[0] + kColumnWidths[1] + kColumnWidths[2] +
                                 kColumnWidths[3] + 2 * lvCutVideo->frameWidth() + 2,
                             140);
    // Presses on the list go through eventFilter, which selects the row and opens the editor.
    lvCutVideo->viewport()->installEventFilter(this);
    column->addWidget(lvCutVideo, 0, Qt::AlignHCenter);

    // A copied picture can only begin at a key frame: the user learns it before cutting.
    lblCopyNote = new QLabel(
        QStringLiteral("Copy Video: each clip starts at the key frame at or before its start."),
        Content());
    lblCopyNote->setObjectName(QStringLiteral("lblCopyNote"));
    const TOutputOptions& output = FOwner->Item.OutputOptions;
    // Set once at build time from the job row's output options.
    lblCopyNote->setVisible(output.VideoCodec == QLatin1String("copy") && !output.DisableVideo);
    column->addWidget(lblCopyNote);

    // The in-place time editor, over a cell of the list.
    ItemEdit = new TTimeEdit(lvCutVideo->viewport());
    ItemEdit->setObjectName(QStringLiteral("ItemEdit"));
    ItemEdit->hide();
    // Each keystroke is applied with finished = false, so incomplete or out-of-range text is not
    // stored yet.
    connect(ItemEdit, &QLineEdit::textEdited, this, &TClipfrm::EditorTextEdited);
    connect(ItemEdit, &QLineEdit::returnPressed, this, [this] {
        // Enter counts as finished: the time is clamped and stored, then the player jumps to the
        // clip if needed.
        ApplyTypedTime(true);
        ShowSelectedClip();
    });
    // Leaving the editor applies the text as finished; the clip is shown again only when a time
    // was stored.
    ItemEdit->MyonExit = [this](TMyMaskEdit*) {
        ApplyTypedTime(true);
        if (ItemEdit->isModified()) {
            ItemEdit->setModified(false);
            ShowSelectedClip();
        }
    };
    // Scrolling would leave the editor over the wrong cell, so it hides.
    for (QScrollBar* bar : {lvCutVideo->verticalScrollBar(), lvCutVideo->horizontalScrollBar()})
        connect(bar, &QScrollBar::valueChanged, this, &TClipfrm::HideEditor);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    btnadd = new TPictureButton(QStringLiteral("btnadd"), QStringLiteral("New Clip"), Content());
    btndelete =
        new TPictureButton(QStringLiteral("btndelete"), QStringLiteral("Delete Clip"), Content());
    btnOK = new TPictureButton(QStringLiteral("btnOK"), QStringLiteral("OK"), Content());
    btnCancel =
        new TPictureButton(QStringLiteral("btnCancel"), QStringLiteral("Cancel"), Content());
    // Stays disabled until a row is selected (see the itemSelectionChanged handler below).
    btndelete->setEnabled(false);
    bottom->addWidget(btnadd);
    bottom->addWidget(btndelete);
    bottom->addStretch(1);
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);
    column->addLayout(bottom);

    connect(btnPlay, &QToolButton::clicked, this, &TClipfrm::btnPlayClick);
    connect(btnPause, &QToolButton::clicked, this, &TClipfrm::btnPauseClick);
    connect(btnStop, &QToolButton::clicked, this, &TClipfrm::btnStopClick);
    connect(btnPlayClip, &QAbstractButton::clicked, this, &TClipfrm::btnPlayClipClick);
    connect(btnmarkin, &QAbstractButton::clicked, this, &TClipfrm::btnmarkinClick);
    connect(btnmarkout, &QAbstractButton::clicked, this, &TClipfrm::btnmarkoutClick);
    connect(btnadd, &QAbstractButton::clicked, this, &TClipfrm::btnaddClick);
    connect(btndelete, &QAbstractButton::clicked, this, &TClipfrm::btndeleteClick);
    connect(btnOK, &QAbstractButton::clicked, this, &TClipfrm::btnOKClick);
    connect(btnCancel, &QAbstractButton::clicked, this, &TClipfrm::btnCancelClick);
    connect(lvCutVideo, &QTreeWidget::itemSelectionChanged, this,
            [this] { btndelete->setEnabled(SelectedRow() >= 0); });
    connect(lvCutVideo, &QTreeWidget::itemDoubleClicked, this, [this] {
        // The press already opened the editor; a double click only gives it the focus.
        if (ItemEdit->isVisible())
            ItemEdit->setFocus();
    });
}

// --- Opening -----------------------------------------------------------------------------------

void TClipfrm::FirstShow() {
    ActivityLog().WriteInfo(QStringLiteral("Enter TClipfrm"));
    btnOK->setFocus();
    OpenSource();
}

void TClipfrm::OpenSource() {
    ChooseItemTracks(FPlayer, FOwner->Item);
    // On failure nothing more is set up: tracking stays off and no rows are listed.
    FOpened = PlayerOpen(FOwner->Item.InputOptions.FileName, FPlayer, PanelVideo, this);
    if (!FOpened)
        return;
    FTracking = true;
    SetPlaying(true);
    // Numbers continue after the highest stored Part_N, so new names do not repeat old ones.
    FClipCounter = NextClipNumber(ClipList());
    // Stored clips are listed as they are, without changing them.
    if (!ClipList().isEmpty()) {
        for (const TClipFile& clip : ClipList())
            AddRow(clip);
        return;
    }
    btnaddClick();     // one clip over the whole source
    FModified = false; // made by the window, not by the user: leaving unchanged asks nothing
    // The keys start at the top, with the seek bar; Tab then goes down the window.
    TrckVideo->setFocus(Qt::OtherFocusReason);
}

void TClipfrm::PlayerFileOpen(int64_t duration, int& screenWidth, int& screenHeight) {
    // The player's output size comes from the display widget and goes back through the references.
    const QSize display = PanelVideo->DisplaySize();
    screenWidth = display.width();
    screenHeight = display.height();
    TrckVideo->SetPosition(0);
    TrckVideo->SetSegStartPos(0);
    lbllen->setText(QStringLiteral(" / ") + TimeText(duration));
    // Set before ComputeUnits, whose microsecond fallback reads FDuration.
    FDuration = duration;
    ComputeUnits();
    // The bar runs from 0 to FFrames, with the marks spanning all of it.
    TrckVideo->SetMax(FFrames);
    TrckVideo->SetSegEndPos(FFrames);
}

void TClipfrm::ComputeUnits() {
    FFrames = 0;
    FUnitsPerSecond = 0;
    TFFDecoder& decoder = FPlayer.Decoder();
    TVideoStreamInfo video;
    // A den of 0 would divide by zero, so such a stream counts as having no rate.
    if (decoder.GetFirstVideoStreamInfo(video) && video.FrameRateDen > 0) {
        const double rate = double(video.FrameRateNum) / video.FrameRateDen;
        int64_t length = video.Duration;
        // When the stream's own length is unknown, the file's length stands in.
        if (length <= 0) {
            TFileStreamInfo file;
            if (decoder.GetFileStreamInfo(file))
                length = file.Duration;
        }
        if (length > 0)
            FFrames = std::llround(length / 1e6 * rate);
        FUnitsPerSecond = static_cast<int>(std::lround(rate));
    }
    // Without a rate or a length, one unit is one microsecond. With FDuration 0 too, FFrames stays
    // 0 and TimeOf returns 0.
    if (FFrames <= 0 || FUnitsPerSecond <= 0) {
        FFrames = FDuration; // the seek bar runs in microseconds
        FUnitsPerSecond = 1000000;
    }
    ActivityLog().WriteInfo(QStringLiteral("FFrames: %1 ").arg(FFrames));
}

int64_t TClipfrm::TimeOf(int64_t units) const {
    if (FFrames <= 0)
        return 0;
    // long double avoids int64 overflow: in microsecond mode an hour is 3.6e9 units, and 3.6e9 ×
    // 3.6e9 exceeds the int64 range. With 250 frames over 10 s, 100 units give 4 000 000 µs.
    return static_cast<int64_t>(
        std::nearbyint(static_cast<long double>(units) * FDuration / FFrames));
}

int64_t TClipfrm::UnitsOf(int64_t microseconds) const {
    if (FDuration <= 0)
        return 0;
    // The inverse of TimeOf: 4 000 000 µs over 10 s and 250 frames give 100 units.
    return static_cast<int64_t>(
        std::nearbyint(static_cast<long double>(microseconds) * FFrames / FDuration));
}

// --- The player's events -----------------------------------------------------------------------

void TClipfrm::PlayerPosition(int64_t pts) {
    // While the thumb is held, the user's position wins over the player's reports.
    if (!FTracking || FThumbPressed)
        return;
    // FSkip counts reports to ignore; it is set after seeks (3 to 5) and on resume (2).
    if (FSkip > 0) {
        --FSkip;
        return;
    }
    const bool beforeEndMark = TrckVideo->Position() < TrckVideo->SegEndPos();
    // The end mark is converted to microseconds for the comparison: mark 200 of 250 frames over 10
    // s is 8 000 000 µs. max(1, …) guards against FFrames being 0.
    if (beforeEndMark &&
        static_cast<long double>(pts) >= static_cast<long double>(TrckVideo->SegEndPos()) *
                                             FDuration / std::max<int64_t>(1, FFrames)) {
        // Playback that reaches the end mark stops there; played from beyond it, it runs on.
        SetPlaying(false);
        TrckVideo->SetPosition(TrckVideo->SegEndPos());
        lblpos->setText(TimeText(TimeOf(TrckVideo->Position())));
        return;
    }
    // The thumb only moves forward from reports; a pts at or before its current time is ignored.
    if (pts > TimeOf(TrckVideo->Position())) {
        TrckVideo->SetPosition(UnitsOf(pts));
        lblpos->setText(TimeText(pts));
    }
}

void TClipfrm::PlayerState(TPlayState state) {
    switch (state) {
    // A pause discards any reports still to be skipped.
    case psPause: FSkip = 0; break;
    case psResume: FSkip = 2; break;
    case psStop: PanelVideo->update(); break;
    case psEnd:
        // At the source's end, playback stops and resets only when the start mark sits at the
        // source's start.
        if (TrckVideo->SegStartPos() == 0)
            btnStopClick();
        break;
    case psPlay:
    case psStep: break;
    }
}

// --- Transport ---------------------------------------------------------------------------------

void TClipfrm::SetPlaying(bool playing) {
    // FPlayToggle == 1 means playing. SetPlayToggle is called only when the wanted state differs.
    if (playing == (FPlayToggle == 1))
        return;
    SetPlayToggle(FPlayToggle, btnPlay, btnPause, FPlayer);
}

void TClipfrm::TurnTrackingOn() {
    // Tracking can turn on only when the source opened.
    FTracking = FOpened;
}

void TClipfrm::btnPlayClick() {
    TurnTrackingOn();
    SetPlaying(true);
}

void TClipfrm::btnPauseClick() {
    SetPlaying(false);
}

void TClipfrm::btnPlayClipClick() {
    TurnTrackingOn();
    TrckVideo->SetPosition(TrckVideo->SegStartPos());
    // Playback starts at the start mark, and the next 5 position reports are dropped.
    FPlayer.Seek(0, false, TimeOf(TrckVideo->SegStartPos()));
    FSkip = 5;
    SetPlaying(true);
}

void TClipfrm::btnStopClick() {
    // Does nothing when tracking is already off.
    if (!FTracking)
        return;
    FTracking = false;
    // The marks go back to the full range and the thumb to 0, in units as well as on the label.
    TrckVideo->SetSegStartPos(0);
    TrckVideo->SetSegEndPos(TrckVideo->Max());
    SetPlaying(false);
    FPlayer.Seek(0, false, 0);
    TrckVideo->SetPosition(0);
    lblpos->setText(QStringLiteral("00:00:00"));
    UpdatePlayEnabled();
}

void TClipfrm::UpdatePlayEnabled() {
    // Play is disabled while the thumb sits on the end mark.
    btnPlay->setEnabled(TrckVideo->Position() != TrckVideo->SegEndPos());
}

// --- Marks -------------------------------------------------------------------------------------

void TClipfrm::KeepMinimumLength(bool startChanged) {
    // With 25 units per second, start 100 and end 110 are too close. If the start moved, it
    // becomes 110 − 25 − 1 = 84; if the end moved, it becomes 100 + 25 + 1 = 126. Either way the
    // clip is longer than one second.
    if (TrckVideo->SegEndPos() - TrckVideo->SegStartPos() >= FUnitsPerSecond)
        return;
    if (startChanged)
        TrckVideo->SetSegStartPos(TrckVideo->SegEndPos() - FUnitsPerSecond - 1);
    else
        TrckVideo->SetSegEndPos(TrckVideo->SegStartPos() + FUnitsPerSecond + 1);
}

void TClipfrm::StoreMarkIntoSelection(bool start) {
    const int row = SelectedRow();
    // Without a selected row, the marks move but no clip changes.
    if (row < 0)
        return;
    TClipFile& clip = FClips[row];
    if (start)
        clip.StartTime = TimeOf(TrckVideo->SegStartPos());
    else
        clip.EndTime = TimeOf(TrckVideo->SegEndPos());
    RefreshRow(row);
    // Editor column 0 is the start and 1 is the end. FRefreshing keeps the text change from being
    // applied back as a typed time.
    if (ItemEdit->isVisible() && FEditColumn == (start ? 0 : 1)) {
        FRefreshing = true;
        ItemEdit->setText(TimeText(start ? clip.StartTime : clip.EndTime));
        FRefreshing = false;
    }
    FModified = true;
}

void TClipfrm::btnmarkinClick() {
    // Marked in beyond the end mark, the clip runs from here to the source's end until it is
    // marked out.
    if (TrckVideo->Position() > TrckVideo->SegEndPos()) {
        TrckVideo->SetSegEndPos(TrckVideo->Max());
        StoreMarkIntoSelection(false);
    }
    TrckVideo->SetSegStartPos(TrckVideo->Position());
    KeepMinimumLength(true);
    StoreMarkIntoSelection(true);
    UpdatePlayEnabled();
}

void TClipfrm::btnmarkoutClick() {
    // Marked out before the start mark, the clip runs from the source's start.
    if (TrckVideo->Position() < TrckVideo->SegStartPos()) {
        TrckVideo->SetSegStartPos(TrckVideo->Min());
        StoreMarkIntoSelection(true);
    }
    TrckVideo->SetSegEndPos(TrckVideo->Position());
    KeepMinimumLength(false);
    StoreMarkIntoSelection(false);
    UpdatePlayEnabled();
}

void TClipfrm::ConnectSeekBar() {
    // Pressing the thumb pauses playback and remembers whether it was playing, so the release can
    // resume it.
    TrckVideo->OnTickMouseDown = [this](TMrvTrackbar*) {
        TurnTrackingOn();
        FThumbPressed = true;
        FThumbMoved = false;
        FThumbPaused = Playing();
        SetPlaying(false);
    };
    TrckVideo->OnMouseMove = [this](TMrvTrackbar*, Qt::MouseButton, Qt::KeyboardModifiers, int,
                                    int) { FThumbMoved = FThumbPressed; };
    TrckVideo->OnTickChange = [this](TMrvTrackbar*) {
        if (FThumbPressed && FThumbMoved) {
            // Live scrubbing: the picture follows the thumb.
            const int64_t time = TimeOf(TrckVideo->Position());
            FPlayer.Seek(0, false, time);
            lblpos->setText(TimeText(time));
        } else if (FSeekPending) {
            FPlayer.Seek(0, false, TimeOf(TrckVideo->Position()));
            lblpos->setText(TimeText(TimeOf(TrckVideo->Position())));
            FSkip = 3;
            FSeekPending = false;
        }
        UpdatePlayEnabled();
    };
    TrckVideo->OnTickMouseUp = [this](TMrvTrackbar*) {
        // Resumes only if the press was what paused it.
        if (FThumbPaused)
            SetPlaying(true);
        if (FThumbMoved)
            FSkip = 3;
        FThumbPressed = FThumbMoved = FThumbPaused = false;
    };
    TrckVideo->OnMouseUp = [this](TMrvTrackbar* bar, Qt::MouseButton, Qt::KeyboardModifiers, int x,
                                  int y) {
        TurnTrackingOn();
        const bool endsMarkDrag = FStartPressed || FEndPressed;
        // A press on the thumb or on a mark does not count as a click, nor does a click outside
        // the track.
        FSeekPending = !endsMarkDrag && !FThumbPressed && bar->TrackRect().contains(x, y);
    };
    TrckVideo->OnSegStartMouseDown = [this](TMrvTrackbar*) {
        TurnTrackingOn();
        FStartPressed = true;
        // Remembered so the change handlers can resume playback if dragging the mark paused it.
        FWasPlayingBeforeMark = Playing();
    };
    TrckVideo->OnSegendMouseDown = [this](TMrvTrackbar*) {
        TurnTrackingOn();
        FEndPressed = true;
        FWasPlayingBeforeMark = Playing();
    };
    const auto markReleased = [this](TMrvTrackbar*) {
        // A pause caused by pushing the thumb lasts; the was-playing state is forgotten.
        FStartPressed = FEndPressed = false;
        FWasPlayingBeforeMark = false;
    };
    TrckVideo->OnSegStartMouseUp = markReleased;
    TrckVideo->OnSegEndMouseUp = markReleased;
    TrckVideo->OnStartChange = [this](TMrvTrackbar*) {
        KeepMinimumLength(true);
        StoreMarkIntoSelection(true);
        if (FStartPressed) {
            // A start mark dragged onto the thumb pauses playback and shows that frame. A mark
            // dragged elsewhere resumes playback if it was playing.
            if (TrckVideo->Position() == TrckVideo->SegStartPos()) {
                SetPlaying(false);
                FPlayer.Seek(0, false, TimeOf(TrckVideo->Position()));
            } else if (FWasPlayingBeforeMark && !Playing()) {
                SetPlaying(true);
            }
        }
        UpdatePlayEnabled();
    };
    TrckVideo->OnEndChange = [this](TMrvTrackbar*) {
        KeepMinimumLength(false);
        StoreMarkIntoSelection(false);
        if (FEndPressed) {
            // Like the start mark, but reaching the thumb only seeks and does not pause.
            if (TrckVideo->Position() == TrckVideo->SegEndPos())
                FPlayer.Seek(0, false, TimeOf(TrckVideo->Position()));
            else if (FWasPlayingBeforeMark && !Playing())
                SetPlaying(true);
        }
        UpdatePlayEnabled();
    };
}

// --- The clip list -----------------------------------------------------------------------------

TClipFile& TClipfrm::ClipOf(int row) {
    return FClips[row];
}

int TClipfrm::ClipCount() const {
    return static_cast<int>(FClips.size());
}

int TClipfrm::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = lvCutVideo->selectedItems();
    // Single selection, so the first selected item is the only one.
    return selected.isEmpty() ? -1 : lvCutVideo->indexOfTopLevelItem(selected.first());
}

QTreeWidgetItem* TClipfrm::AddRow(const TClipFile& clip) {
    // The clip and its tree row are appended together, keeping row i and FClips[i] in step.
    FClips.append(clip);
    auto* item = new QTreeWidgetItem(lvCutVideo);
    RefreshRow(static_cast<int>(FClips.size()) - 1);
    // A stored duration replaces the End − Start text that RefreshRow writes.
    if (clip.ClipDuration > 0)
        item->setText(3, TimeText(clip.ClipDuration)); // as it was stored
    return item;
}

void TClipfrm::RefreshRow(int row) {
    const TClipFile& clip = FClips[row];
    QTreeWidgetItem* item = lvCutVideo->topLevelItem(row);
    item->setText(0, clip.ClipName);
    item->setText(1, TimeText(clip.StartTime));
    item->setText(2, TimeText(clip.EndTime));
    // Recomputed from the times on every refresh, so editing or marking overrides any stored
    // duration shown.
    item->setText(3, TimeText(clip.EndTime - clip.StartTime));
}

void TClipfrm::btnaddClick() {
    HideEditor();
    // A new clip starts where the user is and runs to the source's end, at least a second.
    const int64_t end = TrckVideo->Max();
    // With Max 250, 25 units per second and the thumb at 240, min(240, 224) gives a start of 224
    // and 26 units of length. max(0, …) handles sources shorter than that.
    const int64_t start =
        std::max<int64_t>(0, std::min(TrckVideo->Position(), end - FUnitsPerSecond - 1));
    TClipFile clip;
    clip.ClipName = QStringLiteral("Part_%1").arg(FClipCounter);
    clip.StartTime = TimeOf(start);
    clip.EndTime = TimeOf(end);
    SetClipDefaults(clip, FOwner->Item);
    ++FClipCounter;
    QTreeWidgetItem* item = AddRow(clip);
    lvCutVideo->setCurrentItem(item);
    item->setSelected(true);
    lvCutVideo->scrollToItem(item);
    // The editor opens on the start time of the new row.
    EditRow(lvCutVideo->indexOfTopLevelItem(item), 0);
    ShowSelectedClip();
    FModified = true;
}

void TClipfrm::btndeleteClick() {
    const int row = SelectedRow();
    if (row < 0)
        return;
    HideEditor();
    // takeTopLevelItem only detaches the row; delete frees it. FClips loses the same index.
    delete lvCutVideo->takeTopLevelItem(row);
    FClips.removeAt(row);
    // Numbering starts again at Part_0 only when the list becomes empty.
    if (FClips.isEmpty())
        FClipCounter = 0;
    FModified = true;
}

void TClipfrm::EditRow(int row, int column) {
    QTreeWidgetItem* item = lvCutVideo->topLevelItem(row);
    if (item == nullptr)
        return;
    FEditColumn = column;
    const QRect cell = lvCutVideo->visualItemRect(item);
    // Editor column 0 covers header section 1 (Start Time) and column 1 covers section 2 (End
    // Time).
    const int left = lvCutVideo->header()->sectionPosition(1 + column);
    const int width = lvCutVideo->columnWidth(1 + column);
    // FRefreshing keeps the setText below from counting as typing.
    FRefreshing = true;
    ItemEdit->setGeometry(left + 3, cell.top() + 2, width - 6, cell.height() + 3);
    ItemEdit->setText(item->text(1 + column));
    ItemEdit->setModified(false);
    FRefreshing = false;
    ItemEdit->show();
    ItemEdit->raise();
    ItemEdit->setFocus();
    ItemEdit->selectAll(); // typing at once enters a fresh time
}

void TClipfrm::HideEditor() {
    ItemEdit->hide();
}

void TClipfrm::ShowSelectedClip() {
    const int row = SelectedRow();
    if (row < 0)
        return;
    const TClipFile& clip = FClips[row];
    const int64_t start = UnitsOf(clip.StartTime);
    const int64_t end = UnitsOf(clip.EndTime);
    // In the order in which neither assignment is clamped by the other.
    if (end < TrckVideo->SegStartPos()) {
        TrckVideo->SetSegStartPos(start);
        TrckVideo->SetSegEndPos(end);
    } else {
        TrckVideo->SetSegEndPos(end);
        TrckVideo->SetSegStartPos(start);
    }
    const int64_t now = TimeOf(TrckVideo->Position());
    // A thumb outside the clip pauses and jumps to the clip's start, and the next 4 reports are
    // dropped.
    if (now < clip.StartTime || now > clip.EndTime) {
        SetPlaying(false);
        TrckVideo->SetPosition(start);
        FPlayer.Seek(0, false, clip.StartTime);
        FSkip = 4;
    }
    UpdatePlayEnabled();
}

void TClipfrm::EditorTextEdited(const QString&) {
    ApplyTypedTime(false);
}

void TClipfrm::ApplyTypedTime(bool finished) {
    const int row = SelectedRow();
    // Skipped while the code itself sets the editor's text, with no row selected, or with the
    // editor hidden.
    if (FRefreshing || row < 0 || !ItemEdit->isVisible())
        return;
    TClipFile& clip = FClips[row];
    int64_t typed = 0;
    const QString text = ItemEdit->displayText();
    // Half-typed text is ignored silently; only a finished entry reports the error.
    if (!ParseClipTime(text, &typed)) {
        if (finished)
            Prompts().Error(this, QStringLiteral("\"%1\" is not a time (hh:mm:ss).").arg(text));
        return;
    }
    int64_t time = typed;
    if (FEditColumn == 1) {
        // The end is kept within the source and at least one second after the start. With 25 units
        // per second and the start at 100 units of 250 over 10 s, a typed end of 00:00:04 (100
        // units) becomes TimeOf(125) = 5 000 000 µs.
        time = std::min(time, FDuration);
        const int64_t start = UnitsOf(clip.StartTime);
        if (UnitsOf(time) - start < FUnitsPerSecond)
            time = TimeOf(start + FUnitsPerSecond);
    } else {
        const int64_t end = UnitsOf(clip.EndTime);
        // The start is kept at least one second before the end.
        if (end - UnitsOf(time) < FUnitsPerSecond)
            time = TimeOf(end - FUnitsPerSecond);
        time = std::max<int64_t>(0, time); // never before the source's start
    }
    if (time != typed && !finished)
        return; // not yet: the user may still be typing it
    int64_t& stored = FEditColumn == 1 ? clip.EndTime : clip.StartTime;
    // The list, the editor's modified flag and FModified change only when the stored time actually
    // changes.
    if (time != stored) {
        stored = time;
        RefreshRow(row);
        ItemEdit->setModified(true);
        FModified = true;
    }
    // The editor then shows the clamped time instead of what was typed.
    if (time != typed) {
        FRefreshing = true;
        ItemEdit->setText(TimeText(time));
        FRefreshing = false;
    }
}

bool TClipfrm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lvCutVideo->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            QTreeWidgetItem* item = lvCutVideo->itemAt(at);
            if (item == nullptr) {
                HideEditor();
            } else {
                lvCutVideo->setCurrentItem(item);
                item->setSelected(true);
                // 280 px: a press past the Title and Start Time columns, measured with the
                // header's scroll offset, edits the end time; anything before it, the title
                // included, edits the start.
                const int firstTwo = kColumnWidths[0] + kColumnWidths[1];
                EditRow(lvCutVideo->indexOfTopLevelItem(item),
                        at.x() + lvCutVideo->header()->offset() > firstTwo ? 1 : 0);
                ShowSelectedClip();
                // The press is consumed, since the row is already selected here.
                return true;
            }
        } else if (event->type() == QEvent::Wheel) {
            // Scrolling by wheel would leave the editor over the wrong cell.
            HideEditor();
        }
    }
    return TSkinnedDialog::eventFilter(watched, event);
}

// --- Closing -----------------------------------------------------------------------------------

void TClipfrm::btnOKClick() {
    ApplyTypedTime(true); // a time still in the editor counts
    // ClipList is rebuilt from the rows, with each duration recomputed and the name taken from the
    // row's Title text.
    ClipList().clear();
    for (int row = 0; row < ClipCount(); ++row) {
        TClipFile& clip = FClips[row];
        clip.ClipDuration = clip.EndTime - clip.StartTime;
        clip.ClipName = lvCutVideo->topLevelItem(row)->text(0);
        ActivityLog().WriteInfo(
            QString::asprintf("AddVideoClip:  StartTime = %.5f, EndTime = %.5f, TimeLength = %.5f ",
                              clip.StartTime / 1e6, clip.EndTime / 1e6, clip.ClipDuration / 1e6));
        ClipList().append(clip);
    }
    FList.SetFocused(FOwner);
    // With clips, the list is committed to the output path. With none, DeleteChildrenFrom is
    // called from the owner's first child row, if there is one.
    if (!ClipList().isEmpty())
        FList.CommitClipList(AppSettings().OutputPath);
    else if (!FOwner->Children.empty())
        FList.DeleteChildrenFrom(FOwner->Children.front().get(), true);
    // Set before accept so that reject and the destructor do not ask again or close the player
    // twice.
    FClosing = true;
    ClosePlayer();
    accept();
}

void TClipfrm::btnCancelClick() {
    reject();
}

void TClipfrm::reject() {
    // Once closing has begun, rejecting only ends the dialog.
    if (FClosing) {
        TSkinnedDialog::reject();
        return;
    }
    // A time still in the editor counts toward FModified before the question.
    ApplyTypedTime(true);
    if (FModified) {
        Prompts().Beep();
        switch (Prompts().AskYesNoCancel(this, QStringLiteral("Do you want to save changes?"))) {
        // Yes saves through OK, and Cancel keeps the dialog open.
        case TAnswer::Yes: btnOKClick(); return;
        case TAnswer::Cancel: return;
        case TAnswer::No: break;
        }
    }
    CloseWithoutSaving();
}

void TClipfrm::CloseWithoutSaving() {
    FClosing = true;
    ClosePlayer();
    TSkinnedDialog::reject();
}

void TClipfrm::ClosePlayer() {
    SetPlaying(false);
    FPlayer.Close(false);
    // The display is cleared so no frame of this source stays on it.
    PanelVideo->ClearPicture();
}

void TClipfrm::done(int result) {
    // Logged however the dialog ends, since both accept and reject end in done.
    ActivityLog().WriteInfo(QStringLiteral("Leave TClipfrm"));
    TSkinnedDialog::done(result);
}
