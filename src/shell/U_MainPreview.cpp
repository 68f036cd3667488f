// The main window's preview panel: playing the selected row's range with the seek bar, its
// time labels and buttons, and snapshots of the picture on screen. Everything here runs on the
// GUI thread; the player delivers its events there.

#include "shell/U_Main.h"

#include "controls/MrvTrackbar.h"
#include "core/AppSettings.h"
#include "core/MrvLog.h"
#include "core/PromptService.h"
#include "core/Snapshot.h"
#include "core/U_Treelist.h"
#include "core/U_TreelistFormat.h"
#include "engine/widgets/TPlayerDisplay.h"
#include "shell/PlayerControls.h"

#include <QFileInfo>
#include <QLabel>
#include <QTimer>
#include <QToolButton>

namespace {

// Integer division drops the fraction before formatting, so 2,999,999 microseconds show as 2
// seconds.
QString ElapsedText(int64_t microseconds) {
    return FormatSeconds(microseconds / 1000000);
}

} // namespace

// --- Control states ----------------------------------------------------------------------------

void TMainfrm::SetPreviewIdle(bool ready) {
    // Only Play can stay enabled, and only when `ready` is true. PlayToggle 0 goes with Play shown
    // and Pause hidden; PausePreview treats 1 as playing. The labels are reset here because
    // PlayerPosition stops updating them once IsPlaying is false.
    btnPlay->setEnabled(ready);
    btnPlay->show();
    btnPause->hide();
    PlayToggle = 0;
    btnStop->setEnabled(false);
    btnSnapshot->setEnabled(false);
    TrckVideo->setEnabled(false);
    TrckVideo->SetShowTick(false);
    lblpos->setText(QStringLiteral("00:00:00"));
    lbllen->setText(QStringLiteral(" / 00:00:00"));
}

// Button visibility and PlayToggle are left alone here, because btnPlayClick hands them to
// SetPlayToggle right after.
void TMainfrm::SetPreviewPlaying() {
    btnPlay->setEnabled(true);
    btnStop->setEnabled(true);
    btnSnapshot->setEnabled(true);
    TrckVideo->setEnabled(true);
    TrckVideo->SetShowTick(true);
}

void TMainfrm::SetPreviewTitle(const QString& text) {
    PreviewTitle = text;
    // When the title is cut to fit the label, it is left-aligned so its start stays visible. The
    // tooltip keeps the whole text, and btnSnapshotClick reads the file name from that tooltip
    // rather than from the shortened label.
    const QString fitted = FitLabelText(lblFileName->fontMetrics(), lblFileName->width(), text);
    lblFileName->setText(fitted);
    lblFileName->setAlignment((fitted == text ? Qt::AlignHCenter : Qt::AlignLeft) |
                              Qt::AlignVCenter);
    lblFileName->setToolTip(text);
}

// --- Playing -----------------------------------------------------------------------------------

void TMainfrm::btnPlayClick() {
    // A new playback opens only while nothing plays and the list has a focused item. Any other
    // click just flips play and pause on the player that is already open.
    if (!IsPlaying && FList.Focused() != nullptr) {
        const TJobRow* row = FList.GetSelectedItem();
        if (row == nullptr)
            return;
        const TFileOption& item = row->Item;
        // A negative start such as -1 is clamped to 0, the start of the file.
        const int64_t start = item.InputOptions.StartTime < 0 ? 0 : item.InputOptions.StartTime;
        ChooseItemTracks(FFPlayer, item);
        // IsPlaying takes PreviewOpen's result. On failure the method returns before
        // SetPlayToggle, so the controls stay as SetPreviewIdle left them.
        IsPlaying = PreviewOpen(item.InputOptions.FileName, FFPlayer, Perview, TrckVideo,
                                item.Duration, start, this);
        if (!IsPlaying)
            return;
        SetPreviewPlaying();
        // This clears any count left from an earlier playback, so the new playback's first
        // position reports move the bar.
        SkipPositions = 0;
    }
    SetPlayToggle(PlayToggle, btnPlay, btnPause, FFPlayer);
}

void TMainfrm::btnPauseClick() {
    SetPlayToggle(PlayToggle, btnPlay, btnPause, FFPlayer);
}

// The check matters: btnPauseClick only toggles, so calling it while paused (PlayToggle 0) would
// start playback instead.
void TMainfrm::PausePreview() {
    if (PlayToggle == 1)
        btnPauseClick();
}

// The stop timer is halted even when nothing is playing. Once the player is closed, Play is
// enabled only if CanPlay allows it.
void TMainfrm::StopPreview() {
    if (TmrStop != nullptr)
        TmrStop->stop();
    if (!IsPlaying)
        return;
    FFPlayer.Close(false);
    IsPlaying = false;
    SetPreviewIdle(CanPlay);
}

// Player events are routed to the members below. The video hook is switched off, so frames are not
// handed to a hook.
void TMainfrm::AttachPlayerHandlers() {
    FFPlayer.OnFileOpen = [this](QObject*, int64_t, int, int, int& screenWidth, int& screenHeight) {
        PlayerFileOpen(screenWidth, screenHeight);
    };
    FFPlayer.OnPosition = [this](QObject*, int64_t pts) { PlayerPosition(pts); };
    FFPlayer.OnState = [this](QObject*, TPlayState state) { PlayerState(state); };
    FFPlayer.OnVideoHook = nullptr;
    FFPlayer.VideoHook = false;
}

// Clears the same callbacks AttachPlayerHandlers sets, so player events after this reach nothing
// in the window.
void TMainfrm::DetachPlayerHandlers() {
    FFPlayer.OnFileOpen = nullptr;
    FFPlayer.OnPosition = nullptr;
    FFPlayer.OnState = nullptr;
    FFPlayer.OnVideoHook = nullptr;
    FFPlayer.VideoHook = false;
}

// The display size goes back to the player through the reference parameters. Playback then seeks
// to the bar's Min, the start of the range, and resumes. The length label shows Max − Min: with
// Min 5,000,000 and Max 65,000,000 that is 60 seconds.
void TMainfrm::PlayerFileOpen(int& screenWidth, int& screenHeight) {
    // The player scales into the display's pixels (physical ones on a dense screen).
    const QSize display = Perview->DisplaySize();
    screenWidth = display.width();
    screenHeight = display.height();
    FFPlayer.Seek(0, false, TrckVideo->Min());
    FFPlayer.Resume();
    TrckVideo->SetPosition(TrckVideo->Min());
    lbllen->setText(QStringLiteral(" / ") + ElapsedText(TrckVideo->Max() - TrckVideo->Min()));
}

// The checks run in order: a thumb drag ignores every report, then SkipPositions swallows the
// stale reports that follow a resume (2) or a seek (3), and only then is IsPlaying checked.
void TMainfrm::PlayerPosition(int64_t pts) {
    if (ThumbDragging)
        return;
    if (SkipPositions > 0) {
        --SkipPositions;
        return;
    }
    if (!IsPlaying)
        return;
    // A report before Max can only move the bar forward. A report at or past Max pins the bar at
    // Max and stops the preview; this is how the end of the row's range is enforced.
    if (pts < TrckVideo->Max()) {
        // The bar never moves backwards on its own.
        if (pts > TrckVideo->Position()) {
            TrckVideo->SetPosition(pts);
            lblpos->setText(ElapsedText(TrckVideo->Position() - TrckVideo->Min()));
        }
        return;
    }
    TrckVideo->SetPosition(TrckVideo->Max());
    lblpos->setText(ElapsedText(TrckVideo->Position() - TrckVideo->Min()));
    StopPreview(); // the end of the range
}

void TMainfrm::PlayerState(TPlayState state) {
    switch (state) {
    case psPause: SkipPositions = 0; break;
    // The two reports after a resume may still carry positions from before the pause, so they are
    // skipped. A pause clears the count.
    case psResume: SkipPositions = 2; break;
    case psStop:
        Perview->update(); // the backdrop shows again
        break;
    case psEnd: StopPreview(); break;
    case psPlay:
    case psStep: break;
    }
}

// --- Seeking with the bar ----------------------------------------------------------------------

void TMainfrm::ConnectSeekBar() {
    // Two gestures share these handlers. A click on the track sets TrackClicked in OnMouseUp, and
    // the next tick change seeks once. A thumb drag pauses on press, remembering
    // WasPlayingBeforeDrag; it seeks on each tick change after movement and calls PauseForDrag
    // with 1 on release.
    TrckVideo->OnTickMouseDown = [this](TMrvTrackbar*) {
        ThumbDragging = true;
        PauseForDrag(0, WasPlayingBeforeDrag, PlayToggle, btnPlay, FFPlayer, btnPause);
    };
    TrckVideo->OnMouseMove = [this](TMrvTrackbar*, Qt::MouseButton, Qt::KeyboardModifiers, int,
                                    int) { MovedWhileDragging = ThumbDragging; };
    TrckVideo->OnMouseUp = [this](TMrvTrackbar* bar, Qt::MouseButton, Qt::KeyboardModifiers, int x,
                                  int y) { TrackClicked = bar->TrackRect().contains(x, y); };
    TrckVideo->OnTickChange = [this](TMrvTrackbar*) {
        if (TrackClicked && !ThumbDragging) {
            SeekToBar();
            SkipPositions = 3;
            TrackClicked = false;
        } else if (ThumbDragging && MovedWhileDragging) {
            SeekToBar(); // the picture follows the thumb
        }
    };
    TrckVideo->OnTickMouseUp = [this](TMrvTrackbar*) {
        TrackClicked = false;
        if (ThumbDragging) {
            PauseForDrag(1, WasPlayingBeforeDrag, PlayToggle, btnPlay, FFPlayer, btnPause);
            // Only a drag that moved has sought, so only then are three stale reports skipped. A
            // press and release without movement seeks nothing.
            if (MovedWhileDragging)
                SkipPositions = 3;
        }
        ThumbDragging = false;
        MovedWhileDragging = false;
    };
}

void TMainfrm::SeekToBar() {
    // The label is set here because PlayerPosition ignores every report while the thumb is
    // dragged.
    lblpos->setText(ElapsedText(TrckVideo->Position() - TrckVideo->Min()));
    FFPlayer.Seek(0, false, TrckVideo->Position());
}

// --- Snapshots ---------------------------------------------------------------------------------

void TMainfrm::btnSnapshotClick() {
    // A width of 0 means there is no picture yet, so nothing is saved. The base name comes from
    // the full title in the tooltip: "/clips/holiday.mp4" gives "holiday", appended to the
    // snapshot folder.
    const QImage picture = FFPlayer.CurrentPicture().copy();
    if (picture.width() == 0)
        return;
    const QString base =
        AppSettings().SnapshotPath + QFileInfo(lblFileName->toolTip()).completeBaseName();
    QString error;
    const QString saved = SaveSnapshot(picture, base, AppSettings().SnapshotExt, &error);
    // SaveSnapshot returns an empty path on failure and fills `error` with the reason.
    if (saved.isEmpty()) {
        Prompts().Error(this, error); // playback goes on
        return;
    }
    // Where it went: the panel names the file (its folder opens from the name) and the log
    // keeps the whole path.
    ActivityLog().WriteInfo(QStringLiteral("Snapshot saved: ") + saved);
    const QString name = QFileInfo(saved).fileName();
    // Light on the dark panel, as the program's other links.
    lblSnapshot->setText(QStringLiteral("Saved <a style=\"color: #5fb4ff\" href=\"folder\">%1</a>")
                             .arg(name.toHtmlEscaped()));
    lblSnapshot->setToolTip(saved);
}

void TMainfrm::btnOpenClick() {
    Prompts().OpenFolder(AppSettings().SnapshotPath);
}
