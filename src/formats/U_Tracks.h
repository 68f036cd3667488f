#pragma once

// The tracks window: which sound track of a job item's source converts (or all of them), and
// what becomes of its subtitles — none, one track burnt into the picture, all kept as subtitle
// tracks, or a subtitle file burnt in. OK refuses a choice the item's output cannot take, with
// the reason, and applies nothing then; Cancel and the close box apply nothing. GUI thread only.

#include "shell/SkinnedDialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TJobList;
class TPictureButton;
struct TJobRow;
struct TTrackChoice;

class TTracksfrm : public TSkinnedDialog {
    Q_OBJECT

public:
    TTracksfrm(TJobList& list, TJobRow& row, QWidget* parent = nullptr);

    QComboBox* cbbAudioTrack = nullptr; // data: the track's stream index
    QCheckBox* chkAllAudio = nullptr;
    QRadioButton* rbNoSubtitles = nullptr;
    QRadioButton* rbBurnTrack = nullptr;
    QComboBox* cbbSubtitleTrack = nullptr; // data: the track's stream index
    QRadioButton* rbKeepSubtitles = nullptr;
    QRadioButton* rbBurnFile = nullptr;
    QLineEdit* edtSubtitleFile = nullptr;
    QPushButton* btnSubtitleFile = nullptr;
    TPictureButton* btnOK = nullptr;
    TPictureButton* btnCancel = nullptr;

    void btnOKClick();

protected:
    void FirstShow() override;

private:
    void BuildControls();
    void ShowChoice(const TTrackChoice& choice);
    TTrackChoice ReadChoice() const;
    void EnableControls();
    void ChooseSubtitleFile();

    TJobList& FList;
    TJobRow& FRow;
    int FShownSound = 0; // the sound list's entry as the window opened
};
