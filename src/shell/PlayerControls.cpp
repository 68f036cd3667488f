/*
 * Shared helpers for the player windows. Opening goes through OpenLogged, which on failure logs
 * and shows the player's error, and on success logs the file name with a media summary. The
 * play/pause state is an int owned by the caller; SetPlayToggle flips it together with the buttons
 * and the player, and PauseForDrag calls it at a drag's start and end so all three stay in step.
 */
#include "shell/PlayerControls.h"

#include "controls/MrvTrackbar.h"
#include "core/MediaSummary.h"
#include "core/MrvLog.h"
#include "core/PromptService.h"
#include "core/U_Treelist.h"
#include "engine/player/FFPlay.h"
#include "engine/widgets/TPlayerDisplay.h"

#include <QToolButton>
#include <QWidget>

namespace {

bool OpenLogged(const QString& fileName, TCustomPlayer& player, TPlayerDisplay* display,
                bool paused, QWidget* parent) {
    // The same LastError text is logged and shown in an error box over the caller's window.
    if (!player.Open(fileName, display, paused)) {
        ActivityLog().WriteError(player.LastError());
        Prompts().Error(parent, player.LastError());
        return false;
    }
    // Written after Open, so FileName and Decoder describe the file that was opened.
    ActivityLog().WriteInfo(QStringLiteral("Success to Load File ") + player.FileName() +
                            QStringLiteral("\r\n") + MediaSummary(player.Decoder()));
    return true;
}

} // namespace

void ChooseItemTracks(TCustomPlayer& player, const TFileOption& item) {
    const TTrackChoice& choice = item.Tracks;
    player.AudioStream = choice.AudioStream;
    switch (choice.Subtitles) {
    // Burn plays the chosen stream; Keep lets the player pick through kBestSubtitles.
    case TSubtitleUse::Burn: player.SubtitleStream = choice.SubtitleStream; break;
    case TSubtitleUse::Keep: player.SubtitleStream = TCustomPlayer::kBestSubtitles; break;
    case TSubtitleUse::None:
    // A burnt subtitle file is not a stream of the source, so the player shows no subtitles for
    // it.
    case TSubtitleUse::BurnFile: player.SubtitleStream = TCustomPlayer::kNoSubtitles; break;
    }
}

bool PreviewOpen(const QString& fileName, TCustomPlayer& player, TPlayerDisplay* display,
                 TMrvTrackbar* seekBar, int64_t length, int64_t start, QWidget* parent) {
    // The bounds are set before opening, so they hold even when the open fails.
    seekBar->SetMin(start);
    seekBar->SetMax(start + length);
    const bool opened = OpenLogged(fileName, player, display, true, parent);
    ActivityLog().WriteInfo(
        QString::asprintf("StartTime: %.5f s TimeLength: %.5f s", start / 1e6, length / 1e6));
    return opened;
}

bool PlayerOpen(const QString& fileName, TCustomPlayer& player, TPlayerDisplay* display,
                QWidget* parent) {
    return OpenLogged(fileName, player, display, false, parent);
}

void SetPlayToggle(int& toggle, QWidget* playButton, QWidget* pauseButton, TCustomPlayer& player) {
    if (toggle == 0) {
        toggle = 1;
        playButton->hide();
        pauseButton->show();
        player.Resume();
    } else {
        toggle = 0;
        playButton->show();
        pauseButton->hide();
        player.Pause();
    }
}

void PauseForDrag(int phase, bool& wasPlaying, int& toggle, QWidget* playButton,
                  TCustomPlayer& player, QWidget* pauseButton) {
    if (phase == 0) {
        // Only a playing player (toggle 1) is paused; with wasPlaying false, the drag's end does
        // nothing.
        wasPlaying = toggle == 1;
        if (wasPlaying)
            SetPlayToggle(toggle, playButton, pauseButton, player);
    } else if (wasPlaying) {
        SetPlayToggle(toggle, playButton, pauseButton, player);
        // Cleared so a second phase-1 call does not toggle again.
        wasPlaying = false;
    }
}

QToolButton* MakeTransportButton(QWidget* parent, const char* name, TMainIcon icon,
                                 const QString& hint) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    // The icon is drawn at 20 pixels and shown at that same size.
    button->setIcon(MainIcon(icon, 20));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(hint);
    button->setAutoRaise(true);
    button->setFixedSize(34, 30);
    return button;
}
