#pragma once

// The file properties window: a job item's name, length and picture size, what its file's video
// and (chosen) audio streams are, and its sound and subtitle tracks when it has a choice of
// them, read again with the given (probing) decoder. It changes nothing.
// GUI thread only.

#include "shell/SkinnedDialog.h"

class QLabel;
class QPushButton;
class TCustomDecoder;
struct TFileOption;

class TFilePropertiesFrm : public TSkinnedDialog {
    Q_OBJECT

public:
    static constexpr int kWidth = 432;

    TFilePropertiesFrm(const TFileOption& item, TCustomDecoder& decoder, QWidget* parent = nullptr);

    // Value labels, named as in the design; each starts as "unknown".
    QLabel* lblFileName = nullptr;
    QLabel* lblTimeLength = nullptr;
    QLabel* lblVideoCodec = nullptr;
    QLabel* lblResolution = nullptr;
    QLabel* lblVideoBitRate = nullptr;
    QLabel* lblFrameRate = nullptr;
    QLabel* lblAudioCodec = nullptr;
    QLabel* lblSampleRate = nullptr;
    QLabel* lblChannel = nullptr;
    QLabel* lblAudioBitRate = nullptr;
    QLabel* lblTracks = nullptr; // one line per track, in the group "Tracks" (hidden without)
    QPushButton* btnOK = nullptr;

protected:
    void FirstShow() override;

private:
    void BuildControls();
    void ShowStreams();
    void ShowTracks();

    const TFileOption& FItem;
    TCustomDecoder& FDecoder;
};
