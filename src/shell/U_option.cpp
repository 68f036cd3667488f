/*
 * Builds the options dialog inside a TSkinnedDialog: a snapshot folder that only the folder picker
 * changes, a picture format, and the profile for new items taken from Format.dat. The constructor
 * loads the current settings into these fields and records the profile as shown. btnOKClick
 * compares each field with the settings and stores only the ones that changed; Cancel rejects
 * without storing anything. Folders on an optical disc are refused through IsOnCdRom.
 */
#include "shell/U_option.h"

#include "core/AppFolders.h"
#include "core/AppSettings.h"
#include "core/PromptService.h"
#include "core/U_XML.h"
#include "shell/U_MainIcons.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr QSize kOptionSize(451, 300);

// The fields in the dark look of the main window.
constexpr char kFieldStyle[] =
    "QLineEdit, QComboBox { background: #15181d; color: #e6e9ef; border: 1px solid #3a404c;"
    " border-radius: 4px; padding: 3px 6px; selection-background-color: #208ade; }"
    "QComboBox QAbstractItemView { background: #15181d; color: #e6e9ef;"
    " selection-background-color: #208ade; }"
    "QComboBox::drop-down { border: none; width: 20px; }"
    "QLineEdit:focus, QComboBox:focus { border-color: #208ade; }";

} // namespace

Toptionfrm::Toptionfrm(QWidget* parent)
    : TSkinnedDialog(parent, QStringLiteral("Option"), FrameSet | ButtonSet | CaptionButtonSet),
      IsOnCdRom(IsOnOpticalDisc) {
    setObjectName(QStringLiteral("optionfrm"));
    Content()->setStyleSheet(QLatin1String(kFieldStyle));
    auto* layout = new QVBoxLayout(Content());
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(10);

    auto* group = new QGroupBox(QStringLiteral("Snapshot"), Content());
    group->setObjectName(QStringLiteral("grpSnapshot"));
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    auto* dirLabel = new QLabel(QStringLiteral("Dir:"), group);
    EdtPath = new QLineEdit(group);
    EdtPath->setObjectName(QStringLiteral("EdtPath"));
    EdtPath->setReadOnly(true); // only the folder button changes it
    actChooseFolder =
        EdtPath->addAction(MainIcon(TMainIcon::OpenFolder, 16), QLineEdit::TrailingPosition);
    actChooseFolder->setObjectName(QStringLiteral("actChooseFolder"));
    actChooseFolder->setToolTip(QStringLiteral("Select Output Folder"));
    // The names btnOK and btnCancel are the ones LoadButtonSkin looks up to give these buttons
    // their pictures.
    btnBrowse = new TPictureButton(QStringLiteral("btnBrowse"), QStringLiteral("Browse"), group);
    dirLabel->setBuddy(EdtPath);
    auto* formatLabel = new QLabel(QStringLiteral("Format:"), group);
    CbbFormat = new QComboBox(group);
    CbbFormat->setObjectName(QStringLiteral("CbbFormat"));
    // Each entry carries its extension between "*." and ")", which is what ExtensionOf reads out:
    // "bmp" and "jpg".
    CbbFormat->addItems(
        {QStringLiteral("Bitmap File(*.bmp)"), QStringLiteral("JPEG Image File(*.jpg)")});
    formatLabel->setBuddy(CbbFormat);
    grid->addWidget(dirLabel, 0, 0);
    grid->addWidget(EdtPath, 0, 1);
    grid->addWidget(btnBrowse, 0, 2);
    grid->addWidget(formatLabel, 1, 0);
    grid->addWidget(CbbFormat, 1, 1);
    grid->setColumnStretch(1, 1);
    layout->addWidget(group, 1);

    // The profile new items take; out of the box the first, which is the settings of a new item.
    auto* newItems = new QGroupBox(QStringLiteral("New Items"), Content());
    newItems->setObjectName(QStringLiteral("grpNewItems"));
    auto* newItemsRow = new QHBoxLayout(newItems);
    auto* profileLabel = new QLabel(QStringLiteral("Profile:"), newItems);
    CbbProfile = new QComboBox(newItems);
    CbbProfile->setObjectName(QStringLiteral("CbbProfile"));
    profileLabel->setBuddy(CbbProfile);
    newItemsRow->addWidget(profileLabel);
    newItemsRow->addWidget(CbbProfile, 1);
    layout->addWidget(newItems);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = new TPictureButton(QStringLiteral("btnOK"), QStringLiteral("OK"), Content());
    btnCancel =
        new TPictureButton(QStringLiteral("btnCancel"), QStringLiteral("Cancel"), Content());
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    connect(actChooseFolder, &QAction::triggered, this, &Toptionfrm::ChooseFolderClick);
    connect(btnBrowse, &QAbstractButton::clicked, this, &Toptionfrm::btnBrowseClick);
    connect(btnOK, &QAbstractButton::clicked, this, &Toptionfrm::btnOKClick);
    connect(btnCancel, &QAbstractButton::clicked, this, &QDialog::reject);

    setFixedSize(kOptionSize);

    if (LoadFormatProfiles(ResourcePath(QStringLiteral("Format.dat")))) {
        // Rows run from kFirstProfileRow through ProfileCount inclusive. If Format.dat does not
        // load, the list stays empty.
        for (int row = kFirstProfileRow; row <= ProfileCount(); ++row)
            CbbProfile->addItem(FormatProfiles()[row].Name);
    }
    const int stored = CbbProfile->findText(AppSettings().DefaultProfile);
    // findText returns -1 when the stored profile is absent, so the first entry is selected
    // instead. That fallback is not stored unless the user picks a different one before OK.
    CbbProfile->setCurrentIndex(std::max(0, stored));
    FShownProfile = CbbProfile->currentText();

    EdtPath->setText(AppSettings().SnapshotPath);
    // The format is matched by extension. With no match, the combo keeps the first entry it
    // selected when the items were added.
    for (int i = 0; i < CbbFormat->count(); ++i) {
        if (ExtensionOf(CbbFormat->itemText(i)) == AppSettings().SnapshotExt) {
            CbbFormat->setCurrentIndex(i);
            break;
        }
    }
}

// For "JPEG Image File(*.jpg)", "*." sits at 16 and the size is 22, so mid(18, 3) gives "jpg".
// Exactly one closing character is assumed after the extension. No "*.", or fewer than three
// characters from it, gives an empty string.
QString Toptionfrm::ExtensionOf(const QString& entry) {
    const int star = entry.indexOf(QStringLiteral("*."));
    if (star < 0 || entry.size() < star + 3)
        return QString();
    return entry.mid(star + 2, entry.size() - star - 3);
}

void Toptionfrm::FirstShow() {
    // With OK focused, Enter accepts, because TPictureButton presses itself on Enter.
    btnOK->setFocus();
}

void Toptionfrm::ChooseFolderClick() {
    const QString folder =
        Prompts().ChooseFolder(this, QStringLiteral("Select Output Folder"), EdtPath->text());
    // An empty result means the picker was cancelled, and the field is left as it was.
    if (folder.isEmpty())
        return;
    if (IsOnCdRom && IsOnCdRom(folder)) {
        Prompts().Information(this, QStringLiteral("Output folder cannot be located in CD-ROM."));
        return;
    }
    // The trailing slash matters: btnSnapshotClick appends the file's base name directly to this
    // path.
    EdtPath->setText(WithTrailingSlash(folder));
}

void Toptionfrm::btnBrowseClick() {
    Prompts().OpenFolder(EdtPath->text());
}

void Toptionfrm::btnOKClick() {
    // Each setting is written only when it differs from the stored value, so OK with nothing
    // changed writes nothing.
    if (EdtPath->text() != AppSettings().SnapshotPath)
        StoreSetting(TSettingKey::SnapshotPath, EdtPath->text());
    const QString extension = ExtensionOf(CbbFormat->currentText());
    if (extension != AppSettings().SnapshotExt)
        StoreSetting(TSettingKey::SnapshotExt, extension);
    if (CbbProfile->currentText() != FShownProfile)
        StoreSetting(TSettingKey::DefaultProfile, CbbProfile->currentText());
    accept();
}
