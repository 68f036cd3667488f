/*
 * Builds and fills a read-only properties dialog for one job item. The constructor lays out value
 * labels that read "unknown" until FirstShow fills them. Name, length and frame size come from the
 * item itself. ShowStreams then opens the item's file with the decoder, reads the main video
 * stream and the item's chosen audio stream (or the main one), lists the tracks when there is a
 * choice, and closes the file again. The dialog keeps references to the item and the decoder, so
 * both must outlive it.
 */
#include "shell/U_FileProperties.h"

#include "core/U_Treelist.h"
#include "core/U_TreelistFormat.h"
#include "engine/probe/FFDecode.h"
#include "engine/probe/MediaTracks.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Each value label starts as "unknown" and can be selected with the mouse, so its text can be
// copied.
QLabel* MakeValue(QWidget* parent, const char* name) {
    auto* label = new QLabel(QStringLiteral("unknown"), parent);
    label->setObjectName(QLatin1String(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// One row of a value group: its caption, the label's object name, and where to store the pointer
// to the label it creates.
struct TValueRow {
    const char* Caption;
    const char* Name;
    QLabel** Value;
};

// A group of captioned value labels, each "unknown" at first.
QGroupBox* MakeValueGroup(QWidget* parent, const QString& title,
                          std::initializer_list<TValueRow> rows) {
    auto* group = new QGroupBox(title, parent);
    auto* form = new QFormLayout(group);
    for (const TValueRow& row : rows) {
        *row.Value = MakeValue(group, row.Name);
        form->addRow(QLatin1String(row.Caption), *row.Value);
    }
    return group;
}

// kbit/s of a bit rate the file states; nothing when it states none.
QString BitRateText(int32_t bitsPerSecond) {
    // Whole kbit/s by integer division: 128000 gives "128 kbps", while 999 gives "0 kbps".
    return bitsPerSecond > 0 ? QString::asprintf("%d kbps", bitsPerSecond / 1000) : QString();
}

} // namespace

TFilePropertiesFrm::TFilePropertiesFrm(const TFileOption& item, TCustomDecoder& decoder,
                                       QWidget* parent)
    : TSkinnedDialog(parent, QStringLiteral("File Properties"), FrameSet | CaptionButtonSet),
      FItem(item), FDecoder(decoder) {
    setObjectName(QStringLiteral("FilePropertiesFrm"));
    setWindowTitle(QStringLiteral("File Properties"));
    BuildControls();
    // As tall as its rows need (fonts differ between desktops), never with an empty band.
    resize(kWidth, sizeHint().height());
}

void TFilePropertiesFrm::BuildControls() {
    auto* column = new QVBoxLayout(Content());
    column->setContentsMargins(16, 8, 16, 10);
    column->setSpacing(6);
    auto* file = new QFormLayout;
    // File name and length sit in a plain form above the two stream groups.
    lblFileName = MakeValue(Content(), "lblFileName");
    lblTimeLength = MakeValue(Content(), "lblTimeLength");
    file->addRow(QStringLiteral("File Name:"), lblFileName);
    file->addRow(QStringLiteral("Time Length:"), lblTimeLength);
    column->addLayout(file);

    auto* groups = new QHBoxLayout;
    groups->addWidget(MakeValueGroup(Content(), QStringLiteral("Video"),
                                     {{"Codec:", "lblVideoCodec", &lblVideoCodec},
                                      {"Resolution:", "lblResolution", &lblResolution},
                                      {"Bit Rate:", "lblVideoBitRate", &lblVideoBitRate},
                                      {"Frame Rate:", "lblFrameRate", &lblFrameRate}}),
                      1);
    groups->addWidget(MakeValueGroup(Content(), QStringLiteral("Audio"),
                                     {{"Codec:", "lblAudioCodec", &lblAudioCodec},
                                      {"Sample Rate:", "lblSampleRate", &lblSampleRate},
                                      {"Channel:", "lblChannel", &lblChannel},
                                      {"Bit Rate:", "lblAudioBitRate", &lblAudioBitRate}}),
                      1);
    column->addLayout(groups);
    auto* tracks = new QGroupBox(QStringLiteral("Tracks"), Content());
    tracks->setObjectName(QStringLiteral("grpTracks"));
    auto* trackLines = new QVBoxLayout(tracks);
    lblTracks = MakeValue(tracks, "lblTracks");
    lblTracks->setWordWrap(true);
    trackLines->addWidget(lblTracks);
    // Stays hidden unless ShowTracks finds a choice of tracks, and then shows it.
    tracks->hide();
    column->addWidget(tracks);
    column->addSpacing(4);

    auto* bottom = new QHBoxLayout;
    btnOK = new QPushButton(QStringLiteral("OK"), Content());
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    bottom->addStretch(1);
    bottom->addWidget(btnOK);
    column->addLayout(bottom);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
}

void TFilePropertiesFrm::FirstShow() {
    const QString name = ItemName(FItem);
    // The layout is activated first so the label has its final width before the name is fitted to
    // it.
    Content()->layout()->activate();
    lblFileName->setText(FitLabelText(lblFileName->fontMetrics(), lblFileName->width(), name));
    lblFileName->setToolTip(name);
    // Integer division by 1,000,000 drops the fraction: a Duration of 90,500,000 becomes 90.
    lblTimeLength->setText(FormatSeconds(FItem.Duration / 1000000));
    lblResolution->setText(FItem.SourceFrameSize);
    ShowStreams();
    btnOK->setFocus();
}

void TFilePropertiesFrm::ShowStreams() {
    if (!FDecoder.LoadFile(FItem.InputOptions.FileName))
        return; // the stream values stay "unknown"
    // The picture and the sound a conversion takes (not a cover, not another programme's).
    TVideoStreamInfo video;
    // Needs both a main stream index of at least zero and stream info that was read successfully.
    if (FDecoder.MainVideoStreamIndex() >= 0 &&
        FDecoder.GetVideoStreamInfo(FDecoder.MainVideoStreamIndex(), video)) {
        lblVideoCodec->setText(video.Codec);
        // The frame rate is a fraction, so 30000/1001 shows "29.97 fps". A zero in either part
        // leaves "unknown".
        if (video.FrameRateNum > 0 && video.FrameRateDen > 0)
            lblFrameRate->setText(
                QString::asprintf("%.2f fps", double(video.FrameRateNum) / video.FrameRateDen));
        if (const QString rate = BitRateText(video.BitRate); !rate.isEmpty())
            lblVideoBitRate->setText(rate);
    }
    // The sound track the item converts.
    const int sound =
        FItem.Tracks.AudioStream >= 0 ? FItem.Tracks.AudioStream : FDecoder.MainAudioStreamIndex();
    TAudioStreamInfo audio;
    // An index the item chose is used even when the file's main audio stream is a different one.
    if (sound >= 0 && FDecoder.GetAudioStreamInfo(sound, audio)) {
        lblAudioCodec->setText(audio.Codec);
        if (const QString rate = BitRateText(audio.BitRate); !rate.isEmpty())
            lblAudioBitRate->setText(rate);
        if (audio.SampleRate > 0)
            lblSampleRate->setText(QString::asprintf("%d Hz", audio.SampleRate));
        // Any count above one reads "Stereo".
        if (audio.Channels > 0)
            lblChannel->setText(audio.Channels == 1 ? QStringLiteral("Mono")
                                                    : QStringLiteral("Stereo"));
    }
    // Tracks are listed while the file is still open, because ShowTracks reads the decoder's
    // format context. CloseFile comes after.
    ShowTracks();
    FDecoder.CloseFile();
}

void TFilePropertiesFrm::ShowTracks() {
    const QList<TMediaTrack> tracks = ListTracks(FDecoder.FormatContext());
    const qsizetype sounds = TracksOfKind(tracks, TTrackKind::Audio).size();
    // Goes on when there are two or more sound tracks, or any track that is not sound, such as one
    // sound track plus one subtitle track.
    if (sounds < 2 && sounds == tracks.size())
        return; // one sound track or none: nothing to choose among
    QStringList lines;
    // Every track that is not a sound track is labelled as subtitles.
    for (const TMediaTrack& track : tracks)
        lines << (track.Kind == TTrackKind::Audio ? QStringLiteral("Sound ")
                                                  : QStringLiteral("Subtitles ")) +
                     TrackLabel(track);
    lblTracks->setText(lines.join(QLatin1Char('\n')));
    lblTracks->parentWidget()->show();
    // Resized again because the group that was just shown adds height.
    resize(kWidth, sizeHint().height());
}
