/*
 * Builds the formats window in code and fills its lists from the rows of Format.dat on first show.
 * It keeps the profile list in step with the user: picking a profile selects the entries its row
 * names, while any user change to a list or number field moves the profile list to "Custom".
 * FUpdating marks values the window sets itself, so they count as no user change. With
 * Proportional checked, the width and height fields follow each other in the stored size's aspect.
 * OK checks size, volume and the whole choice before it rescales the watermark and applies the
 * choice.
 */
#include "formats/U_Formats.h"

#include "core/AppFolders.h"
#include "core/FormatRules.h"
#include "core/MrvLog.h"
#include "core/PromptService.h"
#include "core/U_TreelistModel.h"
#include "core/U_XML.h"
#include "formats/WatermarkRescale.h"
#include "shell/uLoadUI.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {

QComboBox* MakeList(QWidget* parent, const char* name) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QLatin1String(name));
    list->setMinimumWidth(150);
    return list;
}

// The range starts at 0 so that a field emptied by a key can hold 0 (see ConnectControls); OK
// rejects 0 later.
QSpinBox* MakeNumberField(QWidget* parent, const char* name, int maximum) {
    auto* field = new QSpinBox(parent);
    field->setObjectName(QLatin1String(name));
    field->setRange(0, maximum);
    return field;
}

// A position of -1 (from findText or an Entry lookup that found nothing) leaves the list's current
// entry as it was.
void Select(QComboBox* list, int position) {
    if (position >= 0)
        list->setCurrentIndex(position);
}

// Keeps the list's order, so a position found among these texts is also the list's index for
// Select.
QStringList EntriesOf(const QComboBox* list) {
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries << list->itemText(i);
    return entries;
}

} // namespace

TFormatsfrm::TFormatsfrm(TJobList& list, TJobRow& row, const QString& outputFolder, QWidget* parent)
    : TSkinnedDialog(parent, QStringLiteral("Formats"), FrameSet | ButtonSet | CaptionButtonSet),
      FList(list), FRow(row), FOutputFolder(outputFolder) {
    setObjectName(QStringLiteral("Formatsfrm"));
    setWindowTitle(QStringLiteral("Formats"));
    BuildControls();
    ConnectControls();
}

TFormatsfrm::~TFormatsfrm() {
    // Hiding moves the focus: leaving the volume field must not reach a half-destroyed window.
    disconnect(edtVolume, nullptr, this, nullptr);
    hide();
}

// --- Building ----------------------------------------------------------------------------------

void TFormatsfrm::BuildControls() {
    auto* column = new QVBoxLayout(Content());
    column->setContentsMargins(16, 12, 16, 14);
    column->setSpacing(10);

    auto* top = new QFormLayout;
    cbbFormat = MakeList(Content(), "cbbFormat");
    cbbFormat->setMinimumWidth(300);
    cbbExt = MakeList(Content(), "cbbExt");
    top->addRow(QStringLiteral("Profiles:"), cbbFormat);
    top->addRow(QStringLiteral("Format:"), cbbExt);
    column->addLayout(top);

    auto* groups = new QHBoxLayout;
    groups->setSpacing(12);
    gprVideo = new QGroupBox(QStringLiteral("Video"), Content());
    gprVideo->setObjectName(QStringLiteral("gprVideo"));
    auto* video = new QFormLayout(gprVideo);
    cbbVideoEncoder = MakeList(gprVideo, "cbbVideoEncoder");
    cbbVideoEncoder->setMaxVisibleItems(12);
    cbbVideoBitRate = MakeList(gprVideo, "cbbVideoBitRate");
    cbbFrameRate = MakeList(gprVideo, "cbbFrameRate");
    edtWidth = MakeNumberField(gprVideo, "edtWidth", kMaxSide);
    edtHeight = MakeNumberField(gprVideo, "edtHeight", kMaxSide);
    chkVideo = new QCheckBox(QStringLiteral("Proportional"), gprVideo);
    chkVideo->setObjectName(QStringLiteral("chkVideo"));
    chkVideo->setChecked(true);
    video->addRow(QStringLiteral("Encoder:"), cbbVideoEncoder);
    video->addRow(QStringLiteral("Bit Rate:"), cbbVideoBitRate);
    video->addRow(QStringLiteral("Frame Rate:"), cbbFrameRate);
    video->addRow(QStringLiteral("Width:"), edtWidth);
    video->addRow(QStringLiteral("Height:"), edtHeight);
    video->addRow(QString(), chkVideo);
    groups->addWidget(gprVideo);

    gprAudio = new QGroupBox(QStringLiteral("Audio"), Content());
    gprAudio->setObjectName(QStringLiteral("gprAudio"));
    auto* audio = new QFormLayout(gprAudio);
    cbbAudioEncoder = MakeList(gprAudio, "cbbAudioEncoder");
    cbbChannels = MakeList(gprAudio, "cbbChannels");
    cbbSampleRate = MakeList(gprAudio, "cbbSampleRate");
    cbbAudioBitRate = MakeList(gprAudio, "cbbAudioBitRate");
    edtVolume = MakeNumberField(gprAudio, "edtVolume", 999); // above 256 is said on leaving
    // Starts at kMaxVolume, which the header calls unchanged; FirstShow then puts in the item's
    // own volume.
    edtVolume->setValue(kMaxVolume);
    chkAudio = new QCheckBox(QStringLiteral("Enable Audio"), gprAudio);
    chkAudio->setObjectName(QStringLiteral("chkAudio"));
    chkAudio->setChecked(true);
    const struct {
        const char* Label;
        QWidget* Field;
    } audioRows[] = {{"Encoder:", cbbAudioEncoder},
                     {"Channels:", cbbChannels},
                     {"Sample Rate:", cbbSampleRate},
                     {"Bit Rate:", cbbAudioBitRate},
                     {"Volume:", edtVolume}};
    // The labels and the fields both go into FAudioControls, so unchecking Enable Audio greys out
    // each label together with its field.
    for (const auto& row : audioRows) {
        auto* label = new QLabel(QLatin1String(row.Label), gprAudio);
        label->setBuddy(row.Field);
        audio->addRow(label, row.Field);
        FAudioControls << label << row.Field;
    }
    audio->addRow(QString(), chkAudio);
    groups->addWidget(gprAudio);
    column->addLayout(groups);

    AddOkCancelRow(column, btnOK, btnCancel);
}

void TFormatsfrm::ConnectControls() {
    connect(btnOK, &QAbstractButton::clicked, this, &TFormatsfrm::btnOKClick);
    connect(btnCancel, &QAbstractButton::clicked, this, &TFormatsfrm::reject);
    // activated: only what the user picks, not what the window selects.
    connect(cbbFormat, &QComboBox::activated, this, &TFormatsfrm::FormatChanged);
    // Any user pick in these lists leaves the profile, so the profile list shows "Custom".
    for (QComboBox* list : {cbbExt, cbbVideoEncoder, cbbVideoBitRate, cbbFrameRate, cbbAudioEncoder,
                            cbbChannels, cbbSampleRate, cbbAudioBitRate})
        connect(list, &QComboBox::activated, this, &TFormatsfrm::SetCustom);
    // valueChanged also fires for values the window sets; WidthEdited and HeightEdited return at
    // once while FUpdating is set.
    connect(edtWidth, &QSpinBox::valueChanged, this, &TFormatsfrm::WidthEdited);
    connect(edtHeight, &QSpinBox::valueChanged, this, &TFormatsfrm::HeightEdited);
    connect(edtVolume, &QSpinBox::valueChanged, this, [this] {
        if (!FUpdating)
            SetCustom();
    });
    // Fires when the field loses the focus or Return is pressed; that is when a volume above
    // kMaxVolume is reported.
    connect(edtVolume, &QSpinBox::editingFinished, this, &TFormatsfrm::VolumeLeft);
    for (QSpinBox* field : {edtWidth, edtHeight, edtVolume}) {
        // A field emptied by a key reads 0.
        connect(field->findChild<QLineEdit*>(), &QLineEdit::textEdited, this,
                [field](const QString& text) {
                    // Example: selecting all and pressing Delete leaves an empty text. The field
                    // is then set to 0 and the "0" is selected, so the next digit typed replaces
                    // it instead of following it.
                    if (text.isEmpty()) {
                        field->setValue(0);
                        field->findChild<QLineEdit*>()->setText(QStringLiteral("0"));
                        field->selectAll();
                    }
                });
    }
    // clicked comes only from the user, not from setChecked, which is why FirstShow greys out the
    // audio controls itself.
    connect(chkAudio, &QCheckBox::clicked, this, &TFormatsfrm::EnableAudioControls);
}

// --- Opening -----------------------------------------------------------------------------------

void TFormatsfrm::FirstShow() {
    ActivityLog().WriteInfo(QStringLiteral("Enter TFormatsfrm"));
    btnOK->setFocus();
    // When loading fails the lists stay empty and cbbFormat's index stays -1; btnOKClick then just
    // closes.
    if (!LoadLists())
        return;
    const TFileOption& item = FRow.Item;
    // Sets the fields under FUpdating, so their handlers neither switch the profile list to Custom
    // nor rescale the other side.
    FUpdating = true;
    const QSize size = StoredSize();
    edtWidth->setValue(size.width());
    edtHeight->setValue(size.height());
    edtVolume->setValue(item.OutputOptions.AudioVolume);
    FUpdating = false;
    if (item.OutputOptions.DisableAudio) {
        chkAudio->setChecked(false);
        EnableAudioControls(false);
    }
    const int index = item.FormatIndex;
    // FormatIndex counts profiles from 1 and cbbFormat positions from 0: index 3 selects position
    // 2. Failures are only logged here, since the user picked nothing.
    if (index >= 1 && index <= FProfileCount) {
        cbbFormat->setCurrentIndex(index - 1);
        ApplyProfile(index, false);
    } else {
        // Custom values, also those of a profile the file no longer has.
        cbbFormat->setCurrentIndex(CustomPosition());
        RestoreCustomValues();
    }
}

bool TFormatsfrm::LoadLists() {
    if (!LoadFormatProfiles(ResourcePath(QStringLiteral("Format.dat"))))
        return false;
    const QList<TOOXML>& rows = FormatProfiles();
    if (rows.isEmpty())
        return false;
    // The lists tell only what the user picks (activated): selecting here is no user change.
    const TOOXML& lists = rows[kEntryListsRow];
    const struct {
        QComboBox* List;
        const QString& Entries;
    } fills[] = {{cbbVideoEncoder, lists.VEncoder}, {cbbFrameRate, lists.VFrameRate},
                 {cbbVideoBitRate, lists.VBitRate}, {cbbAudioEncoder, lists.AEncoder},
                 {cbbChannels, lists.AChannel},     {cbbSampleRate, lists.ASampleRate},
                 {cbbAudioBitRate, lists.ABitRate}, {cbbExt, lists.VFormat}};
    for (const auto& fill : fills)
        fill.List->addItems(FillComboFromList(fill.Entries));
    // Every profile row of the file, then "Custom".
    FProfileCount = ProfileCount();
    for (int row = kFirstProfileRow; row <= FProfileCount; ++row)
        cbbFormat->addItem(rows[row].Name);
    cbbFormat->addItem(QStringLiteral("Custom"));
    return true;
}

// Selects the entries profile row `row` names; a row that names no entry changes nothing.
void TFormatsfrm::ApplyProfile(int row, bool tellFailure) {
    TFormatChoice choice;
    QString error;
    // A failure is always logged, and shown to the user only when the user picked the profile.
    if (!ProfileChoice(row, choice, &error)) {
        ActivityLog().WriteError(error);
        if (tellFailure)
            Prompts().Error(this, error);
        return;
    }
    const struct {
        QComboBox* List;
        const QString& Entry;
    } picks[] = {{cbbVideoEncoder, choice.VideoEncoder}, {cbbFrameRate, choice.FrameRate},
                 {cbbVideoBitRate, choice.VideoBitRate}, {cbbAudioEncoder, choice.AudioEncoder},
                 {cbbChannels, choice.Channels},         {cbbSampleRate, choice.SampleRate},
                 {cbbAudioBitRate, choice.AudioBitRate}, {cbbExt, choice.Container}};
    // The match is exact and case-sensitive; a name with no matching entry gives -1, and Select
    // then leaves that list unchanged.
    for (const auto& pick : picks)
        Select(pick.List,
               pick.List->findText(pick.Entry, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void TFormatsfrm::RestoreCustomValues() {
    const TOutputOptions& output = FRow.Item.OutputOptions;
    // Video left out on purpose ("No Video"); a sound-only container drops it by itself.
    const bool noVideo = output.DisableVideo && !IsSoundOnlyContainer(output.FileExt.mid(1));
    Select(cbbVideoEncoder, noVideo
                                ? NoVideoEntry(EntriesOf(cbbVideoEncoder))
                                : VideoCodecEntry(EntriesOf(cbbVideoEncoder), output.VideoCodec));
    // A quality of 0 or more selects a quality entry; a negative one means the bit rate is used
    // instead.
    Select(cbbVideoBitRate, output.VideoQuality >= 0
                                ? QualityEntry(EntriesOf(cbbVideoBitRate), output.VideoQuality)
                                : BitRateEntry(EntriesOf(cbbVideoBitRate), output.VideoBitrate));
    Select(cbbFrameRate, FrameRateEntry(EntriesOf(cbbFrameRate), output.FrameRate));
    Select(cbbAudioEncoder, AudioCodecEntry(EntriesOf(cbbAudioEncoder), output.AudioCodec));
    Select(cbbChannels, ChannelsEntry(EntriesOf(cbbChannels), output.AudioChannels));
    Select(cbbSampleRate, SampleRateEntry(EntriesOf(cbbSampleRate), output.AudioSampleRate));
    Select(cbbAudioBitRate, BitRateEntry(EntriesOf(cbbAudioBitRate), output.AudioBitrate));
    Select(cbbExt, FileExtEntry(EntriesOf(cbbExt), output.FileExt));
}

QSize TFormatsfrm::StoredSize() const {
    int width = 0, height = 0;
    // Example: an output size of 0x0, or one that does not parse, falls back to the source size.
    // If neither parses the result is 0x0, which is empty, and the proportional sizing is then
    // skipped.
    if (ParseFrameSize(FRow.Item.OutputFrameSize, &width, &height) && width > 0 && height > 0)
        return {width, height};
    // Reset, because the failed parse may have written to the two values.
    width = height = 0;
    ParseFrameSize(FRow.Item.SourceFrameSize, &width, &height);
    return {width, height};
}

// --- User changes ------------------------------------------------------------------------------

void TFormatsfrm::FormatChanged() {
    // Positions 0 to FProfileCount-1 are profiles; picking "Custom" changes no list and keeps the
    // values shown.
    const int position = cbbFormat->currentIndex();
    if (position >= 0 && position < FProfileCount)
        ApplyProfile(position + 1, true);
}

void TFormatsfrm::SetCustom() {
    // The count is 0 when LoadLists failed, and there is no "Custom" entry to select.
    if (cbbFormat->count() > 0)
        cbbFormat->setCurrentIndex(CustomPosition());
}

void TFormatsfrm::WidthEdited() {
    if (FUpdating)
        return;
    SetCustom();
    const QSize stored = StoredSize();
    // Only the field the user is typing in drives the other one, and setting the other field does
    // not come back here, because of FUpdating.
    if (!chkVideo->isChecked() || !edtWidth->hasFocus() || stored.isEmpty())
        return;
    const int width = std::min(edtWidth->value(), kMaxSide);
    // Example: stored 1280x720 and width 1000 give 1000*720/1280 = 562.5, made even as 562. A
    // height at or over the field's maximum leaves the height field as it is.
    const int height = EvenNearest(double(width) * stored.height() / stored.width());
    if (height < edtHeight->maximum()) {
        FUpdating = true;
        edtHeight->setValue(height);
        FUpdating = false;
    }
}

void TFormatsfrm::HeightEdited() {
    if (FUpdating)
        return;
    SetCustom();
    const QSize stored = StoredSize();
    if (!chkVideo->isChecked() || !edtHeight->hasFocus() || stored.isEmpty())
        return;
    const int height = std::min(edtHeight->value(), kMaxSide);
    // Example: stored 1280x720 and height 720 give width 1280; a width at or over the field's
    // maximum is set to kMaxSide.
    const int width = EvenNearest(double(height) * stored.width() / stored.height());
    FUpdating = true;
    edtWidth->setValue(width < edtWidth->maximum() ? width : kMaxSide);
    FUpdating = false;
}

void TFormatsfrm::VolumeLeft() {
    // A volume of 256 or less passes without a message.
    if (edtVolume->value() <= kMaxVolume)
        return;
    Prompts().Information(
        this, QStringLiteral("Please input an appropriate Volume.\r\n(Value range:0-256)"));
    edtVolume->setFocus();
}

void TFormatsfrm::EnableAudioControls(bool enabled) {
    for (QWidget* control : FAudioControls)
        control->setEnabled(enabled);
}

// --- OK ----------------------------------------------------------------------------------------

bool TFormatsfrm::CheckSize() {
    const int width = edtWidth->value();
    const int height = edtHeight->value();
    // The fields accept heights up to kMaxSide, but OK accepts only up to kMaxHeight. For example,
    // 1920x1440 fails on the height.
    const bool widthBad = width < kMinSide || width > kMaxSide;
    const bool heightBad = height < kMinSide || height > kMaxHeight;
    if (widthBad || heightBad) {
        (heightBad ? edtHeight : edtWidth)->setFocus();
        Prompts().Information(this, QStringLiteral("Please input an appropriate resolution.\r\n"
                                                   "(Values range:80x80-1920x1280)"));
        return false;
    }
    // Every video entry encodes 4:2:0 pictures, whose sides the encoders need even.
    if (width % 2 != 0 || height % 2 != 0) {
        (width % 2 != 0 ? edtWidth : edtHeight)->setFocus();
        Prompts().Information(this, QStringLiteral("Please input an appropriate resolution.\r\n"
                                                   "(Width and height must be even numbers)"));
        return false;
    }
    return true;
}

bool TFormatsfrm::CheckVolume() {
    // The volume is not checked while audio is disabled.
    if (!chkAudio->isChecked() || edtVolume->value() <= kMaxVolume)
        return true;
    VolumeLeft();
    return false;
}

TFormatChoice TFormatsfrm::Choice() const {
    TFormatChoice choice;
    const int position = cbbFormat->currentIndex();
    // Profile positions p give profile p+1; "Custom" gives 0.
    choice.Profile = position < FProfileCount ? position + 1 : 0;
    choice.VideoEncoder = cbbVideoEncoder->currentText();
    choice.FrameRate = cbbFrameRate->currentText();
    choice.VideoBitRate = cbbVideoBitRate->currentText();
    choice.Container = cbbExt->currentText();
    choice.AudioEncoder = cbbAudioEncoder->currentText();
    choice.Channels = cbbChannels->currentText();
    choice.SampleRate = cbbSampleRate->currentText();
    choice.AudioBitRate = cbbAudioBitRate->currentText();
    choice.EnableAudio = chkAudio->isChecked();
    choice.Width = QString::number(edtWidth->value());
    choice.Height = QString::number(edtHeight->value());
    choice.Volume = QString::number(edtVolume->value());
    return choice;
}

void TFormatsfrm::btnOKClick() {
    // An index of -1 is only possible when LoadLists failed in FirstShow.
    if (cbbFormat->currentIndex() < 0) {
        accept(); // nothing could be loaded: nothing to apply
        return;
    }
    if (!CheckSize() || !CheckVolume())
        return;
    // Everything is checked before the first change: a bad entry changes nothing at all.
    const TFormatChoice choice = Choice();
    QString error;
    // Refuses the combination before the item, the watermark or the list are touched.
    if (!CheckFormatChoice(choice, FRow.Item, &error)) {
        Prompts().Error(this, error);
        return;
    }
    // Moves the watermark from the stored size to the size in the fields; for example, from
    // 1280x720 to 640x360.
    RescaleWaterMark(FRow.Item, StoredSize(), QSize(edtWidth->value(), edtHeight->value()));
    ApplyFormatChoice(choice, FList, FRow, FOutputFolder, &error);
    accept();
}

void TFormatsfrm::done(int result) {
    // Reached through accept, reject and the close box alike, so each "Enter" entry in the log
    // gets its "Leave".
    ActivityLog().WriteInfo(QStringLiteral("Leave TFormatsfrm"));
    TSkinnedDialog::done(result);
}
