/*
 * Builds the tracks window from the item's source tracks. It offers a sound-track list with a
 * keep-all box and four exclusive subtitle uses: none, burn a track in, keep the tracks, or burn a
 * file in. The constructor shows the item's current choice. OK reads the controls back into a copy
 * of the item and asks TrackRefusal about it. Only when nothing is refused does it store the
 * choice and tell the job list. Controls that do not fit the checked subtitle use are disabled as
 * the radio buttons toggle.
 */
#include "formats/U_Tracks.h"

#include "core/FormatRules.h"
#include "core/MrvLog.h"
#include "core/PromptService.h"
#include "core/U_TreelistModel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Each entry carries its stream index as item data, which ShowChoice and ReadChoice use to map
// streams to positions; a list without tracks is disabled.
QComboBox* MakeTrackList(QWidget* parent, const char* name, const QList<TMediaTrack>& tracks) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QLatin1String(name));
    list->setFocusPolicy(Qt::StrongFocus);
    for (const TMediaTrack& track : tracks)
        list->addItem(TrackLabel(track), track.StreamIndex);
    list->setEnabled(!tracks.isEmpty());
    return list;
}

// StrongFocus, so the buttons take the focus both by Tab and by click.
template <typename Button>
Button* MakeButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new Button(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setFocusPolicy(Qt::StrongFocus);
    return button;
}

} // namespace

TTracksfrm::TTracksfrm(TJobList& list, TJobRow& row, QWidget* parent)
    : TSkinnedDialog(parent, QStringLiteral("Tracks"), FrameSet | CaptionButtonSet), FList(list),
      FRow(row) {
    setObjectName(QStringLiteral("Tracksfrm"));
    setWindowTitle(QStringLiteral("Tracks"));
    BuildControls();
    ShowChoice(FRow.Item.Tracks);
    EnableControls();
    resize(480, sizeHint().height());
}

void TTracksfrm::BuildControls() {
    const QList<TMediaTrack>& tracks = FRow.Item.SourceTracks;
    auto* column = new QVBoxLayout(Content());
    column->setContentsMargins(16, 8, 16, 10);
    column->setSpacing(8);

    auto* sound = new QGroupBox(QStringLiteral("Sound"), Content());
    sound->setObjectName(QStringLiteral("grpSound"));
    auto* soundRows = new QFormLayout(sound);
    cbbAudioTrack = MakeTrackList(sound, "cbbAudioTrack", TracksOfKind(tracks, TTrackKind::Audio));
    auto* trackLabel = new QLabel(QStringLiteral("&Sound track:"), sound);
    trackLabel->setBuddy(cbbAudioTrack);
    soundRows->addRow(trackLabel, cbbAudioTrack);
    chkAllAudio = MakeButton<QCheckBox>(sound, "chkAllAudio",
                                        QStringLiteral("&Keep every sound track (MKV, MP4, MOV)"));
    // Keeping every sound track is offered only when there are at least two.
    chkAllAudio->setEnabled(TracksOfKind(tracks, TTrackKind::Audio).size() > 1);
    soundRows->addRow(QString(), chkAllAudio);
    column->addWidget(sound);

    auto* subtitles = new QGroupBox(QStringLiteral("Subtitles"), Content());
    subtitles->setObjectName(QStringLiteral("grpSubtitles"));
    auto* grid = new QGridLayout(subtitles);
    const QList<TMediaTrack> subtitleTracks = TracksOfKind(tracks, TTrackKind::Subtitle);
    rbNoSubtitles = MakeButton<QRadioButton>(subtitles, "rbNoSubtitles", QStringLiteral("&None"));
    rbBurnTrack = MakeButton<QRadioButton>(subtitles, "rbBurnTrack", QStringLiteral("&Burn in:"));
    cbbSubtitleTrack = MakeTrackList(subtitles, "cbbSubtitleTrack", subtitleTracks);
    cbbSubtitleTrack->setAccessibleName(QStringLiteral("Subtitle track to burn in"));
    rbKeepSubtitles =
        MakeButton<QRadioButton>(subtitles, "rbKeepSubtitles",
                                 QStringLiteral("K&eep them as subtitle tracks (MKV, MP4, MOV)"));
    rbBurnFile =
        MakeButton<QRadioButton>(subtitles, "rbBurnFile", QStringLiteral("Burn in a &file:"));
    edtSubtitleFile = new QLineEdit(subtitles);
    edtSubtitleFile->setObjectName(QStringLiteral("edtSubtitleFile"));
    edtSubtitleFile->setAccessibleName(QStringLiteral("Subtitle file to burn in"));
    edtSubtitleFile->setPlaceholderText(QStringLiteral(".srt or .ass file"));
    btnSubtitleFile =
        MakeButton<QPushButton>(subtitles, "btnSubtitleFile", QStringLiteral("B&rowse…"));
    btnSubtitleFile->setAccessibleName(QStringLiteral("Choose a subtitle file"));
    // Without subtitle tracks, only "None" and burning a file can be picked.
    rbBurnTrack->setEnabled(!subtitleTracks.isEmpty());
    rbKeepSubtitles->setEnabled(!subtitleTracks.isEmpty());
    grid->addWidget(rbNoSubtitles, 0, 0, 1, 3);
    grid->addWidget(rbBurnTrack, 1, 0);
    grid->addWidget(cbbSubtitleTrack, 1, 1, 1, 2);
    grid->addWidget(rbKeepSubtitles, 2, 0, 1, 3);
    grid->addWidget(rbBurnFile, 3, 0);
    grid->addWidget(edtSubtitleFile, 3, 1);
    grid->addWidget(btnSubtitleFile, 3, 2);
    grid->setColumnStretch(1, 1);
    // One group gives a single buttonToggled signal for all four buttons, which drives
    // EnableControls.
    auto* group = new QButtonGroup(this);
    for (QRadioButton* button : {rbNoSubtitles, rbBurnTrack, rbKeepSubtitles, rbBurnFile})
        group->addButton(button);
    column->addWidget(subtitles);

    AddOkCancelRow(column, btnOK, btnCancel);
    const QList<QWidget*> order = {cbbAudioTrack, chkAllAudio,      rbNoSubtitles,
                                   rbBurnTrack,   cbbSubtitleTrack, rbKeepSubtitles,
                                   rbBurnFile,    edtSubtitleFile,  btnSubtitleFile,
                                   btnOK,         btnCancel};
    // Links each control to the next one in the list, from the sound list down to Cancel.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(btnOK, &QAbstractButton::clicked, this, &TTracksfrm::btnOKClick);
    connect(btnCancel, &QAbstractButton::clicked, this, &TTracksfrm::reject);
    connect(group, &QButtonGroup::buttonToggled, this, &TTracksfrm::EnableControls);
    connect(btnSubtitleFile, &QPushButton::clicked, this, &TTracksfrm::ChooseSubtitleFile);
}

void TTracksfrm::FirstShow() {
    ActivityLog().WriteInfo(QStringLiteral("Enter TTracksfrm"));
    (cbbAudioTrack->isEnabled() ? static_cast<QWidget*>(cbbAudioTrack) : rbNoSubtitles)->setFocus();
}

void TTracksfrm::ShowChoice(const TTrackChoice& choice) {
    // The file's own sound track where none was chosen.
    int sound = choice.AudioStream;
    if (sound < 0 && cbbAudioTrack->count() > 0) {
        sound = cbbAudioTrack->itemData(0).toInt();
        for (const TMediaTrack& track : FRow.Item.SourceTracks) {
            if (track.Kind == TTrackKind::Audio && track.Default) {
                sound = track.StreamIndex;
                break;
            }
        }
    }
    // A stream missing from the list shows position 0. FShownSound keeps the shown position, so
    // ReadChoice can tell whether the user changed it.
    FShownSound = std::max(0, cbbAudioTrack->findData(sound));
    cbbAudioTrack->setCurrentIndex(FShownSound);
    chkAllAudio->setChecked(choice.AllAudio);
    // A subtitle stream not in the list shows the first entry.
    cbbSubtitleTrack->setCurrentIndex(
        std::max(0, cbbSubtitleTrack->findData(choice.SubtitleStream)));
    edtSubtitleFile->setText(choice.SubtitleFile);
    switch (choice.Subtitles) {
    case TSubtitleUse::None: rbNoSubtitles->setChecked(true); break;
    case TSubtitleUse::Burn: rbBurnTrack->setChecked(true); break;
    case TSubtitleUse::Keep: rbKeepSubtitles->setChecked(true); break;
    case TSubtitleUse::BurnFile: rbBurnFile->setChecked(true); break;
    }
}

TTrackChoice TTracksfrm::ReadChoice() const {
    // Starts from the item's choice, so fields this window doesn't show keep their values.
    TTrackChoice choice = FRow.Item.Tracks;
    // A list left as it opened keeps the item's choice ("the file's own" included).
    if (cbbAudioTrack->currentIndex() != FShownSound)
        choice.AudioStream = cbbAudioTrack->currentData().toInt();
    choice.AllAudio = chkAllAudio->isChecked();
    choice.Subtitles = rbBurnTrack->isChecked()       ? TSubtitleUse::Burn
                       : rbKeepSubtitles->isChecked() ? TSubtitleUse::Keep
                       : rbBurnFile->isChecked()      ? TSubtitleUse::BurnFile
                                                      : TSubtitleUse::None;
    // Outside Burn the stream goes back to the default-constructed value, so no stale track stays
    // in the choice.
    choice.SubtitleStream = choice.Subtitles == TSubtitleUse::Burn
                                ? cbbSubtitleTrack->currentData().toInt()
                                : TTrackChoice().SubtitleStream;
    const QString file = edtSubtitleFile->text().trimmed();
    // A relative name is made absolute against the current directory; blank text, or any use other
    // than BurnFile, stores no file.
    choice.SubtitleFile = choice.Subtitles == TSubtitleUse::BurnFile && !file.isEmpty()
                              ? QFileInfo(file).absoluteFilePath()
                              : QString();
    return choice;
}

void TTracksfrm::EnableControls() {
    // The track list is enabled only for Burn and only when it has tracks.
    cbbSubtitleTrack->setEnabled(rbBurnTrack->isChecked() && cbbSubtitleTrack->count() > 0);
    edtSubtitleFile->setEnabled(rbBurnFile->isChecked());
    btnSubtitleFile->setEnabled(rbBurnFile->isChecked());
}

void TTracksfrm::ChooseSubtitleFile() {
    // The dialog opens in the folder of the typed file, or of the source file when nothing is
    // typed.
    const QString start = edtSubtitleFile->text().isEmpty()
                              ? QFileInfo(FRow.Item.InputOptions.FileName).absolutePath()
                              : QFileInfo(edtSubtitleFile->text()).absolutePath();
    const QString file =
        Prompts().OpenFile(this, QStringLiteral("Subtitle File"), start,
                           {QStringLiteral("Subtitles (*.srt *.ass *.ssa *.vtt)")});
    // An empty result (the dialog was cancelled) keeps the typed text.
    if (!file.isEmpty())
        edtSubtitleFile->setText(file);
}

void TTracksfrm::btnOKClick() {
    // Checks a copy, so a refused choice leaves the item untouched and the window open.
    TFileOption tried = FRow.Item;
    tried.Tracks = ReadChoice();
    if (const QString refusal = TrackRefusal(tried); !refusal.isEmpty()) {
        Prompts().Error(this, refusal);
        return;
    }
    FRow.Item.Tracks = tried.Tracks;
    // The item is changed first and then reported to the job list.
    FList.ItemChanged(&FRow);
    accept();
}
