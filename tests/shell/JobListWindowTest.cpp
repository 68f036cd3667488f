// The job list that survives: kept in the data folder as it changes, offered back at the next
// start, opened and saved by the user; and a window killed outright (SIGKILL) in the middle of
// its work, whose list comes back whole.

#include "core/AppFolders.h"
#include "core/JobListFile.h"
#include "shell/U_MainList.h"

#include "MainWindowFixture.h"

#include "common/Conversion.h"
#include "common/Process.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>
#include <QToolButton>

#include <csignal>

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class JobListWindowTest : public MainWindowFixture {
protected:
    QString Kept() const { return home.filePath("JobList.json"); }
    // The window closed and opened again on the same data folder, as at the next start.
    void Restart() {
        window.reset();
        window = std::make_unique<TMainfrm>();
        ASSERT_TRUE(LoadEngineLibraries(window->Encoder(), window->Player(), window.get()));
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The question comes once the window is up.
        QTest::qWait(0);
        QCoreApplication::processEvents();
    }
    // Rows as the list shows them: name, check and output name, children indented.
    QStringList Rows() {
        QStringList rows;
        for (const TJobRow* row : List().AllRows())
            rows << QStringLiteral("%1%2 %3 %4")
                        .arg(row->IsTopLevel() ? "" : "  ", ItemName(row->Item),
                             row->Checked ? "[x]" : "[ ]",
                             QFileInfo(row->Item.OutputOptions.FileName).fileName());
        return rows;
    }
};

} // namespace

TEST_F(JobListWindowTest, TheListIsKeptAndOfferedAtTheNextStart) {
    TJobRow* first = AddMedia(testmedia::kH264Aac);
    AddMedia(testmedia::kMpeg4Mp3Avi);
    AddClip(first);
    first->Item.CropEnabled = true;
    first->Item.CropRect = {10, 20, 310, 220};
    List().ItemChanged(first); // as the edit window's OK does
    window->FlushKeptJobList();
    EXPECT_EQ(SavedJobListRows(ReadAll(Kept())), 2);
    const QStringList shown = Rows();
    const TFileOption firstItem = first->Item;

    // Yes: the same rows with the same settings.
    prompts.YesNoAnswer = true;
    Restart();
    EXPECT_EQ(prompts.Calls,
              QStringList{"YesNo: The last run left a job list of 2 items. Restore it?"});
    EXPECT_EQ(Rows(), shown);
    ASSERT_EQ(List().TopLevelCount(), 2);
    EXPECT_EQ(List().TopLevel(0)->Item, firstItem);
    EXPECT_TRUE(window->btnStart->isEnabled());

    // No: an empty list, and the old one kept aside (not deleted).
    prompts.Calls.clear();
    prompts.YesNoAnswer = false;
    window->FlushKeptJobList();
    Restart();
    EXPECT_EQ(prompts.Calls.size(), 1);
    EXPECT_EQ(List().TopLevelCount(), 0);
    EXPECT_EQ(SavedJobListRows(ReadAll(home.filePath("JobList-previous.json"))), 2);

    // An empty list asks nothing; a damaged one says so and is kept aside too.
    prompts.Calls.clear();
    Restart();
    EXPECT_EQ(prompts.Calls, QStringList());
    window.reset();
    {
        QFile damaged(Kept());
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write("{\"Format\": \"Reelcaster job list\", \"Rows\": [");
    }
    Restart();
    EXPECT_EQ(prompts.Calls,
              QStringList{"Warning: The job list of the last run cannot be restored: it is "
                          "damaged. It was kept as " +
                          home.filePath("JobList-previous.json") + "."});
    EXPECT_EQ(ReadAll(home.filePath("JobList-previous.json")),
              "{\"Format\": \"Reelcaster job list\", \"Rows\": [");
}

TEST_F(JobListWindowTest, ARestoredListSaysWhatItCouldNotLoad) {
    AddMedia(testmedia::kH264Aac);
    TJobRow* gone = AddMedia(testmedia::kH264Aac);
    const QString copy = home.filePath("copy.mp4");
    ASSERT_TRUE(QFile::copy(testmedia::Path(testmedia::kH264Aac), copy));
    gone->Item.InputOptions.FileName = copy;
    List().ItemChanged(gone);
    window->FlushKeptJobList();
    ASSERT_TRUE(QFile::remove(copy));

    prompts.YesNoAnswer = true;
    Restart();
    ASSERT_EQ(prompts.Calls.size(), 2);
    EXPECT_EQ(prompts.Calls[1], "Warning: Not all of the last job list could be loaded:\r\n"
                                "copy.mp4: the source file " +
                                    copy + " is gone.");
    EXPECT_EQ(List().TopLevelCount(), 1);
}

TEST_F(JobListWindowTest, OpenAndSaveByMenuAndKeys) {
    AddMedia(testmedia::kH264Aac);
    AddMedia(testmedia::kAudioOnly);
    const QStringList shown = Rows();
    const QString saved = home.filePath("mine.json");

    // The list's menu holds both, with their keys.
    QStringList captions;
    for (const QAction* action : window->PopupMenu->actions())
        captions << action->text() + QLatin1Char('\t') + action->shortcut().toString();
    EXPECT_TRUE(captions.contains("&Open Job List…\tCtrl+Shift+O"));
    EXPECT_TRUE(captions.contains("&Save Job List…\tCtrl+S"));

    prompts.FileToSave = saved;
    window->activateWindow(); // the keys are the window's
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window->VSTFile, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(prompts.Calls.size(), 1);
    EXPECT_TRUE(prompts.Calls[0].startsWith("SaveFile: Save Job List at "));
    EXPECT_EQ(SavedJobListRows(ReadAll(saved)), 2);

    // Opening replaces the list, once the user agrees.
    List().Clear();
    AddMedia(testmedia::kMpeg4Mp3Avi);
    prompts.Calls.clear();
    prompts.FileToOpen = saved;
    prompts.ConfirmAnswer = false;
    window->activateWindow(); // again: adding the file had a window of its own
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window->VSTFile, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_FALSE(prompts.Calls.isEmpty());
    EXPECT_EQ(prompts.Calls.last(),
              "Confirm: Replace the 1 items of the job list with those of mine.json?");
    EXPECT_EQ(List().TopLevelCount(), 1);
    prompts.ConfirmAnswer = true;
    window->mniOpenJobList->trigger();
    EXPECT_EQ(Rows(), shown);

    // What is no job list is refused, the list left as it was.
    const QString noise = home.filePath("noise.json");
    {
        QFile file(noise);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[1, 2, 3]");
    }
    prompts.Calls.clear();
    prompts.FileToOpen = noise;
    window->mniOpenJobList->trigger();
    ASSERT_FALSE(prompts.Calls.isEmpty());
    EXPECT_EQ(prompts.Calls.last(), "Error: " + noise + " is no job list, or it is damaged.");
    EXPECT_EQ(Rows(), shown);

    // A folder that cannot be written is told.
    prompts.FileToSave = home.filePath("no such folder/list.json");
    window->mniSaveJobList->trigger();
    EXPECT_TRUE(prompts.Calls.last().startsWith("Error: Cannot save the job list to " +
                                                home.filePath("no such folder/list.json") + ": "));
}

// The child half of the next test: a window that builds a list with a clip, a crop and a merge,
// converts it, and is killed outright once its list is kept. It runs in a process of its own.
TEST_F(JobListWindowTest, KilledChild) {
    const QByteArray childHome = qgetenv("REELCASTER_KILLED_HOME");
    if (childHome.isEmpty())
        GTEST_SKIP() << "runs as the child of KilledWindowsListComesBackWhole";
    // The fixture's folder is not the parent's: the window starts again on the parent's.
    window.reset();
    ReleaseSettings();
    ReleaseActivityLog();
    const QString folder = QString::fromLocal8Bit(childHome) + QLatin1Char('/');
    qputenv("REELCASTER_HOME", childHome);
    StartActivityLog(folder);
    LoadSettings(folder);
    window = std::make_unique<TMainfrm>();
    ASSERT_TRUE(LoadEngineLibraries(window->Encoder(), window->Player(), window.get()));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QCoreApplication::processEvents();

    TJobRow* first = AddMedia(testmedia::kH264Aac);
    TJobRow* second = AddMedia(testmedia::kMpeg4Mp3Avi);
    TJobRow* third = AddMedia(testmedia::kVideoOnly);
    AddClip(first, 1000000, 2000000);
    second->Item.CropEnabled = true;
    second->Item.CropRect = {40, 30, 280, 210};
    second->Item.OutputFrameSize = QStringLiteral("240x180");
    List().ItemChanged(second);
    Select({second, third});
    window->btnMergeClick();
    ASSERT_TRUE(ConvertCheckedItems(List()));
    window->FlushKeptJobList();
    ASSERT_TRUE(QFile::copy(folder + "JobList.json", folder + "expected.json"));
    std::raise(SIGKILL);
}

TEST_F(JobListWindowTest, AKilledWindowsListComesBackWhole) {
    QTemporaryDir childHome;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("REELCASTER_KILLED_HOME", childHome.path());
    const TProcessResult child = RunProgram(QCoreApplication::applicationFilePath(),
                                            {"--gtest_filter=JobListWindowTest.KilledChild"}, env);
    ASSERT_TRUE(child.Crashed) << child.Err.toStdString();
    const QByteArray expected = ReadAll(childHome.filePath("expected.json"));
    // The three items (the first with its clip; the merged ones unchecked) and the merge.
    ASSERT_EQ(SavedJobListRows(expected), 4);

    // What the killed window converted, put aside for the comparison.
    QDir output(childHome.filePath("Output"));
    const QStringList before = output.entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(before.size(), 2) << "the clip and the merge (their sources are unchecked)";
    QDir().mkpath(childHome.filePath("before"));
    for (const QString& name : before)
        ASSERT_TRUE(QFile::rename(output.filePath(name), childHome.filePath("before/" + name)));

    // The next start on its folder, answered Yes: the same rows, converted to the same files.
    window.reset();
    ReleaseSettings();
    ReleaseActivityLog();
    qputenv("REELCASTER_HOME", childHome.path().toUtf8());
    StartActivityLog(WithSlash(childHome.path()));
    LoadSettings(WithSlash(childHome.path()));
    prompts.YesNoAnswer = true;
    window = std::make_unique<TMainfrm>();
    ASSERT_TRUE(LoadEngineLibraries(window->Encoder(), window->Player(), window.get()));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompts.Calls.isEmpty(); }, 5000));
    EXPECT_EQ(prompts.Calls.first(), "YesNo: The last run left a job list of 4 items. Restore it?");
    EXPECT_EQ(JobListToJson(List()), expected);
    ASSERT_TRUE(ConvertCheckedItems(List()));
    EXPECT_EQ(output.entryList(QDir::Files, QDir::Name), before);
    for (const QString& name : before) {
        SCOPED_TRACE(name.toStdString());
        const QJsonArray now = FFprobe(output.filePath(name))["streams"].toArray();
        const QJsonArray then = FFprobe(childHome.filePath("before/" + name))["streams"].toArray();
        ASSERT_EQ(now.size(), then.size());
        for (qsizetype s = 0; s < now.size(); ++s) {
            for (const char* key : {"codec_name", "width", "height", "sample_rate", "channels"})
                EXPECT_EQ(now[s][key], then[s][key]) << key;
            EXPECT_NEAR(now[s]["duration"].toString().toDouble(),
                        then[s]["duration"].toString().toDouble(), 0.05);
        }
    }
    window.reset();
    ReleaseSettings();
    ReleaseActivityLog();
    qputenv("REELCASTER_HOME", home.path().toUtf8()); // for the fixture's own end
    StartActivityLog(WithSlash(home.path()));
    LoadSettings(WithSlash(home.path()));
}
