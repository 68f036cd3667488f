// The main window's commands: adding files, the list operations, the output folder, starting a
// conversion and the help menu, with the rules that enable them.

#include "shell/U_Main.h"

#include "core/AppFolders.h"
#include "core/AppSettings.h"
#include "core/MrvLog.h"
#include "core/PromptService.h"
#include "core/U_FormatsChoice.h"
#include "core/U_Treelist.h"
#include "core/U_TreelistFormat.h"
#include "formats/U_Formats.h"
#include "formats/U_Tracks.h"
#include "shell/U_AddFile.h"
#include "shell/U_FileProperties.h"
#include "shell/U_MainList.h"
#include "shell/U_about.h"
#include "shell/U_option.h"
#include "shell/WebPage.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

// The list is built once, on the first call, and the same static list is returned after that. Each
// table entry becomes "description (patterns)", with every pattern given in upper and lower case
// and duplicates dropped. For example, "*.MPG;*.MPEG" becomes "(*.MPG *.mpg *.MPEG *.mpeg)". A
// mixed-case pattern such as "*.F4v" yields only "*.F4V" and "*.f4v".
const QStringList& TMainfrm::AddFilesFilters() {
    // Patterns are listed in both letter cases: file dialogs on Linux match them exactly.
    static const QStringList filters = [] {
        // Each pair is a dialog description and its semicolon-separated patterns. A pattern may
        // carry spaces, as in "*.MOV; *.QT", which the trimming below removes.
        const std::pair<const char*, const char*> table[] = {
            {"All Support Video Format",
             "*.3GP;*.2G2;*.ASF;*.WMB;*.AVI;*.AVM;*.AVS;*.DAT;*.FLV;*.MKV;*.MOV;*.MP4;*.MPEG;*.MPG;"
             "*.NSV;*.OGM;*.RM;*.RMVB;*.TP;*.TS;*.VOB;*.WMV;*.F4v;*.DV"},
            {"AVI Video File(*.avi)", "*.AVI"},
            {"MPEG4 File(*.mp4)", "*.MP4"},
            {"MPEG File(*.mpg; *.mpeg)", "*.MPG;*.MPEG"},
            {"3GP File(*.3gp; *.2g2)", "*.3GP;*.2G2"},
            {"MOD File(*.mod)", "*.MOD"},
            {"TOD File(*.tod)", "*.TOD"},
            {"Real Media File(*.rm; *.rmvb)", "*.RM;*.RMVB"},
            {"Video CD File(*.dat)", "*.DAT"},
            {"Quick Time File(*.mov; *.qt)", "*.MOV; *.QT"},
            {"Flash Video File(*.flv; *.f4v)", "*.FLV;*.F4V"},
            {"MKV File(*.mkv)", "*.MKV"},
            {"Digital Video Files(*.dv)", "*.DV"},
            {"DVD File(*.vob)", "*.VOB"},
            {"High-definition File(*.ts)", "*.TS"},
            {"Nullsoft Stream File(*.nsv)", "*.NSV"},
            {"Advanced System File(*.asf)", "*.ASF"},
            {"All Files(*.*)", "*"}, // on Linux "*.*" would hide names without a dot
        };
        QStringList result;
        for (const auto& [description, patterns] : table) {
            QStringList both;
            for (const QString& pattern : QString::fromLatin1(patterns).split(QLatin1Char(';'))) {
                const QString trimmed = pattern.trimmed();
                // For "*" both variants are the same string, so the contains check keeps a single
                // "*".
                for (const QString& variant : {trimmed.toUpper(), trimmed.toLower()}) {
                    if (!both.contains(variant))
                        both << variant;
                }
            }
            // The description is kept as written; only the pattern part is rebuilt, joined by
            // spaces.
            result << QStringLiteral("%1 (%2)").arg(QLatin1String(description),
                                                    both.join(QLatin1Char(' ')));
        }
        return result;
    }();
    return filters;
}

// Each mode maps to a fixed set of enabled commands. cmPlainItem enables edit, clip, merge and
// formats. cmSeveralTopLevel enables merge only. cmMergeItem enables merge and formats. cmClip
// enables clip and formats. cmNothing enables none of them. Rename follows the formats flag, and
// each button and its menu item always get the same state.
void TMainfrm::SetCommandMode(TCommandMode mode) {
    FCommandMode = mode;
    const bool edit = mode == cmPlainItem;
    const bool clip = mode == cmPlainItem || mode == cmClip;
    const bool merge = mode == cmPlainItem || mode == cmSeveralTopLevel || mode == cmMergeItem;
    const bool formats = mode == cmPlainItem || mode == cmMergeItem || mode == cmClip;
    btnEdit->setEnabled(edit);
    mniEdit->setEnabled(edit);
    btnClip->setEnabled(clip);
    mniClip->setEnabled(clip);
    btnMerge->setEnabled(merge);
    mniMerge->setEnabled(merge);
    btnFormats->setEnabled(formats);
    mniFormats->setEnabled(formats);
    mniRename->setEnabled(formats);
}

// --- Adding files ----------------------------------------------------------------------------

void TMainfrm::btnAddClick() {
    // The dialog opens in the stored source folder; an empty result means the user cancelled.
    const QStringList files =
        Prompts().OpenFiles(this, AppSettings().SourcePath, AddFilesFilters());
    if (files.isEmpty())
        return;
    // The folder of the first chosen file is remembered with a trailing slash, so the next dialog
    // opens there.
    StoreSetting(TSettingKey::SourcePath,
                 WithTrailingSlash(QFileInfo(files.first()).absolutePath()));
    AddFiles(files);
    btnStart->setEnabled(true);
}

void TMainfrm::AddFiles(const QStringList& files) {
    const QString outputFolder = AppSettings().OutputPath;
    // The callback runs once per file while the modal loading window is open. Capturing
    // outputFolder by reference holds because exec() returns before this function does. Returning
    // false leaves the reason for the window's failed list.
    TAddFilefrm loading(this, files, [this, &outputFolder](const QString& file, QString* reason) {
        // The file is probed with the encoder's decoder. On failure, AddSourceFile fills the
        // reason and nothing more is done for this file.
        if (!FList.AddSourceFile(file, FFEncoder.Decoder(), outputFolder, reason))
            return false;
        // The user's default profile; where it cannot convert this file the item keeps the
        // settings of a new item, and the log says why.
        QString refusal;
        // The profile goes to the last top-level row. A refusal is only logged: the file still
        // counts as loaded.
        if (!ApplyDefaultProfile(AppSettings().DefaultProfile, FList,
                                 *FList.TopLevel(FList.TopLevelCount() - 1), outputFolder,
                                 &refusal))
            ActivityLog().WriteError(QStringLiteral("Default profile [%1] not applied to %2: %3")
                                         .arg(AppSettings().DefaultProfile, file, refusal));
        return true;
    });
    loading.exec();
    // Only failures are reported. For example, 5 files with 2 failures gives "3 files have been
    // loaded successfully,2 files failed." followed by the two names, one per line.
    const QStringList& failed = loading.Failed();
    if (failed.isEmpty())
        return;
    Prompts().Beep();
    Prompts().Warning(this, QStringLiteral("%1 files have been loaded successfully,%2 files "
                                           "failed.\r\nunloaded files:\r\n%3")
                                .arg(files.size() - failed.size())
                                .arg(failed.size())
                                .arg(failed.join(QStringLiteral("\r\n"))));
}

void TMainfrm::AddDroppedFiles(const QStringList& files) {
    AddFiles(files);
    // Unlike btnAddClick, Start is enabled only when the list holds rows afterwards.
    btnStart->setEnabled(FList.TopLevelCount() > 0);
}

// --- List operations -------------------------------------------------------------------------

void TMainfrm::VSTFileChange() {
    // The title follows the focused row even when the selection turns out empty below.
    if (const TJobRow* row = FList.Focused())
        SetPreviewTitle(ItemName(row->Item));
    // These items start disabled or enabled and are then set again from the selection.
    mniFile->setEnabled(false);
    mniTracks->setEnabled(false);
    mniRemove->setEnabled(true);

    // AllRows includes children, so selected clips and merge members count here too.
    std::vector<const TJobRow*> selected;
    for (const TJobRow* row : FList.AllRows()) {
        if (row->Selected)
            selected.push_back(row);
    }
    // CanPlay becomes true only for a single selected row that is not a merge item. That includes
    // clips and merge members, even though a merge member gets cmNothing.
    CanPlay = false;
    if (selected.empty()) {
        mniRemove->setEnabled(false);
        if (!IsPlaying)
            SetPreviewIdle(false);
        SetCommandMode(cmNothing);
        return;
    }
    if (selected.size() == 1) {
        const TJobRow* row = selected.front();
        mniFile->setEnabled(true);
        // A merge joins its members' chosen sound tracks; it has none of its own.
        mniTracks->setEnabled(!row->Item.IsMerge);
        if (row->Item.IsMerge) {
            SetCommandMode(cmMergeItem);
        } else {
            // cmPlainItem is set first and then overridden. The mode that stays is cmNothing for a
            // merge member, cmClip for a clip, and cmPlainItem otherwise.
            SetCommandMode(cmPlainItem);
            if (row->IsMergeMember())
                SetCommandMode(cmNothing);
            else if (row->IsClip())
                SetCommandMode(cmClip);
            CanPlay = true;
        }
    } else {
        // Several rows allow a merge only when all of them are top-level. One child among them
        // disables every command.
        const bool anyChild = std::any_of(selected.begin(), selected.end(),
                                          [](const TJobRow* row) { return !row->IsTopLevel(); });
        SetCommandMode(anyChild ? cmNothing : cmSeveralTopLevel);
    }
    // While playing, the preview stops a moment after the last change of the selection.
    if (IsPlaying)
        TmrStop->start();
    else
        SetPreviewIdle(CanPlay);
}

void TMainfrm::VSTFileContextMenu(const QPoint& position) {
    // The preview is stopped before the menu opens; the position is relative to the viewport, so
    // it is mapped to screen coordinates.
    StopPreview();
    PopupMenu->popup(VSTFile->viewport()->mapToGlobal(position));
}

void TMainfrm::mniRemoveClick() {
    // The preview is stopped first, so the file it shows is closed before its row goes away.
    StopPreview();
    FList.RemoveSelectedItems();
    if (FList.TopLevelCount() == 0)
        btnStart->setEnabled(false);
    // If rows are still selected, the controls are left as they are. Otherwise the panel, the
    // commands and the title are reset as for an empty selection.
    if (FList.SelectedCount() > 0)
        return;
    mniRemove->setEnabled(false);
    SetPreviewIdle(false);
    SetCommandMode(cmNothing);
    // The title falls back to the fixed application name.
    SetPreviewTitle(QStringLiteral("Reelcaster"));
}

void TMainfrm::mniClearAllClick() {
    // Start is disabled and the title reset unconditionally, since no rows remain.
    FList.Clear();
    btnStart->setEnabled(false);
    StopPreview();
    SetPreviewTitle(QStringLiteral("Reelcaster"));
}

void TMainfrm::mniRenameClick() {
    VSTFile->StartRename(FList.GetSelectedItem());
}

void TMainfrm::chkallClick() {
    // A click on "some" checks every row, as on "none".
    bool allChecked = true;
    // allChecked stays true for an empty list.
    for (const TJobRow* row : FList.AllRows())
        allChecked = allChecked && row->Checked;
    // Every row is unchecked only when all were checked and the list has rows. For example, 3 rows
    // with 2 checked gives allChecked false, so all three become checked. An empty list asks for
    // checked.
    FList.SetAllChecked(!allChecked || FList.TopLevelCount() == 0);
    ShowAllChecks();
    VSTFile->setFocus();
}

void TMainfrm::ShowAllChecks() {
    int checked = 0;
    int rows = 0;
    for (const TJobRow* row : FList.AllRows()) {
        ++rows;
        checked += row->Checked ? 1 : 0;
    }
    // An empty list counts as all checked, since 0 == 0 matches the first test.
    const Qt::CheckState state = checked == rows ? Qt::Checked
                                 : checked == 0  ? Qt::Unchecked
                                                 : Qt::PartiallyChecked;
    // The blocker keeps setCheckState from emitting the box's signals and lifts itself at the end
    // of the scope.
    const QSignalBlocker quiet(chkall);
    chkall->setCheckState(state);
}

void TMainfrm::btnMergeClick() {
    // At least two selected rows are needed; the merged output goes to the folder shown in the
    // edit box.
    if (FList.SelectedCount() < 2) {
        Prompts().Beep();
        Prompts().Information(
            this, QStringLiteral("Only choose two or more files can you start to merge."));
        return;
    }
    FList.MergeSelected(edtoutput->text());
    VSTFile->setFocus();
}

void TMainfrm::btnClipClick() {
    if (FList.Focused() == nullptr)
        return;
    // The order matters. The preview is stopped and the handlers detached before the clip window
    // borrows the player. The owner's clips are loaded into ClipList before the window opens. The
    // handlers come back only after it closes.
    StopPreview();
    DetachPlayerHandlers(); // the clip window takes the player over
    TJobRow* owner = FList.GetClipOwner();
    FList.LoadClipList(owner);
    if (OpenClip)
        OpenClip(owner);
    AttachPlayerHandlers();
    // ClipList is emptied once the window has finished with it, and the selection is narrowed to
    // the owner row alone.
    ClipList().clear();
    VSTFile->setFocus();
    FList.DeselectAll();
    FList.SetSelected(owner, true);
    FList.SetFocused(owner);
}

void TMainfrm::btnEditClick() {
    TJobRow* row = FList.GetSelectedItem();
    if (row == nullptr)
        return;
    // As with clips, the player is handed over without handlers and taken back once the window
    // returns. If OpenEdit is unset, only ItemChanged runs.
    StopPreview();
    DetachPlayerHandlers(); // the edit window takes the player over
    if (OpenEdit)
        OpenEdit(row);
    FList.ItemChanged(row); // its crop or watermark, which the list keeps
    AttachPlayerHandlers();
    VSTFile->setFocus();
}

void TMainfrm::btnFormatsClick() {
    TJobRow* row = FList.GetSelectedItem();
    if (row == nullptr)
        return;
    // Dialogs that do not borrow the player only pause the preview, so the file stays open.
    PausePreview();
    TFormatsfrm formats(FList, *row, edtoutput->text(), this);
    formats.exec();
}

void TMainfrm::mniTracksClick() {
    TJobRow* row = FList.GetSelectedItem();
    // Tracks are refused for merge items, matching the menu item that VSTFileChange disables for
    // them.
    if (row == nullptr || row->Item.IsMerge)
        return;
    PausePreview();
    TTracksfrm tracks(FList, *row, this);
    tracks.exec();
}

void TMainfrm::mniFileClick() {
    const TJobRow* row = FList.GetSelectedItem();
    if (row == nullptr)
        return;
    PausePreview();
    // Properties are read with the encoder's decoder, the same one used to add files.
    TFilePropertiesFrm properties(row->Item, FFEncoder.Decoder(), this);
    properties.exec();
}

// --- Output folder and conversion ------------------------------------------------------------

void TMainfrm::btnChangeClick() {
    // The chooser starts at the current edit text; an empty result means it was cancelled.
    const QString folder =
        Prompts().ChooseFolder(this, QStringLiteral("Select Output Folder"), edtoutput->text());
    if (folder.isEmpty())
        return;
    // When IsOnCdRom is unset, no folder is refused.
    if (IsOnCdRom && IsOnCdRom(folder)) {
        Prompts().Beep();
        Prompts().Information(this, QStringLiteral("Output folder cannot be located in CD-ROM!"));
        return;
    }
    // The edit box always shows the choice. The setting is stored and applied to the list's rows
    // only when the folder differs from the stored one.
    edtoutput->setText(folder);
    if (folder == AppSettings().OutputPath)
        return;
    StoreSetting(TSettingKey::OutputPath, folder);
    FList.ChangeOutputFolder(folder);
}

void TMainfrm::btnBrowseClick() {
    // The stored output path is opened, not the edit box text.
    Prompts().OpenFolder(AppSettings().OutputPath);
}

void TMainfrm::btnOptionClick() {
    Toptionfrm options(this);
    // The options dialog gets the same disc test, so a test can replace both at once.
    options.IsOnCdRom = IsOnCdRom;
    options.exec();
}

void TMainfrm::btnStartClick() {
    // At least one checked row is needed. The preview is stopped before the conversion window
    // opens, and nothing opens if OpenConversion is unset.
    if (!FList.HasCheckedItem()) {
        Prompts().Beep();
        Prompts().Information(this,
                              QStringLiteral("Please select at least one file needed to convert!"));
        return;
    }
    StopPreview();
    if (OpenConversion)
        OpenConversion();
}

// --- Help ------------------------------------------------------------------------------------

void TMainfrm::mniHelpClick() {
    // The help address is read from URL.cfg among the resources on each call.
    OpenWebPage(ReadWebAddresses(ResourcePath(QStringLiteral("URL.cfg"))).HelpPage);
}

void TMainfrm::mniAboutClick() {
    Taboutfrm about(this);
    about.exec();
}
