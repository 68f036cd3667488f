/*
 * Converts a job list from a terminal. PrepareBatchRun gives the run its own temporary folder and
 * loads the engine. RunBatch then builds a TConversionBatch from the list, sets the encoder's
 * hooks for text watermarks, progress and task endings, starts the tasks and runs the Qt event
 * loop until the batch reports that the run ended. The replace question answers for existing
 * outputs while the batch is built. The progress display turns each report into one line, and the
 * endings gathered per task feed the closing summary and the exit status.
 */
#include "cli/BatchRun.h"

#include "core/AppFolders.h"
#include "core/AppSettings.h"
#include "core/TextWatermarkDrawing.h"
#include "core/U_ConvertingBatch.h"
#include "core/U_TreelistFormat.h"
#include "core/U_TreelistModel.h"
#include "core/UnixSignals.h"
#include "core/WorkFolders.h"
#include "engine/encoder/FFEncode.h"
#include "engine/filters/NativeFilter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

#include <map>
#include <unistd.h>

namespace {

// Existing outputs are replaced with -y and skipped (with a word) without it.
class TCommandLineReplace : public IReplaceQuestion {
public:
    TCommandLineReplace(bool overwrite, QTextStream& err) : FOverwrite(overwrite), FErr(err) {}
    // With -y the first question answers YesToAll. Without it, each existing output is reported,
    // counted in Skipped and answered No.
    TReplaceAnswer AskReplace(const QString& path) override {
        if (FOverwrite)
            return TReplaceAnswer::YesToAll;
        FErr << "skipped: " << path << " exists (-y replaces it)\n";
        FErr.flush();
        ++Skipped;
        return TReplaceAnswer::No;
    }
    int Skipped = 0;

private:
    bool FOverwrite;
    QTextStream& FErr;
};

// One line of progress: on a terminal rewritten in place, elsewhere one line per report.
class TProgressDisplay {
public:
    TProgressDisplay(QTextStream& out, bool quiet)
        : FOut(out), FQuiet(quiet), FTerminal(::isatty(STDOUT_FILENO) == 1) {
        FClock.start();
    }
    void Show(const QString& file, int filePercent, int totalPercent, int fps) {
        if (FQuiet)
            return;
        const qint64 elapsed = FClock.elapsed() / 1000;
        // The time left is the elapsed time scaled by the remaining share: 60 s at 25 % gives 60 ×
        // 75 / 25 = 180 s. A batch still at 0 % shows dashes, which also avoids dividing by zero.
        const QString left = totalPercent > 0
                                 ? FormatSeconds(elapsed * (100 - totalPercent) / totalPercent)
                                 : QStringLiteral("--:--:--");
        const QString line = QStringLiteral("%1  file %2%  batch %3%  %4 fps  elapsed %5  left %6")
                                 .arg(file)
                                 .arg(filePercent, 3)
                                 .arg(totalPercent, 3)
                                 .arg(fps, 3)
                                 .arg(FormatSeconds(elapsed), left);
        // '\r' goes back to the start of the line. Padding to the widest line so far blanks what a
        // longer earlier line left behind.
        if (FTerminal)
            FOut << '\r' << line.leftJustified(FWidth) << Qt::flush;
        else
            FOut << line << Qt::endl;
        // FWidth is updated after printing, so it holds the width of the widest line printed so
        // far.
        FWidth = std::max<int>(FWidth, line.size());
    }
    void Finish() {
        // Ends the rewritten line with a newline, but only if a line was shown on a terminal.
        if (FTerminal && FWidth > 0 && !FQuiet)
            FOut << Qt::endl;
    }

private:
    QTextStream& FOut;
    bool FQuiet;
    bool FTerminal;
    int FWidth = 0;
    QElapsedTimer FClock;
};

} // namespace

bool PrepareBatchRun(const char* command, std::unique_ptr<QTemporaryDir>& runFolder,
                     TFFEncoder& prober) {
    QTextStream err(stderr);
    const QString tempPath = QueryTempPath();
    runFolder = std::make_unique<QTemporaryDir>(tempPath + QStringLiteral("cli-XXXXXX"));
    if (!runFolder->isValid()) {
        err << "reelcaster-cli " << command << ": cannot create a working folder in " << tempPath
            << '\n';
        return false;
    }
    // The application's temporary path now points into the run folder. The QTemporaryDir removes
    // that folder when the caller's runFolder is destroyed.
    SetTempPath(runFolder->path());
    if (!prober.LoadLibraries(ExecutableFolder() + QStringLiteral("LibAV"))) {
        err << "reelcaster-cli: " << prober.LastErrMsg() << '\n';
        return false;
    }
    RegisterNativeFilters();
    return true;
}

int RunBatch(TJobList& list, const TBatchRunOptions& options, bool allLoaded) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    TFFEncoder encoder;
    encoder.SetProgressInterval(options.Quiet ? 1000 : 500);
    TCommandLineReplace question(options.Overwrite, err);
    TConversionBatch batch(encoder, [&](bool isError, const QString& line) {
        if (isError)
            err << line << '\n';
    });
    // Text watermarks are drawn into the output frames on the worker threads; the batch's list
    // of them is complete before the run starts and only read from then on.
    encoder.OnVideoOutputHook = [&batch](QObject*, THookInfo* info) {
        if (info->Bitmap == nullptr)
            return;
        for (const TTextWaterMark& entry : batch.TextWaterMarks()) {
            if (entry.TaskIndex == info->TaskIndex) {
                DrawTextWaterMark(*info->Bitmap, entry.WaterMark);
                info->Update = true;
            }
        }
    };
    // Build asks the replace question for each existing output before any task starts, so skipped
    // outputs are known before the run.
    batch.Build(list, question);
    batch.RemoveStaleTemporaries();

    TProgressDisplay display(out, options.Quiet);
    std::map<int, TProgressInfo> latest;
    std::map<int, TTerminateInfo> endings;
    bool allConverted = false;
    bool runEnded = false;
    encoder.OnProgress = [&](QObject*, TProgressInfo* info) {
        latest[info->TaskIndex] = *info;
        if (options.Parallel == 1) {
            const TBatchProgressView view = batch.Progress(*info);
            // These statics keep the last valid percentages across reports, and also across calls
            // of RunBatch. A report with a negative percent shows the previous value. A report
            // with FileIndex -1 shows the file as 100 %.
            static int filePercent = 0, totalPercent = 0;
            filePercent = info->FileIndex == -1   ? 100
                          : view.FilePercent >= 0 ? view.FilePercent
                                                  : filePercent;
            totalPercent = view.TotalPercent >= 0 ? view.TotalPercent : totalPercent;
            display.Show(view.Counter + QLatin1Char(' ') +
                             QFileInfo(batch.TaskOutputName(info->TaskIndex)).fileName(),
                         filePercent, totalPercent, info->FPS);
            return;
        }
        // In parallel runs the batch percentage is recomputed from every task's last report. A
        // finished task counts its whole duration, and negative totals count as 0. For example,
        // task A at 50 of 200 and a finished task B of 100 give 150 of 300, which is 50 %.
        int64_t done = 0, total = 0;
        for (const auto& [task, report] : latest) {
            done += report.FileIndex == -1 ? std::max<int64_t>(report.TotalDuration, 0)
                                           : report.CurrentDuration;
            total += std::max<int64_t>(report.TotalDuration, 0);
        }
        const int filePercent =
            info->TotalDuration > 0 ? int(info->CurrentDuration * 100 / info->TotalDuration) : 0;
        // The divisor is the larger of the reported totals and the batch's own total, so tasks
        // that have not reported yet still weigh in the percentage.
        const int64_t whole = std::max(total, batch.BatchTotal());
        display.Show(QFileInfo(batch.TaskOutputName(info->TaskIndex)).fileName(),
                     std::min(filePercent, 100),
                     whole > 0 ? int(std::min<int64_t>(done * 100 / whole, 100)) : 0, info->FPS);
    };
    encoder.OnTerminate = [&](QObject*, const TTerminateInfo& info) {
        const TBatchEndView view = batch.Terminated(info);
        if (!view.ErrorLine.isEmpty())
            err << (info.TaskIndex >= 0 ? batch.TaskOutputName(info.TaskIndex) + ": " : QString())
                << view.ErrorLine << '\n';
        if (!view.NoticeLine.isEmpty())
            err << view.NoticeLine << '\n';
        // Endings with a negative TaskIndex are not stored; only task endings reach the summary.
        if (info.TaskIndex >= 0)
            endings[info.TaskIndex] = info;
        if (view.RunEnded) {
            allConverted = view.AllConverted;
            runEnded = true;
            QCoreApplication::quit();
        }
    };
    bool interrupted = false;
    // A signal only sets the flag and stops the encoder. The tasks still end through OnTerminate,
    // which quits the loop.
    HandleTerminationSignals([&] {
        interrupted = true;
        encoder.Stop(false);
    });

    encoder.StartTask(options.Parallel);
    if (!runEnded)
        QCoreApplication::exec();
    display.Finish();

    // Summary: each output with its size, or why it failed.
    for (int task = 0; task < encoder.TaskCount(); ++task) {
        const QString name = batch.TaskOutputName(task);
        // A task that never reported an ending is judged by a default-constructed TTerminateInfo.
        const TTerminateInfo ending = endings.count(task) ? endings[task] : TTerminateInfo{};
        if (ending.Finished) {
            if (!options.Quiet)
                out << name << "  " << FormatFileSize(QFileInfo(name).size()) << '\n';
        } else {
            err << "FAILED " << name << ": "
                << (ending.ExceptionMsg.isEmpty() ? QStringLiteral("stopped") : ending.ExceptionMsg)
                << '\n';
        }
    }
    // 130: what a shell reports for a command ended by Ctrl+C.
    if (interrupted)
        return 130;
    // Any failed item, and any file that was not loaded, gives 1.
    return allConverted && allLoaded ? 0 : 1;
}
