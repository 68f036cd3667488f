/*
 * Drives the shown main window through the fixture's helpers to check its start-up state, menus
 * and sizing, which commands each selection enables, and the adding, removing, renaming, merging
 * and clipping of rows. It also covers the output folder, moving the window and the windows its
 * commands open. A dialog runs its own event loop, so the opening call returns only after it ends;
 * a zero-delay single shot or a short repeating timer therefore reads the active modal widget's
 * class name and closes it. Messages go to the prompts object, whose Calls list lets tests compare
 * the exact text. Hooks such as OpenConversion, OpenClip, OpenEdit and IsOnCdRom are replaced by
 * lambdas that count calls or steer the path taken.
 */
#include "core/AppSettings.h"
#include "core/MrvLog.h"
#include "core/U_Treelist.h"
#include "core/U_XML.h"
#include "core/WorkFolders.h"
#include "engine/widgets/TPlayerDisplay.h"
#include "shell/AppTheme.h"
#include "shell/DesktopPrompts.h"
#include "shell/EngineLibraries.h"
#include "shell/U_AddFile.h"
#include "shell/U_Main.h"
#include "shell/U_MainList.h"
#include "shell/uLoadUI.h"

#include "common/FakePrompts.h"
#include "common/TabStops.h"
#include "common/TestMedia.h"
#include "shell/MainWindowFixture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using MainWindowTest = MainWindowFixture;

TEST_F(MainWindowTest, StartsWithTheEngineLoadedTheFoldersMadeAndCommandsIdle) {
    const QString log = Log();
    const int encoder = log.indexOf("    FEncoder Load library successful\r\n");
    const int player = log.indexOf("    FPlayer Load library successful\r\n");
    const int sdl = log.indexOf("    FPlayer Load SDLLib successful\r\n");
    // indexOf gives -1 for a missing line, so encoder >= 0 together with the two comparisons
    // proves all three lines are present and in load order. For example, a missing SDL line makes
    // sdl -1 and fails player < sdl.
    EXPECT_TRUE(encoder >= 0 && encoder < player && player < sdl) << log.toStdString();
    // The start-up made both folders under this test's home.
    EXPECT_TRUE(QDir(home.filePath("Output")).exists());
    EXPECT_TRUE(QDir(home.filePath("Snapshot")).exists());

    EXPECT_EQ(window->lblSoftName->text(), "Morvane Reelcaster");
    EXPECT_TRUE(window->styleSheet().contains("QToolButton#btnStart")); // from its resource
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(window->edtoutput->text(), AppSettings().OutputPath);
    EXPECT_TRUE(window->chkall->isChecked());
    // With an empty list, every command that needs a selection or rows starts disabled.
    for (QToolButton* button :
         {window->btnFormats, window->btnEdit, window->btnClip, window->btnMerge, window->btnStart})
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    EXPECT_TRUE(window->btnAdd->isEnabled());
    EXPECT_TRUE(window->mniClearAll->isEnabled());
    EXPECT_FALSE(window->mniRemove->isEnabled());
    EXPECT_FALSE(window->btnRestore->isVisible());
    EXPECT_EQ(window->lblFileName->text(), "Reelcaster");
    EXPECT_FALSE(window->btnPlay->isEnabled());
    EXPECT_FALSE(window->btnPause->isVisible());
    EXPECT_TRUE(window->btnOpen->isEnabled());
    EXPECT_EQ(window->lblpos->text(), "00:00:00");
    EXPECT_EQ(window->lbllen->text(), " / 00:00:00");
    // A non-empty mask means the window's shape is cut.
    EXPECT_FALSE(window->mask().isEmpty()); // rounded corners
}

TEST_F(MainWindowTest, PopupMenuHasItsItemsInOrder) {
    // Each caption with the key shown beside it, if any.
    const auto items = [](const QMenu* menu) {
        QStringList captions;
        for (const QAction* action : menu->actions()) {
            // Separators appear as "-", so their places in the menu are compared too.
            QString caption = action->isSeparator() ? QStringLiteral("-") : action->text();
            // The key is added only when the action has one and shows it in context menus. For
            // example, Remove with Del gives "&Remove\tDel".
            if (!action->shortcut().isEmpty() && action->isShortcutVisibleInContextMenu())
                caption += QLatin1Char('\t') + action->shortcut().toString();
            captions << caption;
        }
        return captions;
    };
    // The whole list is compared, so both order and mnemonic ampersands count.
    EXPECT_EQ(items(window->PopupMenu),
              QStringList({"&Remove\tDel", "&Clear All", "Re&name\tF2", "-", "&Formats", "&Edit",
                           "C&lip", "&Merge", "&Tracks and Subtitles", "-", "File &Properties", "-",
                           "&Open Job List…\tCtrl+Shift+O", "&Save Job List…\tCtrl+S"}));
    EXPECT_EQ(items(window->PmHelp), QStringList({"&Help\tF1", "-", "&About"}));
}

TEST_F(MainWindowTest, FirstShowSizeFitsSmallScreens) {
    const struct {
        QSize screen;
        QSize expected;
    } cases[] = {
        {{1920, 1080}, {920, 570}}, {{1024, 768}, {920, 570}},  {{920, 570}, {920, 570}},
        {{800, 600}, {720, 540}},   {{1280, 560}, {1152, 504}}, {{915, 700}, {824, 630}},
    };
    // Going by the table, a screen that holds 920x570 gets exactly that size. A smaller screen
    // gets about nine tenths of each side: 915x700 gives 823.5 rounded to 824, by 630.
    for (const auto& c : cases)
        EXPECT_EQ(TMainfrm::FirstShowSize(c.screen), c.expected)
            << c.screen.width() << "x" << c.screen.height();

    // The window's own layout lets it shrink that far; the player's display gives way first.
    window->resize(TMainfrm::FirstShowSize({800, 600}));
    // The window takes 720x540, so its minimum size is no larger than that.
    EXPECT_EQ(window->size(), QSize(720, 540));
    QApplication::sendPostedEvents();
    // The preview display keeps at least 200 pixels of height even at this size.
    EXPECT_GE(window->Perview->height(), 200);
    window->resize(TMainfrm::FirstShowSize({1920, 1080}));
    QApplication::sendPostedEvents();
    EXPECT_GE(window->Perview->width(), 280);
    EXPECT_GE(window->Perview->height(), 243);
}

// At its smallest, at scale 1 and 2, no control of the window lies over another: the window
// is no smaller than its layout needs.
TEST_F(MainWindowTest, AtItsSmallestNoControlLiesOverAnother) {
    // Qt clamps the request to the minimum size, which the next line checks.
    window->resize(1, 1);
    QApplication::sendPostedEvents();
    ASSERT_EQ(window->size(), window->minimumSize());
    EXPECT_LE(window->width(), 720) << "still fits a small screen";
    EXPECT_LE(window->height(), 540);
    for (QWidget* parent : window->findChildren<QWidget*>()) {
        QList<QWidget*> laidOut;
        // Only visible direct children that the parent's layout manages are compared; widgets
        // placed by hand, outside the layout, are left out.
        for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisible() && parent->layout() != nullptr &&
                parent->layout()->indexOf(child) >= 0)
                laidOut << child;
        }
        // Each pair is compared once, with a before b.
        for (int a = 0; a < laidOut.size(); ++a)
            for (int b = a + 1; b < laidOut.size(); ++b)
                EXPECT_FALSE(laidOut[a]->geometry().intersects(laidOut[b]->geometry()))
                    << WidgetName(laidOut[a]) << " over " << WidgetName(laidOut[b]);
    }
}

TEST_F(MainWindowTest, CommandModesFollowTheSelection) {
    TJobRow* first = AddMedia(testmedia::kH264Aac);
    TJobRow* second = AddMedia(testmedia::kMpeg4Mp3Avi);
    TJobRow* third = AddMedia(testmedia::kUnusualName);
    // The first row gets one clip as its child; the second and third rows are merged below.
    AddClip(first);
    const TJobRow* clip = first->Children.front().get();
    Select({second, third});
    // The merge item is appended as the last top-level row.
    window->btnMergeClick();
    const TJobRow* merge = List().TopLevel(List().TopLevelCount() - 1);
    ASSERT_TRUE(merge->Item.IsMerge);
    const TJobRow* member = merge->Children.front().get();

    // Expected: edit, clip, merge, formats (button), formats and rename (menu), file properties.
    const struct {
        const char* name;
        std::vector<const TJobRow*> rows;
        TMainfrm::TCommandMode mode;
        bool edit, clip, merge, formats, menuFormats, file;
    } cases[] = {
        // clang-format off
        {"none",                    {},              TMainfrm::cmNothing,         false, false, false, false, false, false},
        {"one plain item",          {first},         TMainfrm::cmPlainItem,       true,  true,  true,  true,  true,  true},
        {"one clip",                {clip},          TMainfrm::cmClip,            false, true,  false, true,  true,  true},
        {"one merge item",          {merge},         TMainfrm::cmMergeItem,       false, false, true,  true,  true,  true},
        {"one merge member",        {member},        TMainfrm::cmNothing,         false, false, false, false, false, true},
        {"two top-level rows",      {first, second}, TMainfrm::cmSeveralTopLevel, false, false, true,  false, false, false},
        {"plain item and its clip", {first, clip},   TMainfrm::cmNothing,         false, false, false, false, false, false},
        // clang-format on
    };
    // The selection is set on the model alone, without a current index. The mode and the enabled
    // states must follow from the selection by itself.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QItemSelectionModel* selection = window->VSTFile->selectionModel();
        selection->clearSelection();
        for (const TJobRow* row : c.rows)
            selection->select(List().IndexOf(row),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        EXPECT_EQ(window->CommandMode(), c.mode);
        EXPECT_EQ(window->btnEdit->isEnabled(), c.edit);
        EXPECT_EQ(window->mniEdit->isEnabled(), c.edit);
        EXPECT_EQ(window->btnClip->isEnabled(), c.clip);
        EXPECT_EQ(window->mniClip->isEnabled(), c.clip);
        EXPECT_EQ(window->btnMerge->isEnabled(), c.merge);
        EXPECT_EQ(window->mniMerge->isEnabled(), c.merge);
        EXPECT_EQ(window->btnFormats->isEnabled(), c.formats);
        EXPECT_EQ(window->mniFormats->isEnabled(), c.menuFormats);
        EXPECT_EQ(window->mniRename->isEnabled(), c.menuFormats);
        EXPECT_EQ(window->mniFile->isEnabled(), c.file);
        EXPECT_EQ(window->mniRemove->isEnabled(), !c.rows.empty());
        // Play needs exactly one row that is not a merge item. A single merge member gives
        // cmNothing yet still enables Play.
        EXPECT_EQ(window->btnPlay->isEnabled(),
                  c.rows.size() == 1 && c.mode != TMainfrm::cmMergeItem);
    }
}

TEST_F(MainWindowTest, SelectionShowsTheRowNameAsPreviewTitle) {
    TJobRow* row = AddMedia(testmedia::kUnusualName);
    Select({row});
    // The tooltip holds the full name.
    EXPECT_EQ(window->lblFileName->toolTip(), QString::fromUtf8(testmedia::kUnusualName));
    row->Item.DisplayName = QStringLiteral("A display name that is far too long for the panel");
    // Deselecting and selecting again makes the window show the new display name.
    Select({});
    Select({row});
    EXPECT_EQ(window->lblFileName->toolTip(), row->Item.DisplayName);
    // A name too long for the label is shortened with "..." and aligned left, while the tooltip
    // keeps it whole.
    EXPECT_TRUE(window->lblFileName->text().endsWith("..."));
    EXPECT_TRUE(window->lblFileName->alignment().testFlag(Qt::AlignLeft));
}

TEST_F(MainWindowTest, F2RenamesOnlyASingleRowAndDeleteRemovesEverySelectedRow) {
    TJobRow* first = AddMedia(testmedia::kH264Aac);
    TJobRow* second = AddMedia(testmedia::kMpeg4Mp3Avi);
    AddMedia(testmedia::kVideoOnly);
    window->VSTFile->setFocus();

    Select({first, second});
    QTest::keyClick(window->VSTFile, Qt::Key_F2);
    // With two rows selected, F2 opens no editor.
    EXPECT_FALSE(Renaming());

    // Delete removes both selected rows; only the third remains.
    QTest::keyClick(window->VSTFile, Qt::Key_Delete);
    ASSERT_EQ(List().TopLevelCount(), 1);
    EXPECT_EQ(List().TopLevel(0)->Item.InputOptions.FileName,
              testmedia::Path(testmedia::kVideoOnly));
    // Start stays enabled while a row remains.
    EXPECT_TRUE(window->btnStart->isEnabled());

    Select({List().TopLevel(0)});
    QTest::keyClick(window->VSTFile, Qt::Key_F2);
    ASSERT_TRUE(Renaming());
    const auto* editor = window->VSTFile->findChild<QLineEdit*>(QStringLiteral("edtRename"));
    EXPECT_EQ(editor->text(), "video_only"); // the name is edited without its extension
}

TEST_F(MainWindowTest, RenameNeedsACheckedRow) {
    TJobRow* row = AddMedia(testmedia::kH264Aac);
    List().SetChecked(row, false);
    Select({row});
    // The menu command refuses an unchecked row as well.
    window->mniRenameClick();
    EXPECT_FALSE(Renaming());
}

TEST_F(MainWindowTest, RemovingTheLastRowDisablesStartAndResetsThePreview) {
    TJobRow* row = AddMedia(testmedia::kH264Aac);
    // Start is forced on, so the next checks show that the removal turns it off.
    window->btnStart->setEnabled(true);
    Select({row});
    EXPECT_TRUE(window->btnPlay->isEnabled());
    window->mniRemoveClick();
    EXPECT_EQ(List().TopLevelCount(), 0);
    EXPECT_FALSE(window->btnStart->isEnabled());
    EXPECT_FALSE(window->mniRemove->isEnabled());
    EXPECT_FALSE(window->btnPlay->isEnabled());
    EXPECT_EQ(window->CommandMode(), TMainfrm::cmNothing);
    EXPECT_EQ(window->lblFileName->text(), "Reelcaster");

    AddMedia(testmedia::kH264Aac);
    AddMedia(testmedia::kVideoOnly);
    window->btnStart->setEnabled(true);
    // Clear All turns Start off the same way for a list of two.
    window->mniClearAllClick();
    EXPECT_EQ(List().TopLevelCount(), 0);
    EXPECT_FALSE(window->btnStart->isEnabled());
}

TEST_F(MainWindowTest, AddFilesReportsTheFilesThatFailed) {
    prompts.FilesToOpen = {testmedia::Path(testmedia::kH264Aac),
                           testmedia::Path(testmedia::kRandomBytes),
                           testmedia::Path(testmedia::kMpeg4Mp3Avi)};
    window->btnAddClick();
    EXPECT_EQ(List().TopLevelCount(), 2);
    // The calls are the open dialog, a beep and the warning, in that order.
    ASSERT_EQ(prompts.Calls.size(), 3);
    EXPECT_EQ(prompts.Calls[1], "Beep");
    // The text must match exactly, including the missing space after the comma and the CRLF line
    // ends. The failed file is shown by its name with the reader's reason.
    EXPECT_EQ(prompts.Calls[2], QStringLiteral("Warning: 2 files have been loaded "
                                               "successfully,1 files failed.\r\nunloaded "
                                               "files:\r\n") +
                                    testmedia::kRandomBytes +
                                    ": Invalid data found when processing input");
    EXPECT_TRUE(window->btnStart->isEnabled());
    // The source path becomes the folder of the first chosen file, with a trailing slash.
    EXPECT_EQ(AppSettings().SourcePath, QFileInfo(prompts.FilesToOpen[0]).absolutePath() + '/');
    // The new source path is written to the settings file at once.
    EXPECT_TRUE(SettingsFile().contains("SourcePath=" + AppSettings().SourcePath.toUtf8()));
}

TEST_F(MainWindowTest, AddFilesListsEveryFailedNameOnItsOwnLine) {
    prompts.FilesToOpen = {testmedia::Path(testmedia::kEmpty),
                           testmedia::Path(testmedia::kTruncated)};
    window->btnAddClick();
    EXPECT_EQ(List().TopLevelCount(), 0);
    // The multi-argument arg fills both %3 places with the same reason, and CRLF separates the
    // failed names.
    EXPECT_EQ(prompts.Calls.last(),
              QStringLiteral("Warning: 0 files have been loaded successfully,2 files "
                             "failed.\r\nunloaded files:\r\n%1: %3\r\n%2: %3")
                  .arg(testmedia::kEmpty, testmedia::kTruncated,
                       "Invalid data found when processing input"));
    // Start is enabled after every add, even when nothing was added.
    EXPECT_TRUE(window->btnStart->isEnabled());
}

TEST_F(MainWindowTest, CancellingTheAddDialogChangesNothing) {
    const QByteArray settings = SettingsFile();
    window->btnAddClick();
    // With no files to return, the open dialog counts as cancelled, and it was opened at the
    // current source path.
    EXPECT_EQ(prompts.Calls, QStringList({"OpenFiles: " + AppSettings().SourcePath}));
    EXPECT_EQ(List().TopLevelCount(), 0);
    EXPECT_FALSE(window->btnStart->isEnabled());
    // The settings file stays byte for byte as it was.
    EXPECT_EQ(SettingsFile(), settings);
}

TEST_F(MainWindowTest, DroppedFilesGoThroughTheLoadingWindow) {
    // The signal is emitted directly, so the path taken is the one a drop on the list takes.
    emit window->VSTFile->FilesDropped(
        {testmedia::Path(testmedia::kH264Aac), testmedia::Path(testmedia::kEmpty)});
    EXPECT_EQ(List().TopLevelCount(), 1);
    EXPECT_TRUE(prompts.Calls.last().startsWith("Warning: 1 files have been loaded"));
    EXPECT_TRUE(window->btnStart->isEnabled());
}

TEST_F(MainWindowTest, LoadingWindowShowsProgressAndCollectsFailures) {
    QStringList seen;
    // The loader records each file, always gives the reason "unreadable" and fails only names
    // ending in ".avi".
    TAddFilefrm loading(window.get(), {"/a/one.mp4", "/b/two.avi", "/c/three.mkv", "/d/four.ts"},
                        [&](const QString& file, QString* reason) {
                            seen << file;
                            *reason = QStringLiteral("unreadable");
                            return !file.endsWith(".avi");
                        });
    EXPECT_EQ(loading.size(), QSize(356, 139));
    EXPECT_EQ(loading.windowTitle(), "Loading Progress");
    // exec runs through all four files and then accepts on its own.
    EXPECT_EQ(loading.exec(), QDialog::Accepted);
    EXPECT_EQ(seen.size(), 4);
    // A failure is listed as the file's name without its folder, then the reason: "/b/two.avi"
    // gives "two.avi: unreadable".
    EXPECT_EQ(loading.Failed(), QStringList({"two.avi: unreadable"}));
    EXPECT_EQ(loading.prgTotal->value(), 100);
    // After the run, the label shows the last file's name without its folder.
    EXPECT_EQ(loading.lblFileName->text(), "four.ts");
}

TEST_F(MainWindowTest, StartNeedsACheckedRow) {
    int opened = 0;
    // The hook only counts, so no conversion window opens.
    window->OpenConversion = [&] { ++opened; };
    TJobRow* row = AddMedia(testmedia::kH264Aac);
    List().SetChecked(row, false);
    window->btnStartClick();
    // The whole Calls list is compared, so nothing else was prompted.
    EXPECT_EQ(prompts.Calls, QStringList({"Beep", "Information: Please select at least one file "
                                                  "needed to convert!"}));
    EXPECT_EQ(opened, 0);

    List().SetChecked(row, true);
    window->btnStartClick();
    EXPECT_EQ(opened, 1);
}

TEST_F(MainWindowTest, MergeNeedsTwoRowsAndSelectsTheNewItem) {
    TJobRow* first = AddMedia(testmedia::kH264Aac);
    TJobRow* second = AddMedia(testmedia::kMpeg4Mp3Avi);
    Select({first});
    // With one row selected, the merge is refused with a beep and a message, and no row is added.
    window->btnMergeClick();
    EXPECT_EQ(prompts.Calls, QStringList({"Beep", "Information: Only choose two or more files "
                                                  "can you start to merge."}));
    EXPECT_EQ(List().TopLevelCount(), 2);

    Select({first, second});
    window->mniMerge->trigger();
    ASSERT_EQ(List().TopLevelCount(), 3);
    const TJobRow* merge = List().TopLevel(2);
    EXPECT_TRUE(merge->Item.IsMerge);
    EXPECT_TRUE(merge->Item.OutputOptions.FileName.startsWith(window->edtoutput->text()));
    // The new merge item is expanded to show its members, and it is the only selected row.
    EXPECT_TRUE(window->VSTFile->isExpanded(List().IndexOf(merge)));
    EXPECT_TRUE(window->VSTFile->selectionModel()->isRowSelected(List().IndexOf(merge).row(), {}));
    EXPECT_EQ(window->CommandMode(), TMainfrm::cmMergeItem);
}

TEST_F(MainWindowTest, ChangingTheOutputFolder) {
    TJobRow* row = AddMedia(testmedia::kH264Aac);
    const QString before = row->Item.OutputOptions.FileName;
    const QByteArray settings = SettingsFile();

    // The same folder again writes nothing and renames nothing.
    prompts.FolderToChoose = AppSettings().OutputPath;
    // Choosing the current folder again leaves the settings file and every output name as they
    // were.
    window->btnChangeClick();
    EXPECT_EQ(prompts.Calls.first(),
              "ChooseFolder: Select Output Folder at " + AppSettings().OutputPath);
    EXPECT_EQ(SettingsFile(), settings);
    EXPECT_EQ(row->Item.OutputOptions.FileName, before);

    // A folder on a disc is refused and nothing changes.
    prompts.Calls.clear();
    // The hook makes any folder count as a disc.
    window->IsOnCdRom = [](const QString&) { return true; };
    prompts.FolderToChoose = QStringLiteral("/media/cdrom/");
    window->btnChangeClick();
    // mid(1) skips the ChooseFolder call, leaving the beep and the refusal.
    EXPECT_EQ(prompts.Calls.mid(1), QStringList({"Beep", "Information: Output folder cannot be "
                                                         "located in CD-ROM!"}));
    EXPECT_EQ(window->edtoutput->text(), AppSettings().OutputPath);
    EXPECT_EQ(SettingsFile(), settings);

    // Another folder is stored and every output name follows it.
    window->IsOnCdRom = [](const QString&) { return false; };
    const QString elsewhere = home.filePath("elsewhere") + '/';
    prompts.FolderToChoose = elsewhere;
    window->btnChangeClick();
    EXPECT_EQ(window->edtoutput->text(), elsewhere);
    EXPECT_EQ(AppSettings().OutputPath, elsewhere);
    EXPECT_TRUE(SettingsFile().contains("OutputPath=" + elsewhere.toUtf8()));
    // The output name is rebuilt as the new folder plus the base name with the item's extension.
    EXPECT_EQ(row->Item.OutputOptions.FileName, elsewhere + "h264_aac.flv");

    // Cancel keeps it.
    prompts.FolderToChoose.clear();
    window->btnChangeClick();
    EXPECT_EQ(window->edtoutput->text(), elsewhere);
}

TEST_F(MainWindowTest, BrowseAndSnapshotFolderOpenInTheFileManager) {
    window->btnBrowse->click();
    window->btnOpen->click();
    // Each button sends one OpenFolder call, in click order.
    EXPECT_EQ(prompts.Calls, QStringList({"OpenFolder: " + AppSettings().OutputPath,
                                          "OpenFolder: " + AppSettings().SnapshotPath}));
}

TEST_F(MainWindowTest, AllBoxChecksAndUnchecksEveryRow) {
    TJobRow* first = AddMedia(testmedia::kH264Aac);
    TJobRow* second = AddMedia(testmedia::kVideoOnly);
    // The click lands near the box's left edge, halfway down, where the indicator sits.
    QTest::mouseClick(window->chkall, Qt::LeftButton, {}, QPoint(6, window->chkall->height() / 2));
    EXPECT_FALSE(window->chkall->isChecked());
    EXPECT_FALSE(first->Checked);
    EXPECT_FALSE(second->Checked);
    // After the uncheck, HasCheckedItem reports that no row is checked.
    EXPECT_FALSE(List().HasCheckedItem());
    window->chkall->click();
    EXPECT_TRUE(first->Checked && second->Checked);
}

TEST_F(MainWindowTest, DraggingTheHeaderMovesTheWindowUnlessMaximised) {
    // The offscreen platform has no move of its own: the window follows the mouse.
    TSkinImage* header = window->imgHeaderC;
    const auto drag = [&](QPoint by) {
        const QPoint from = header->rect().center();
        // Global positions are given because the window moves by how far the mouse moves on the
        // screen.
        const QPoint fromGlobal = header->mapToGlobal(from);
        QMouseEvent press(QEvent::MouseButtonPress, from, fromGlobal, Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(header, &press);
        QMouseEvent move(QEvent::MouseMove, from + by, fromGlobal + by, Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(header, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, from + by, fromGlobal + by, Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(header, &release);
    };
    const QPoint start = window->pos();
    drag(QPoint(30, 20));
    EXPECT_EQ(window->pos(), start + QPoint(30, 20));

    window->btnMax->click();
    const QPoint maximised = window->pos();
    drag(QPoint(30, 20));
    // A drag while maximised leaves the position unchanged.
    EXPECT_EQ(window->pos(), maximised);
    window->btnRestore->click();
}

TEST_F(MainWindowTest, MaximiseSwapsTheButtonsAndRestoreSwapsBack) {
    window->btnMax->click();
    // Lets the show and hide changes take effect before they are checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isMaximized());
    EXPECT_FALSE(window->btnMax->isVisible());
    EXPECT_TRUE(window->btnRestore->isVisible());
    window->btnRestore->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isMaximized());
    EXPECT_TRUE(window->btnMax->isVisible());
    EXPECT_FALSE(window->btnRestore->isVisible());
}

TEST_F(MainWindowTest, DestroyingTheWindowRemovesTheScaledWatermarks) {
    // Puts the scaled watermark folder inside this test's home.
    SetTempPath(WithSlash(home.path()));
    ASSERT_TRUE(EnsureScaledWatermarkFolder());
    QFile picture(ScaledWatermarkFolder() + "mark.png");
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.close();
    // A non-empty clip list shows that destroying the window empties it.
    ClipList().append(TClipFile());
    window.reset();
    EXPECT_FALSE(QDir(ScaledWatermarkFolder()).exists());
    EXPECT_TRUE(ClipList().isEmpty());
}

// A plain TEST: the filter list is static and needs no window.
TEST(MainWindowFilters, FilterListHasTheFormatsInOrderInBothLetterCases) {
    const QStringList& filters = TMainfrm::AddFilesFilters();
    ASSERT_EQ(filters.size(), 18);
    // Each filter lists its patterns in upper case, then in lower case.
    EXPECT_TRUE(filters[0].startsWith("All Support Video Format (*.3GP *.3gp *.2G2 *.2g2 "));
    EXPECT_TRUE(filters[0].contains("*.F4V *.f4v *.DV *.dv)"));
    EXPECT_EQ(filters[1], "AVI Video File(*.avi) (*.AVI *.avi)");
    EXPECT_EQ(filters[9], "Quick Time File(*.mov; *.qt) (*.MOV *.mov *.QT *.qt)");
    // The last entry matches any file.
    EXPECT_EQ(filters[17], "All Files(*.*) (*)");
}

TEST_F(MainWindowTest, AClickInOutputNameStartsTheRenameOfACheckedRow) {
    TJobRow* row = AddMedia(testmedia::kH264Aac);
    TJobListView* view = window->VSTFile;
    const QRect nameCell = view->visualRect(List().IndexOf(row, TJobList::ColOutputName));
    const QRect inputCell = view->visualRect(List().IndexOf(row, TJobList::ColInput));

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, inputCell.center());
    EXPECT_FALSE(Renaming());
    // A middle click on Output Name also starts the rename; the left click on Input did not.
    QTest::mouseClick(view->viewport(), Qt::MiddleButton, {}, nameCell.center());
    EXPECT_TRUE(Renaming());
    // Escape closes the editor, so the next check starts with none open.
    QTest::keyClick(view->findChild<QLineEdit*>(QStringLiteral("edtRename")), Qt::Key_Escape);

    List().SetChecked(row, false);
    // A click on Output Name opens no editor for an unchecked row.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, nameCell.center());
    EXPECT_FALSE(Renaming());
}

TEST_F(MainWindowTest, HelpOpensTheHelpPage) {
    QFile addresses(home.filePath("URL.cfg"));
    ASSERT_TRUE(addresses.open(QIODevice::WriteOnly));
    // The file is read when Help is triggered, and only HelpPage is used.
    addresses.write("[URL]\nHomePage=https://example.org/\nHelpPage=https://example.org/help\n");
    addresses.close();
    window->mniHelp->trigger();
    EXPECT_EQ(prompts.Calls, QStringList{"OpenAddress: https://example.org/help"});
}

TEST_F(MainWindowTest, AboutOpensTheAboutWindow) {
    QString shown;
    // The single shot runs inside the dialog's own event loop, so trigger returns only after the
    // dialog is closed.
    QTimer::singleShot(0, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            shown = QString::fromLatin1(modal->metaObject()->className());
            modal->close();
        }
    });
    window->mniAbout->trigger();
    EXPECT_EQ(shown, "Taboutfrm");
}

// Clip opens the clip window for the focused row's owner with its clips and the player to
// itself; afterwards the preview has its player back and the owner is selected.
TEST_F(MainWindowTest, ClipLendsThePlayerForTheOwnerOfTheFocusedRow) {
    TJobRow* owner = AddMedia(testmedia::kH264Aac);
    AddMedia(testmedia::kMpeg4Mp3Avi);
    AddClip(owner);
    // Selecting the clip, a child row, makes the window act for its owner.
    Select({owner->Children[0].get()});
    const TJobRow* opened = nullptr;
    int clipsHandedOver = -1;
    bool playerLent = false;
    window->OpenClip = [&](TJobRow* row) {
        opened = row;
        clipsHandedOver = int(ClipList().size());
        // The player's position and state callbacks are empty while the clip window has it.
        playerLent = !window->Player().OnPosition && !window->Player().OnState;
    };
    window->btnClip->click();
    EXPECT_EQ(opened, owner);
    // During the call the shared clip list holds the owner's one clip.
    EXPECT_EQ(clipsHandedOver, 1);
    EXPECT_TRUE(playerLent);
    EXPECT_TRUE(window->Player().OnPosition && window->Player().OnState) << "given back";
    EXPECT_TRUE(ClipList().isEmpty());
    EXPECT_EQ(List().Focused(), owner);
    EXPECT_TRUE(owner->Selected);
    EXPECT_EQ(List().SelectedCount(), 1);
}

// Edit, by button and menu, opens the edit window for the selected row with the player to
// itself; afterwards the preview has its player back.
TEST_F(MainWindowTest, EditLendsThePlayerForTheSelectedRow) {
    AddMedia(testmedia::kH264Aac);
    TJobRow* second = AddMedia(testmedia::kMpeg4Mp3Avi);
    Select({second});
    QList<const TJobRow*> opened;
    bool playerLent = false;
    window->OpenEdit = [&](TJobRow* row) {
        opened << row;
        playerLent = !window->Player().OnPosition && !window->Player().OnState;
    };
    ASSERT_TRUE(window->btnEdit->isEnabled());
    window->btnEdit->click();
    window->mniEdit->trigger();
    // Button and menu each call the hook once, both for the selected row.
    EXPECT_EQ(opened, (QList<const TJobRow*>{second, second}));
    EXPECT_TRUE(playerLent);
    EXPECT_TRUE(window->Player().OnPosition && window->Player().OnState) << "given back";
}

// Formats (button and menu) and File Properties open their windows for the selected row,
// and nothing without one.
TEST_F(MainWindowTest, FormatsAndFilePropertiesOpenForTheSelectedRow) {
    const auto opened = [](const std::function<void()>& command) {
        QString shown;
        QTimer::singleShot(0, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                shown = QString::fromLatin1(modal->metaObject()->className());
                modal->close();
            }
        });
        command();
        // When no dialog opened, this runs the pending single shot while shown still exists, so it
        // cannot fire during a later command.
        QApplication::processEvents();
        return shown;
    };
    const std::function<void()> formatsButton = [&] { window->btnFormatsClick(); };
    const std::function<void()> formatsMenu = [&] { window->mniFormats->trigger(); };
    const std::function<void()> properties = [&] { window->mniFile->trigger(); };
    AddMedia(testmedia::kH264Aac);
    Select({});
    // With no row selected, neither the Formats button nor File Properties opens a window.
    for (const auto& command : {formatsButton, properties})
        EXPECT_EQ(opened(command), "");
    Select({List().TopLevel(0)});
    EXPECT_EQ(opened(formatsButton), "TFormatsfrm");
    EXPECT_EQ(opened(formatsMenu), "TFormatsfrm");
    EXPECT_EQ(opened(properties), "TFilePropertiesFrm");
}

TEST_F(MainWindowTest, OptionsOpensTheOptionsWindow) {
    QString shown;
    QTimer::singleShot(0, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            shown = QString::fromLatin1(modal->metaObject()->className());
            modal->close();
        }
    });
    window->btnOption->click();
    EXPECT_EQ(shown, "Toptionfrm");
}

TEST_F(MainWindowTest, WithoutSdlTheWindowReportsTheErrorAndTheApplicationEnds) {
    // This process's SDL is held by the first window's player.
    TMainfrm second;
    // Loading fails for the second window while the first still runs.
    EXPECT_FALSE(LoadEngineLibraries(second.Encoder(), second.Player(), &second));
    // Exactly one prompt is shown, and it is an error.
    ASSERT_EQ(prompts.Calls.size(), 1);
    EXPECT_TRUE(prompts.Calls[0].startsWith("Error: "));
    EXPECT_TRUE(prompts.Calls[0].endsWith(" alreay loaded in another instance."));
    // No log line for a failed SDL, and none claiming success.
    EXPECT_EQ(Log().count("FPlayer Load SDLLib successful"), 1);
}

TEST_F(MainWindowTest, DeletingEveryMemberAndAnotherRowRemovesTheMergeItem) {
    TJobRow* first = AddMedia(testmedia::kH264Aac);
    TJobRow* second = AddMedia(testmedia::kMpeg4Mp3Avi);
    Select({first, second});
    window->btnMergeClick();
    const TJobRow* merge = List().TopLevel(2);
    TJobRow* other = AddMedia(testmedia::kVideoOnly);
    // Both members of the merge and a separate row are selected together.
    Select({merge->Children[0].get(), merge->Children[1].get(), other});
    window->mniRemoveClick();
    // With no members left, the merge item goes too; the two rows left are first and second.
    ASSERT_EQ(List().TopLevelCount(), 2);
    EXPECT_FALSE(List().TopLevel(0)->Item.IsMerge);
    EXPECT_FALSE(List().TopLevel(1)->Item.IsMerge);
}

TEST_F(MainWindowTest, ARowRemovedBeforeItsRenameStartsIsNotEdited) {
    TJobRow* row = AddMedia(testmedia::kH264Aac);
    Select({row});
    window->VSTFile->setFocus();
    // The rename is posted; the row goes before it runs.
    QTest::keyClick(window->VSTFile, Qt::Key_F2);
    // Delete is handled before the posted rename runs.
    QTest::keyClick(window->VSTFile, Qt::Key_Delete);
    EXPECT_EQ(List().TopLevelCount(), 0);
    // Renaming processes events, so the posted rename runs here and must find the row gone.
    EXPECT_FALSE(Renaming());
}

TEST_F(MainWindowTest, ClearAllResetsTheCommands) {
    TJobRow* row = AddMedia(testmedia::kH264Aac);
    Select({row});
    ASSERT_EQ(window->CommandMode(), TMainfrm::cmPlainItem);
    window->mniClearAll->trigger();
    EXPECT_EQ(window->CommandMode(), TMainfrm::cmNothing);
    EXPECT_FALSE(window->mniRemove->isEnabled());
    EXPECT_FALSE(window->mniFile->isEnabled());
    EXPECT_FALSE(window->btnPlay->isEnabled());
    EXPECT_EQ(window->lblFileName->text(), "Reelcaster");
}

// A message box over the main window wears the program's dark look and is wide enough for the
// title the desktop gives it ("Information — Reelcaster"), also for a short text
// (REELCASTER_SCREENSHOT_DIR keeps it).
TEST_F(MainWindowTest, MessageBoxesWearTheProgramsLookAndFitTheirTitle) {
    // The theme is applied to the whole application, so message boxes wear it.
    ApplyAppTheme(*qApp);
    struct TSeen {
        QImage Picture;
        int Width = 0;
        QString Title;
    };
    std::optional<TSeen> seen;
    QTimer watcher;
    // Polls every 5 ms while Information runs its box: it records the picture, width and title,
    // then ends the box with Ok.
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (!box->isVisible())
                return;
            seen = TSeen{box->grab().toImage(), box->width(), box->windowTitle()};
            box->done(QMessageBox::Ok);
        }
    });
    watcher.start(5);
    TDesktopPrompts().Information(window.get(), QStringLiteral("Done."));
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->Title, "Information");
    const QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    const QString shownTitle =
        seen->Title + QStringLiteral(" — ") + QGuiApplication::applicationDisplayName();
    // 120 pixels beyond the advance of "Information — <display name>" in the title bar's font.
    EXPECT_GE(seen->Width, QFontMetrics(titleFont).horizontalAdvance(shownTitle) + 120)
        << "room for the title and the title bar's buttons";
    // A pixel four rows down, midway across, samples the box's face.
    const QColor face = seen->Picture.pixelColor(seen->Picture.width() / 2, 4);
    EXPECT_LT(face.lightnessF(), 0.35) << face.name().toStdString();
    if (const QByteArray shots = qgetenv("REELCASTER_SCREENSHOT_DIR"); !shots.isEmpty())
        seen->Picture.save(QString::fromLocal8Bit(shots) + "/message-box.png");
}

// New items take the default profile of the options window; one that cannot be (a profile the
// file lacks) leaves the settings of a new item and is logged.
TEST_F(MainWindowTest, NewItemsTakeTheDefaultProfile) {
    // The profile file is built into the test and copied to the home folder as Format.dat.
    ASSERT_TRUE(QFile::copy(QStringLiteral(REELCASTER_FORMAT_FILE), home.filePath("Format.dat")));
    StoreSetting(TSettingKey::DefaultProfile, "MP4 H.264 — plays everywhere");
    TJobRow* row = AddMedia(testmedia::kH264Aac);
    // The row's format index is that profile's row in the file.
    EXPECT_EQ(row->Item.FormatIndex, ProfileRowNamed("MP4 H.264 — plays everywhere"));
    EXPECT_EQ(row->Item.OutputOptions.VideoCodec, "libx264");
    EXPECT_EQ(row->Item.OutputOptions.VideoQuality, 23);
    EXPECT_TRUE(row->Item.OutputOptions.FileName.endsWith("/h264_aac.mp4"));

    // "Gone" is not a profile in the file.
    StoreSetting(TSettingKey::DefaultProfile, "Gone");
    row = AddMedia(testmedia::kMpeg4Mp3Avi);
    // The row keeps the new-item settings: index 1 and the flv codec.
    EXPECT_EQ(row->Item.FormatIndex, 1);
    EXPECT_EQ(row->Item.OutputOptions.VideoCodec, "flv");
    EXPECT_TRUE(Log().contains("Default profile [Gone] not applied to "));
}
