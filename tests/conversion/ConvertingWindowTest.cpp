/*
 * Drives the conversion window end to end. Each test gets a temporary home with its own settings
 * and activity log, copies test media into a source folder and adds it to a job list. It then runs
 * a TConvertingfrm over that list and checks what the window showed, which prompts the fake
 * prompts recorded, which output files exist and what the log holds. Shutdown requests and folder
 * openings are only counted. Hooks such as AtFirstReport and queued single-shot timers act on the
 * window while it runs, always from its own event loop.
 */
#include "conversion/U_Converting.h"
#include "conversion/U_ConvertingView.h"
#include "conversion/U_shutDown.h"
#include "conversion/U_shutDownRequest.h"
#include "core/AppSettings.h"
#include "core/MrvLog.h"
#include "core/U_TreelistModel.h"

#include "engine/FFLoad.h"
#include "engine/FFLog.h"
#include "engine/probe/FFDecode.h"
#include "engine/transcoder/FFmpeg.h"
#include "shell/SessionEnd.h"

#include "common/Conversion.h"
#include "common/FakePrompts.h"
#include "common/Process.h"
#include "common/TestMedia.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Counts each power-off request and fails every one with a message, so a test can check whether
// and how often the countdown asked.
class TRecordingShutdown : public ISystemShutdown {
public:
    bool PowerOff(QString* error) override {
        ++Requests;
        if (error != nullptr)
            *error = QStringLiteral("not in a test");
        return false;
    }
    int Requests = 0;
};

// Gives the same answer to every overwrite question. It records the file name, not the path, of
// each question in the order asked.
class TScriptedQuestion : public IReplaceQuestion {
public:
    explicit TScriptedQuestion(TReplaceAnswer answer) : FAnswer(answer) {}
    TReplaceAnswer AskReplace(const QString& path) override {
        Asked << QFileInfo(path).fileName();
        return FAnswer;
    }
    QStringList Asked;

private:
    TReplaceAnswer FAnswer;
};

double DurationSeconds(const QString& file) {
    return FFprobe(file)
        .object()
        .value("format")
        .toObject()
        .value("duration")
        .toString()
        .toDouble();
}

// SetUp points the application's home variable at the temporary folder, starts the log and the
// settings there, and makes out/ and src/ under it. TearDown releases them in the reverse order.
class ConvertingWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FFLoader().LoadLibraries(TLibrarySet::All()));
        ASSERT_TRUE(home.isValid());
        qputenv("REELCASTER_HOME", home.path().toUtf8());
        StartActivityLog(home.path());
        LoadSettings(home.path());
        // The trailing slash lets tests form output paths by appending a file name.
        output = home.filePath("out") + '/';
        QDir().mkpath(output);
        QDir().mkpath(home.filePath("src"));
    }
    void TearDown() override {
        ReleaseSettings();
        ReleaseActivityLog();
        qunsetenv("REELCASTER_HOME");
    }

    // A copy of a test file under `name` in the source folder, added to the list.
    TJobRow* AddCopy(const char* media, const QString& name) {
        // Copying under a new name means the output is named after `name` (a.mp4 gives a.flv). It
        // also lets a test delete the source afterwards so that opening it fails.
        const QString path = home.filePath("src/" + name);
        EXPECT_TRUE(QFile::copy(testmedia::Path(media), path));
        EXPECT_TRUE(list.AddSourceFile(path, decoder, output));
        // AddSourceFile appends, so the new item is the last top-level row.
        return list.TopLevel(list.TopLevelCount() - 1);
    }
    void AddClip(TJobRow* owner, int64_t start, int64_t length) {
        // The shared clip list is cleared before and after, so no clip carries over to another
        // call or test.
        ClipList().clear();
        TClipFile clip;
        clip.ClipName = QStringLiteral("clip");
        clip.StartTime = start;
        clip.ClipDuration = length;
        // Times are in the units the tests pass: start 1000000 with length 2000000 gives the clip
        // that CheckedClipsConvert expects to last 2 s.
        clip.EndTime = start + length;
        SetClipDefaults(clip, owner->Item);
        ClipList().append(clip);
        // CommitClipList is given only the output folder, so the owner is made the focused row
        // before it.
        list.SetFocused(owner);
        list.CommitClipList(output);
        ClipList().clear();
    }
    // Runs the window to its end (a minute at most) and returns how it ended.
    int Run(TConvertingfrm& window) {
        // The result stays -1 when the window does not end, so a hung run also fails any check of
        // the result.
        int result = -1;
        EXPECT_TRUE(RunConversionWindow(window, &result)) << "the conversion window did not end";
        return result;
    }
    // Runs `action` once, on the window's thread, after the window has shown the first report
    // of the second task (the first one's output is finished then). Tells whether it ran.
    std::shared_ptr<bool> WhileTheSecondTaskRuns(TConvertingfrm& window,
                                                 std::function<void()> action) {
        // TaskIndex 1 is the second task, and FileIndex >= 0 skips its reports from before it has
        // a file. The action is queued with a zero timer so it runs from the event loop, not
        // inside the progress handler.
        return AtFirstReport(
            window,
            [](const TProgressInfo& info) { return info.TaskIndex == 1 && info.FileIndex >= 0; },
            [&window, action = std::move(action)] { QTimer::singleShot(0, &window, action); });
    }
    // An output file that is there before the batch.
    void WriteOutput(const QString& name, const QByteArray& content = {}) {
        // Opening write-only creates or truncates the file. Empty content gives a zero-size file,
        // which lets a test see whether a conversion replaced it.
        QFile file(output + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QString Log() {
        // An unreadable log gives an empty string, so the contains checks fail instead of the test
        // stopping.
        QFile file(home.filePath("Log/log1.txt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Lists only plain, non-hidden files, sorted by name, so dot-named temporaries do not appear
    // here.
    QStringList OutputFiles() { return QDir(output).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir home;
    QString output;
    TFakePrompts prompts;
    TRecordingShutdown shutdown;
    TFFDecoder decoder;
    TJobList list;
    int foldersOpened = 0;
    std::function<void()> openFolder = [this] { ++foldersOpened; };
};

const QString kAllConverted = QStringLiteral("Information: File conversion is completed!");
const QString kSomeFailed =
    QStringLiteral("Information: Conversion finished, but one or more files failed in conversion.");

} // namespace

// Three items, of which the middle one's source is deleted after it was added: its row exists but
// opening it fails.
TEST_F(ConvertingWindowTest, AnItemThatCannotBeOpenedIsCountedAndTheOthersConvert) {
    AddCopy(testmedia::kH264Aac, "a.mp4");
    AddCopy(testmedia::kMpeg4Mp3Avi, "b.avi");
    AddCopy(testmedia::kH264Aac, "c.mp4");
    ASSERT_TRUE(QFile::remove(home.filePath("src/b.avi")));

    TConvertingfrm window(nullptr, list, shutdown, openFolder);
    // What the window shows, sampled while it runs.
    QStringList counters;
    QStringList files;
    bool pauseFocused = false;
    // A label is recorded only when it differs from the last one recorded, so each list holds the
    // sequence of distinct texts shown.
    const auto sample = [&] {
        if (counters.isEmpty() || counters.last() != window.lblperent->text())
            counters << window.lblperent->text();
        if (files.isEmpty() || files.last() != window.lblFileName->text())
            files << window.lblFileName->text();
        if (window.btnOK->isEnabled() && window.focusWidget() == window.btnOK)
            pauseFocused = true;
    };
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, sample);
    // A 1 ms interval samples as often as the event loop allows while the batch runs.
    sampler.start(1);
    bool visibleAtMessage = false;
    bool endedButtonsOff = false;
    // The last task's report, its end and the batch notice may all be handled before the timer
    // fires again: what the window shows at the notice is sampled there.
    prompts.OnCall = [&](const QString&) {
        visibleAtMessage = window.isVisible();
        endedButtonsOff = !window.btnOK->isEnabled() && !window.btnCancel->isEnabled();
        sample();
    };

    EXPECT_EQ(Run(window), QDialog::Accepted);
    sampler.stop();
    EXPECT_EQ(window.lblSoftName->text(), "Converting");
    const qsizetype first = counters.indexOf("[ 1 / 3 ]");
    EXPECT_GE(first, 0) << counters.join(", ").toStdString();
    EXPECT_GT(counters.indexOf("[ 2 / 3 ]"), first) << counters.join(", ").toStdString();
    // With one of the three items failing, the counter never reaches 3 / 3.
    EXPECT_FALSE(counters.contains("[ 3 / 3 ]"));
    const qsizetype aFile = files.indexOf("Create File: a.flv");
    EXPECT_GE(aFile, 0) << files.join(", ").toStdString();
    EXPECT_GT(files.indexOf("Create File: c.flv"), aFile);

    // The message says which file failed and why.
    const QString missing = home.filePath("src/b.avi");
    // The notice comes after a beep. After a blank line it lists each failed output with its
    // source path and the system's error text.
    EXPECT_EQ(prompts.Calls, QStringList({"Beep", kSomeFailed + "\r\n\r\nb.flv: " + missing +
                                                      ": No such file or "
                                                      "directory"}));
    EXPECT_TRUE(visibleAtMessage) << "the message must come before the window closes";
    EXPECT_TRUE(pauseFocused) << "Space pauses while it runs";
    EXPECT_TRUE(endedButtonsOff) << "nothing to pause or cancel once it has ended";
    EXPECT_EQ(window.prgtotal->value(), 100);
    EXPECT_EQ(OutputFiles(), QStringList({"a.flv", "c.flv"}));
    // The test source lasts about 5 s; 0.2 s allows for container rounding.
    EXPECT_NEAR(DurationSeconds(output + "c.flv"), 5.0, 0.2);

    const QString log = Log();
    // The log lines are matched literally, leading spaces and CRLF endings included.
    for (const char* line :
         {"    Enter TConvertingfrm\r\n", "  File open Error: ", "    Convert Start\r\n",
          "    Convert completed\r\n", "    Leave TConvertingfrm\r\n"})
        EXPECT_TRUE(log.contains(QLatin1String(line))) << line;
    EXPECT_LT(log.indexOf("Convert Start"), log.indexOf("Convert completed"));
}

TEST_F(ConvertingWindowTest, CheckedClipsConvertWithOrWithoutTheirItem) {
    // Runs twice, with the clip's parent row checked and unchecked. The list, the outputs and the
    // copied source are cleared first, so each round starts empty.
    for (const bool parentChecked : {true, false}) {
        SCOPED_TRACE(parentChecked ? "parent checked" : "parent unchecked");
        list.Clear();
        for (const QString& file : OutputFiles())
            QFile::remove(output + file);
        QFile::remove(home.filePath("src/a.mp4"));
        TJobRow* item = AddCopy(testmedia::kH264Aac, "a.mp4");
        AddClip(item, 1000000, 2000000);
        list.SetChecked(item, parentChecked);
        // The clip's own output path, read after the commit has given it one.
        const QString clipOutput = item->Children.front()->Item.OutputOptions.FileName;

        TConvertingfrm window(nullptr, list, shutdown, openFolder);
        Run(window);
        EXPECT_EQ(prompts.Calls.last(), kAllConverted);
        // The whole file is converted only when its row is checked; the checked clip converts in
        // both rounds.
        EXPECT_EQ(QFileInfo::exists(output + "a.flv"), parentChecked);
        ASSERT_TRUE(QFileInfo::exists(clipOutput));
        EXPECT_NEAR(DurationSeconds(clipOutput), 2.0, 0.2);
        EXPECT_EQ(OutputFiles().size(), parentChecked ? 2 : 1);
    }
}

// A start clears what killed runs left in its output folder: temporaries of any output that no
// running conversion holds. A temporary held by a live writer, and every other file, hidden or
// not, stay.
TEST_F(ConvertingWindowTest, AStartRemovesWhatKilledRunsLeftInItsFolder) {
    AddCopy(testmedia::kH264Aac, "a.mp4");
    // Stale means a .part temporary of an output name with a random middle part, written by no
    // live process.
    const QStringList stale = {".crashed.flv.k3j9x.part", ".earlier.mp4.0.part"};
    const QStringList kept = {".held.flv.zz9.part", ".notes.txt", ".settings.part", "movie.part",
                              ".fresh.flv.ab1.new"};
    for (const QString& name : stale + kept)
        WriteOutput(name, "half");
    // A writer abandoned before it locked its temporary, long ago: stale too.
    WriteOutput(".old.flv.q1.new", "half");
    // The modification time is set an hour back through an open handle. The .new file counts as
    // stale only by its age, since .fresh.flv.ab1.new, written just now, stays.
    QFile old(output + ".old.flv.q1.new");
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    ASSERT_TRUE(old.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                QFileDevice::FileModificationTime));
    old.close();
    // An exclusive flock held by this process marks the temporary as in use by a live writer. It
    // is released only after the run.
    const int held = ::open(QFile::encodeName(output + kept[0]).constData(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    TConvertingfrm window(nullptr, list, shutdown, openFolder);
    Run(window);
    ::close(held);
    // Every kept file plus the new output; the stale ones are gone.
    QStringList expected = kept + QStringList{"a.flv"};
    expected.sort();
    // Hidden files are listed too, because every temporary name starts with a dot.
    QStringList present = QDir(output).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    present.sort();
    EXPECT_EQ(present, expected);
}

TEST_F(ConvertingWindowTest, NoToAllSkipsExistingFilesAndConvertsNewOnes) {
    AddCopy(testmedia::kH264Aac, "a.mp4");
    AddCopy(testmedia::kVideoOnly, "b.mp4");
    AddCopy(testmedia::kH264Aac, "c.mp4");
    for (const char* existing : {"a.flv", "c.flv"}) {
        WriteOutput(existing, "keep me");
    }
    // NoToAll is asked only once, about the first existing output. The later existing one is kept
    // without a question, and b.flv, which does not exist, converts.
    TScriptedQuestion question(TReplaceAnswer::NoToAll);
    TConvertingfrm window(nullptr, list, shutdown, openFolder);
    window.ReplaceQuestion = &question;
    Run(window);

    EXPECT_EQ(question.Asked, QStringList({"a.flv"}));
    // 7 bytes is the length of "keep me": the file was not replaced.
    EXPECT_EQ(QFileInfo(output + "a.flv").size(), 7);
    EXPECT_EQ(QFileInfo(output + "c.flv").size(), 7);
    EXPECT_NEAR(DurationSeconds(output + "b.flv"), 5.0, 0.2);
    EXPECT_EQ(prompts.Calls.last(), kAllConverted);
}

// Keeping every existing output converts nothing, and the end says so.
TEST_F(ConvertingWindowTest, KeepingEveryOutputIsTold) {
    AddCopy(testmedia::kH264Aac, "a.mp4");
    AddCopy(testmedia::kH264Aac, "b.mp4");
    for (const char* existing : {"a.flv", "b.flv"})
        WriteOutput(existing, "keep me");
    // Both refusals on the same list, with the prompts cleared each round. Either way nothing
    // converts and a single notice says so.
    for (const TReplaceAnswer answer : {TReplaceAnswer::No, TReplaceAnswer::NoToAll}) {
        prompts.Calls.clear();
        TScriptedQuestion question(answer);
        TConvertingfrm window(nullptr, list, shutdown, openFolder);
        window.ReplaceQuestion = &question;
        Run(window);
        EXPECT_EQ(prompts.Calls,
                  QStringList{"Information: No file was converted: the existing output files "
                              "were kept."});
        EXPECT_EQ(QFileInfo(output + "a.flv").size(), 7);
        EXPECT_EQ(QFileInfo(output + "b.flv").size(), 7);
    }
}

// a converts. The question about b cancels the building of the batch, so c is never asked about,
// b.flv stays the empty file and the counter shows one task.
TEST_F(ConvertingWindowTest, CancelAtTheOverwriteQuestionStillConvertsWhatWasAdded) {
    AddCopy(testmedia::kH264Aac, "a.mp4");
    AddCopy(testmedia::kH264Aac, "b.mp4");
    AddCopy(testmedia::kH264Aac, "c.mp4");
    WriteOutput("b.flv");
    TScriptedQuestion question(TReplaceAnswer::Cancel);
    TConvertingfrm window(nullptr, list, shutdown, openFolder);
    window.ReplaceQuestion = &question;
    Run(window);

    EXPECT_EQ(question.Asked, QStringList({"b.flv"}));
    EXPECT_EQ(OutputFiles(), QStringList({"a.flv", "b.flv"}));
    EXPECT_EQ(QFileInfo(output + "b.flv").size(), 0);
    EXPECT_NEAR(DurationSeconds(output + "a.flv"), 5.0, 0.2);
    EXPECT_EQ(window.lblperent->text(), "[ 1 / 1 ]");
}

TEST_F(ConvertingWindowTest, NothingToConvertClosesTheWindow) {
    // Every item skipped by the user: the window closes, saying so.
    AddCopy(testmedia::kH264Aac, "a.mp4");
    WriteOutput("a.flv");
    TScriptedQuestion question(TReplaceAnswer::No);
    {
        // Scoped, so this window is gone before the second one starts.
        TConvertingfrm window(nullptr, list, shutdown, openFolder);
        window.ReplaceQuestion = &question;
        EXPECT_EQ(Run(window), QDialog::Rejected);
        // "[ 0 / 0 ]" because no task was built.
        EXPECT_EQ(window.lblperent->text(), "[ 0 / 0 ]");
    }
    EXPECT_EQ(prompts.Calls,
              QStringList{"Information: No file was converted: the existing output files were "
                          "kept."});
    prompts.Calls.clear();

    // Items tried and all failed: the user is told.
    QFile::remove(output + "a.flv");
    QFile::remove(home.filePath("src/a.mp4"));
    TConvertingfrm window(nullptr, list, shutdown, openFolder);
    EXPECT_EQ(Run(window), QDialog::Rejected);
    // One task was tried and none finished.
    EXPECT_EQ(window.lblperent->text(), "[ 0 / 1 ]");
    EXPECT_EQ(prompts.Calls,
              QStringList({"Beep", kSomeFailed + "\r\n\r\na.flv: " + home.filePath("src/a.mp4") +
                                       ": No such file or directory"}));
}

TEST_F(ConvertingWindowTest, CancelAsksAndStopsEvenWhilePaused) {
    TJobRow* row = AddCopy(testmedia::kH264Aac, "a.mp4");
    // Reading at the source's pace makes the run last long enough for the clicks.
    row->Item.InputOptions.ExtOptions = QStringLiteral("re=1"); // 5 s at the source's pace
    TConvertingfrm window(nullptr, list, shutdown, openFolder);
    // The window's own handler is kept and called first, so the window still updates while the
    // test hooks the first report.
    const TProgressEvent windowProgress = window.Encoder().OnProgress;
    int reports = 0;
    bool resumedAfterDecline = false;
    window.Encoder().OnProgress = [&](QObject* sender, TProgressInfo* info) {
        windowProgress(sender, info);
        // Only the first report starts the script.
        if (++reports != 1)
            return;
        QTimer::singleShot(0, &window, [&] {
            // Declined: the run goes on.
            prompts.ConfirmAnswer = false;
            window.btnCancel->click();
            // Declining the question must leave the encoder running.
            resumedAfterDecline = !window.Encoder().Paused();
            // Paused, then confirmed.
            window.btnOK->click();
            EXPECT_EQ(window.btnOK->text(), "Resume");
            prompts.ConfirmAnswer = true;
            window.btnCancel->click();
        });
    };
    EXPECT_EQ(Run(window), QDialog::Rejected);
    EXPECT_TRUE(resumedAfterDecline);
    // Each Cancel click beeps and asks, so two clicks give two pairs.
    EXPECT_EQ(prompts.Calls, QStringList({"Beep", "Confirm: Whether to quit conversion?", "Beep",
                                          "Confirm: Whether to quit conversion?"}));

    // Nothing reaches the window afterwards.
    const QString counter = window.lblperent->text();
    const int file = window.prgFile->value();
    // For 300 ms after the window ended, neither the counter nor the file progress changes and no
    // prompt comes. qWaitFor returns false only when the condition never held.
    EXPECT_FALSE(QTest::qWaitFor(
        [&] {
            return window.lblperent->text() != counter || window.prgFile->value() != file ||
                   prompts.Calls.size() != 4;
        },
        300));
    const QString log = Log();
    // A cancelled run logs Exit Convert; only a finished one logs Convert completed.
    EXPECT_TRUE(log.contains("    Exit Convert\r\n"));
    EXPECT_FALSE(log.contains("Convert completed"));
}

TEST_F(ConvertingWindowTest, CancelledCountdownStillShowsTheCompletionMessage) {
    AddCopy(testmedia::kVideoOnly, "a.mp4");
    TConvertingfrm window(nullptr, list, shutdown, openFolder);
    window.ChkOpenFolder->setChecked(true);
    window.ChkShutdown->setChecked(true);
    // Checking ChkShutdown unchecks ChkOpenFolder.
    EXPECT_FALSE(window.ChkOpenFolder->isChecked()); // the two exclude each other
    QString countdownText;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        // The countdown runs as a modal dialog, so the 5 ms watcher finds it as the active modal
        // widget and cancels it.
        if (auto* countdown = qobject_cast<TShutDownFrm*>(QApplication::activeModalWidget())) {
            countdownText = countdown->lblShow->text();
            countdown->btnCancel->click();
        }
    });
    watcher.start(5);
    Run(window);
    EXPECT_EQ(countdownText, "Your computer will shut down after 30 seconds.");
    // Two beeps, one of them for the countdown, and the completion notice after the countdown is
    // cancelled.
    EXPECT_EQ(prompts.Calls, QStringList({"Beep", "Beep", kAllConverted}));
    // Cancelled before zero, so no power-off request. With open folder unchecked, no folder is
    // opened either.
    EXPECT_EQ(shutdown.Requests, 0);
    EXPECT_EQ(foldersOpened, 0);
}

TEST_F(ConvertingWindowTest, OpenFolderWhenCompletedRunsBrowseBeforeTheMessage) {
    AddCopy(testmedia::kVideoOnly, "a.mp4");
    TConvertingfrm window(nullptr, list, shutdown, openFolder);
    window.ChkShutdown->setChecked(true);
    window.ChkOpenFolder->setChecked(true);
    // Checked in the other order, open folder wins and shutdown is unchecked.
    EXPECT_FALSE(window.ChkShutdown->isChecked());
    int openedAtMessage = -1;
    prompts.OnCall = [&](const QString& call) {
        // The count is taken at the completion notice, so 1 there means the folder opened before
        // the message.
        if (call.startsWith("Information"))
            openedAtMessage = foldersOpened;
    };
    Run(window);
    EXPECT_EQ(openedAtMessage, 1);
}

// The window's tasks name no "threads": the engine gives them its automatic threads (all the
// cores, one task running at a time).
TEST_F(ConvertingWindowTest, ConversionsRunWithAutomaticThreads) {
    AddCopy(testmedia::kH264Aac, "a.mp4");
    // Log events come on engine threads once main-thread delivery is turned off, so each append
    // takes the lock.
    std::mutex lock; // both outlive the logger
    QStringList lines;
    TFFLogger logger;
    logger.SetLogLevel(llVerbose);
    logger.SetTriggerEventInMainThread(false);
    logger.OnLog = [&](QObject*, quint32, TLogLevel, const QString& text) {
        std::lock_guard guard(lock);
        lines << text;
    };
    TConvertingfrm window(nullptr, list, shutdown, openFolder);
    Run(window);
    // Locked again to read, in case a late event is still being appended.
    std::lock_guard guard(lock);
    // The expected line gives the machine's thread count, marked automatic.
    EXPECT_TRUE(
        lines.contains(QStringLiteral("Threads of input stream #0.0 (Video): %1 (automatic)")
                           .arg(TCustomFFmpeg::MachineThreads())))
        << lines.filter("Threads").join('\n').toStdString();
}

TEST_F(ConvertingWindowTest, PreviewShowsTheFramesFittedAndCanBeSwitchedOff) {
    AddCopy(testmedia::kH264Aac, "a.mp4");
    TConvertingfrm window(nullptr, list, shutdown, openFolder);
    Run(window);
    EXPECT_FALSE(window.imgperview->Picture().isNull());
    // The 320 × 240 test picture fitted to the preview area; FitPreviewRect's first case below
    // gives the same rectangle.
    EXPECT_EQ(window.imgperview->Target(), QRect(79, 0, 304, 228));

    window.chkperview->setChecked(false);
    EXPECT_TRUE(window.imgperview->Picture().isNull());
    // Unchecking clears the shown picture and stops the encoder producing preview bitmaps.
    EXPECT_FALSE(window.Encoder().PreviewBitmap());
}

TEST_F(ConvertingWindowTest, TextWatermarkIsWrittenIntoTheFrames) {
    const QString black = home.filePath("src/black.mp4");
    // The ffmpeg program makes a black 320 × 240, 25 fps, 2 s source, so any bright pixel in the
    // output comes from the watermark.
    ASSERT_EQ(RunProgram("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                                    "color=black:s=320x240:r=25:d=2", "-pix_fmt", "yuv420p", black})
                  .ExitCode,
              0);
    ASSERT_TRUE(list.AddSourceFile(black, decoder, output));
    TFileOption& item = list.TopLevel(0)->Item;
    item.WaterMarkType = wmText;
    item.WaterMark.WaterMarkKind = wmText;
    item.WaterMark.WaterMarkText = QStringLiteral("MM");
    QFont font;
    font.setPixelSize(40);
    font.setBold(true);
    item.WaterMark.TextFont = TTextFont{font, Qt::white};
    // The mark's box in frame pixels, from (160, 120) to (310, 180).
    item.WaterMark.OutputRect = QRect(160, 120, 150, 60);

    TConvertingfrm window(nullptr, list, shutdown, openFolder);
    Run(window);
    // A frame from the middle of the 2 s output.
    const QImage frame = FFmpegFrameAt(output + "black.flv", 1.0);
    ASSERT_EQ(frame.size(), QSize(320, 240));
    int inside = 0;
    int outside = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            if (qGray(frame.pixel(x, y)) < 128)
                continue;
            (QRect(158, 118, 154, 64).contains(x, y) ? inside : outside)++;
        }
    }
    // At least 300 bright text pixels inside, and fewer than 20 elsewhere from encoding noise.
    EXPECT_GT(inside, 300);
    EXPECT_LT(outside, 20);
}

TEST(ConvertingView, PreviewRectangleKeepsTheAspectAndCentres) {
    const struct {
        QSize picture;
        QRect expected;
    } cases[] = {
        {{320, 240}, {79, 0, 304, 228}},  // relatively taller than the area: full height
        {{1280, 720}, {28, 0, 405, 228}}, // 16:9 is still taller than 461:228
        {{922, 456}, {0, 0, 461, 228}},   // the same shape: full width and height
        {{100, 20}, {0, 68, 461, 92}},    // small and wide: enlarged to the full width
        {{0, 0}, {0, 0, 461, 228}},       // no picture: the whole area
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FitPreviewRect(c.picture, QSize(461, 228)), c.expected)
            << c.picture.width() << "x" << c.picture.height();
    }
}

TEST(ConvertingView, TextWatermarkDrawsOnlyItsTextWithoutABox) {
    QImage frame(200, 100, QImage::Format_RGB888);
    frame.fill(Qt::black);
    TWaterMark mark;
    mark.WaterMarkText = QStringLiteral("I");
    QFont font;
    font.setPixelSize(30);
    mark.TextFont = TTextFont{font, QColor(255, 0, 0)};
    mark.OutputRect = QRect(50, 20, 100, 40);
    DrawTextWaterMark(frame, mark);
    int red = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) {
            const QColor colour = frame.pixelColor(x, y);
            if (colour.red() > 128) {
                ++red;
                // Every red pixel lies right of and below the box's top-left, where the text
                // starts.
                EXPECT_TRUE(x >= 50 && y >= 20) << x << "," << y;
            }
        }
    }
    EXPECT_GT(red, 20);
    // The upper bound fails if the box behind the text is filled.
    EXPECT_LT(red, 600); // a letter, not a filled box
}

TEST(ShutDownWindow, CountsDownAndAsksAtZero) {
    TRecordingShutdown shutdown;
    TShutDownFrm countdown(nullptr, shutdown);
    EXPECT_EQ(countdown.windowTitle(), "Information");
    EXPECT_EQ(countdown.btnOK->text(), "Shut Down Now");
    // A 2 ms tick runs the 30-second countdown in well under a second.
    countdown.tmr1->setInterval(2);
    QStringList seen;
    int requestsAtZero = -1;
    QObject::connect(countdown.tmr1, &QTimer::timeout, [&] {
        // Word 6 of the label is the number of seconds. This connection comes after the window's
        // own, so each tick sees the text already lowered, from 29 down to 0.
        seen << countdown.lblShow->text().section(' ', 6, 6);
        if (seen.size() == 30) {
            // At zero the countdown has asked once by itself; the two clicks make three requests.
            requestsAtZero = shutdown.Requests;
            // Asking again by hand asks again; the window stays open.
            countdown.btnOK->click();
            countdown.btnOK->click();
            QTimer::singleShot(20, &countdown, [&] { countdown.btnCancel->click(); });
        }
    });
    QStringList atOpening;
    // A zero timer runs once exec's loop starts, before the first tick.
    QTimer::singleShot(0, &countdown, [&] { atOpening << countdown.lblShow->text(); });
    EXPECT_EQ(countdown.exec(), QDialog::Rejected);
    EXPECT_EQ(atOpening, QStringList({"Your computer will shut down after 30 seconds."}));
    ASSERT_EQ(seen.size(), 30);
    EXPECT_EQ(seen.first(), "29");
    EXPECT_EQ(seen.last(), "0");
    EXPECT_EQ(requestsAtZero, 1);
    EXPECT_EQ(shutdown.Requests, 3);
    // The countdown stops its timer at zero.
    EXPECT_FALSE(countdown.tmr1->isActive());
}

TEST_F(ConvertingWindowTest, CancelBeforeTheStartConvertsNothing) {
    AddCopy(testmedia::kH264Aac, "a.mp4");
    TConvertingfrm window(nullptr, list, shutdown, openFolder);
    EXPECT_FALSE(window.btnOK->isEnabled()); // nothing to pause yet
    // Queued with a zero delay, the click comes as soon as the window's loop runs, before any task
    // is built.
    QTimer::singleShot(0, &window, [&] { window.btnCancel->click(); });
    EXPECT_EQ(Run(window), QDialog::Rejected);
    EXPECT_FALSE(window.tmrConvert->isActive()) << "the batch will not be built any more";
    // No task was ever built.
    EXPECT_EQ(window.Encoder().TaskCount(), 0);
    EXPECT_TRUE(OutputFiles().isEmpty());
    EXPECT_EQ(prompts.Calls, QStringList({"Beep", "Confirm: Whether to quit conversion?"}));
}

// Cancel keeps what the batch finished and throws away only the file it was writing.
TEST_F(ConvertingWindowTest, CancelRemovesOnlyTheUnfinishedOutput) {
    AddCopy(testmedia::kH264Aac, "a.mp4");
    TJobRow* paced = AddCopy(testmedia::kH264Aac, "b.mp4");
    paced->Item.InputOptions.ExtOptions = QStringLiteral("re=1"); // 5 s at the source's pace
    TConvertingfrm window(nullptr, list, shutdown, openFolder);
    const auto cancelled = WhileTheSecondTaskRuns(window, [&] {
        prompts.ConfirmAnswer = true;
        window.btnCancel->click();
    });
    EXPECT_EQ(Run(window), QDialog::Rejected);
    EXPECT_TRUE(*cancelled);
    // Hidden and system files are listed too, so a leftover temporary would show here.
    EXPECT_EQ(QDir(output).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{"a.flv"});
    EXPECT_NEAR(DurationSeconds(output + "a.flv"), 5.0, 0.1);
}

// The session's end (what SIGTERM runs) while a task converts: the tasks stop without the
// question, the unfinished output goes, the finished one stays; and while the completion
// message is open: it closes, and the window leaves with Pause and Cancel disabled.
TEST_F(ConvertingWindowTest, TheSessionEndStopsTheRunAndClosesItsMessages) {
    // Every event loop has been told to end: the next test's must run again.
    const auto runEventLoopsAgain = [] {
        // The exit is queued before exec starts, so exec returns as soon as its loop runs.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    };
    AddCopy(testmedia::kH264Aac, "a.mp4");
    TJobRow* paced = AddCopy(testmedia::kH264Aac, "b.mp4");
    paced->Item.InputOptions.ExtOptions = QStringLiteral("re=1"); // 5 s at the source's pace
    {
        TConvertingfrm window(nullptr, list, shutdown, openFolder);
        // The session's end comes from inside the window's loop while the second, paced task
        // writes.
        const auto ended = WhileTheSecondTaskRuns(window, [] { EndSession(nullptr); });
        EXPECT_EQ(Run(window), QDialog::Rejected);
        EXPECT_TRUE(*ended);
        EXPECT_FALSE(prompts.Calls.join(' ').contains("Confirm")) << "nothing is asked";
        EXPECT_EQ(QDir(output).entryList(QDir::Files | QDir::Hidden | QDir::System),
                  QStringList{"a.flv"});
        EXPECT_TRUE(Log().contains("    Exit Convert\r\n"));
    }
    runEventLoopsAgain();

    QDir(output).removeRecursively();
    QDir().mkpath(output);
    // The second round runs at full speed, so the batch finishes and the completion notice opens.
    paced->Item.InputOptions.ExtOptions.clear();
    prompts.Calls.clear();
    TConvertingfrm window(nullptr, list, shutdown, openFolder);
    bool buttonsOffAtTheMessage = false;
    bool messageClosed = false;
    prompts.OnCall = [&](const QString& call) {
        if (!call.startsWith("Information"))
            return;
        buttonsOffAtTheMessage = !window.btnOK->isEnabled() && !window.btnCancel->isEnabled();
        // A real message box, as the desktop's prompts show it; the session's end closes it.
        QMessageBox box(QMessageBox::Information, "Information", call, QMessageBox::Ok, &window);
        QTimer::singleShot(0, &box, [] { EndSession(nullptr); });
        QTimer::singleShot(10000, &box, [&box] { box.done(-2); }); // only if it failed
        // exec returns -2 only from the 10 s timer, so any other result means the session's end
        // closed the box.
        messageClosed = box.exec() != -2;
    };
    // The batch had finished before the session ended, so the window is still accepted.
    EXPECT_EQ(Run(window), QDialog::Accepted);
    EXPECT_TRUE(buttonsOffAtTheMessage);
    EXPECT_TRUE(messageClosed);
    EXPECT_EQ(OutputFiles(), (QStringList{"a.flv", "b.flv"}));
    runEventLoopsAgain();
}

// The window by keyboard alone, and what a screen reader finds in it.
TEST_F(ConvertingWindowTest, PauseResumeAndCancelByKeyboard) {
    TJobRow* row = AddCopy(testmedia::kH264Aac, "a.mp4");
    row->Item.InputOptions.ExtOptions = QStringLiteral("re=1"); // 5 s at the source's pace
    TConvertingfrm window(nullptr, list, shutdown, openFolder);
    QList<QWidget*> visited;
    QStringList unnamed;
    bool pausedBySpace = false, resumedBySpace = false;
    // With no predicate, the first report of any task starts the script.
    AtFirstReport(window, {}, [&] {
        QTimer::singleShot(0, &window, [&] {
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            // Tab from Pause round to Pause again.
            window.btnOK->setFocus(Qt::TabFocusReason);
            // At most 12 Tab presses, stopping when focus comes back to the first widget visited.
            for (int i = 0;
                 i < 12 && (visited.isEmpty() || QApplication::focusWidget() != visited[0]); ++i) {
                visited << QApplication::focusWidget();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window);
            // Walks the accessibility tree and collects the object names of buttons, check boxes
            // and progress bars that have no accessible name.
            const std::function<void(QAccessibleInterface*)> walk =
                [&](QAccessibleInterface* node) {
                    const QAccessible::Role role = node->role();
                    if ((role == QAccessible::PushButton || role == QAccessible::CheckBox ||
                         role == QAccessible::ProgressBar) &&
                        node->text(QAccessible::Name).trimmed().isEmpty())
                        unnamed << node->object()->objectName();
                    for (int i = 0; i < node->childCount(); ++i)
                        walk(node->child(i));
                };
            walk(root);
            window.btnOK->setFocus();
            QTest::keyClick(window.btnOK, Qt::Key_Space);
            pausedBySpace = window.Encoder().Paused() && window.btnOK->text() == "Resume";
            QTest::keyClick(window.btnOK, Qt::Key_Space);
            resumedBySpace = !window.Encoder().Paused() && window.btnOK->text() == "Pause";
            prompts.ConfirmAnswer = true;
            // Escape asks the same question as Cancel; with it confirmed, the run stops.
            QTest::keyClick(&window, Qt::Key_Escape);
        });
    });
    EXPECT_EQ(Run(window), QDialog::Rejected);
    // The expected Tab cycle: only the buttons and check boxes, in the order shown.
    const QList<QWidget*> expected = {window.btnOK, window.btnCancel, window.chkperview,
                                      window.ChkOpenFolder, window.ChkShutdown};
    EXPECT_EQ(visited, expected);
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(' ').toStdString();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window.prgtotal)->text(QAccessible::Name),
              "Total progress");
    EXPECT_TRUE(pausedBySpace);
    EXPECT_TRUE(resumedBySpace);
    EXPECT_TRUE(prompts.Calls.contains("Confirm: Whether to quit conversion?"));
    EXPECT_TRUE(Log().contains("    Exit Convert\r\n"));
}
