/*
 * TConversionBatch turns the checked rows of a job list into encoder tasks and follows the run.
 * Build first records the device and inode of every input. It then walks the top-level rows: a
 * merge becomes one task with its members as inputs, and a plain row and each checked clip become
 * one task each. Before an item gets a task, it must not write over an input or a non-file,
 * OutputRefusal must accept it, and the replace question must allow it. Every attempted output is
 * recorded in FAttempted and every failure in FFailures. During the run, Progress maps the
 * encoder's reports onto file and batch percentages from the durations summed in FBatchTotal, and
 * Terminated counts finished and failed tasks to tell whether all converted.
 */
#include "core/U_ConvertingBatch.h"

#include "core/FormatRules.h"
#include "core/MrvLog.h"
#include "core/TrackChoice.h"
#include "core/U_TreelistModel.h"
#include "engine/transcoder/FFmpegPartFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/stat.h>

#include <optional>

namespace {

// The file's device and inode, when it exists.
std::optional<QPair<quint64, quint64>> FileIdentity(const QString& path) {
    // stat follows links and identifies a file by device and inode, so another path, a symbolic
    // link or a hard link to an input matches too.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return QPair<quint64, quint64>(info.st_dev, info.st_ino);
}

} // namespace

TConversionBatch::TConversionBatch(TCustomEncoder& encoder, TBatchLog log)
    : FEncoder(encoder), FLog(std::move(log)) {
    // Without a callback, lines go to the activity log as errors or information.
    if (!FLog) {
        FLog = [](bool error, const QString& line) {
            if (error)
                ActivityLog().WriteError(line);
            else
                ActivityLog().WriteInfo(line);
        };
    }
}

QString TConversionBatch::InitialCounter() const {
    return QStringLiteral("[ 0 / %1 ]").arg(AttemptedCount());
}

// The answer is kept with the item's output: only a file the user agreed to replace may be
// replaced when the task publishes its output.
bool TConversionBatch::OverwriteAllows(TFileOption& item, IReplaceQuestion& question) {
    const QString& path = item.OutputOptions.FileName;
    // Reset first, so an answer from an earlier item or run never carries over to this one.
    item.OutputOptions.Overwrite = false;
    if (FAnswer == TReplaceAnswer::Cancel)
        return false;
    // A missing output needs no question and is written without Overwrite.
    if (!QFileInfo::exists(path))
        return true;
    // YesToAll and NoToAll stick for the rest of the batch; Yes and No are asked again for the
    // next existing file, and Cancel refuses every later item.
    if (FAnswer != TReplaceAnswer::YesToAll && FAnswer != TReplaceAnswer::NoToAll)
        FAnswer = question.AskReplace(path);
    item.OutputOptions.Overwrite =
        FAnswer == TReplaceAnswer::Yes || FAnswer == TReplaceAnswer::YesToAll;
    if (FAnswer == TReplaceAnswer::No || FAnswer == TReplaceAnswer::NoToAll)
        ++FKept;
    return item.OutputOptions.Overwrite;
}

bool TConversionBatch::RefuseUnwritable(const TFileOption& item) {
    const QString& path = item.OutputOptions.FileName;
    const std::optional<QPair<quint64, quint64>> output = FileIdentity(path);
    // An output that does not exist yet clashes with nothing here.
    if (!output)
        return false;
    QString reason;
    if (FInputs.contains(*output))
        reason = QStringLiteral("%1 is one of the files being converted").arg(path);
    else if (!QFileInfo(path).isFile())
        reason = QStringLiteral("%1: Not a regular file").arg(path);
    else
        return false;
    // Counted as attempted, so the run's AllConverted turns false.
    FAttempted.append(path);
    Fail(path, reason);
    return true;
}

bool TConversionBatch::RefuseUnconvertible(const TFileOption& item) {
    const QString refusal = OutputRefusal(item);
    if (refusal.isEmpty())
        return false;
    FAttempted.append(item.OutputOptions.FileName);
    Error(ItemName(item) + QStringLiteral(": ") + refusal);
    NoteFailure(item.OutputOptions.FileName, refusal);
    return true;
}

void TConversionBatch::NoteFailure(const QString& output, const QString& reason) {
    FFailures.append(QFileInfo(output).fileName() + QStringLiteral(": ") + reason);
}

void TConversionBatch::Fail(const QString& output, const QString& reason) {
    Error(reason);
    NoteFailure(output, reason);
}

void TConversionBatch::Build(TJobList& list, IReplaceQuestion& question) {
    // Every file the batch reads, under whatever name: none of them may be written.
    FInputs.clear();
    for (const TJobRow* row : list.AllRows()) {
        // A merge row has no input of its own; its members come through AllRows as rows of their
        // own.
        if (row->Item.IsMerge)
            continue;
        if (const auto input = FileIdentity(row->Item.InputOptions.FileName))
            FInputs.append(*input);
    }
    for (int t = 0; t < list.TopLevelCount(); ++t) {
        TJobRow& top = *list.TopLevel(t);
        if (top.Item.IsMerge) {
            // An empty merge is skipped without a line or a failure. Every member joins whatever
            // its own check, and OverwriteAllows is asked last so that no question is asked for a
            // merge that is refused anyway.
            if (top.Checked && !top.Children.empty() && !RefuseUnwritable(top.Item) &&
                !RefuseUnconvertible(top.Item) && OverwriteAllows(top.Item, question))
                AddMerge(top, question);
            continue;
        }
        // A parent row and its clips are independent: clips still convert under an unchecked
        // parent.
        if (top.Checked)
            AddItem(top, question);
        for (const auto& clip : top.Children) {
            if (clip->Checked)
                AddItem(*clip, question);
        }
    }
}

void TConversionBatch::RemoveStaleTemporaries() const {
    QSet<QString> folders;
    // Outputs often share a folder; the set cleans each folder once.
    for (const QString& output : FAttempted)
        folders.insert(QFileInfo(output).absolutePath());
    for (const QString& folder : folders)
        TPartFile::RemoveStaleTemporariesIn(folder);
}

void TConversionBatch::AddItem(TJobRow& row, IReplaceQuestion& question) {
    TFileOption& item = row.Item;
    if (RefuseUnwritable(item) || RefuseUnconvertible(item) || !OverwriteAllows(item, question))
        return;
    // Applied only after every refusal has passed, just before the input opens with these records.
    ApplyTrackChoice(item); // the input's tracks are chosen as it opens
    const int task = FEncoder.AddTask(item.InputOptions.FileName, &item.InputOptions);
    FAttempted.append(item.OutputOptions.FileName);
    // Weighed into the batch total even when the open fails below.
    FBatchTotal += std::max<int64_t>(item.Duration, 0);
    if (task < 0) {
        Error(QStringLiteral("File open Error: ") + FEncoder.LastErrMsg());
        NoteFailure(item.OutputOptions.FileName, FEncoder.LastErrMsg());
        return;
    }
    SetOutput(task, item);
}

// A merge converts all of its members or nothing: one that is missing fails the merge.
void TConversionBatch::AddMerge(TJobRow& row, IReplaceQuestion&) {
    Info(QStringLiteral("[Merge Video]"));
    int task = -1;
    QString failure;
    // A member's tracks choice the merge cannot carry out fails it, rather than go unheeded.
    for (const auto& member : row.Children) {
        // A copy marked as a merge makes TrackRefusal apply the merge rules, which refuse AllAudio
        // and any subtitles, to each member in turn.
        TFileOption joined = member->Item;
        joined.IsMerge = true;
        if (const QString refusal = TrackRefusal(joined); !refusal.isEmpty()) {
            failure = ItemName(member->Item) + QStringLiteral(": ") + refusal;
            break;
        }
    }
    for (const auto& member : row.Children) {
        if (!failure.isEmpty())
            break;
        // Each member's own sound track; subtitles are not joined.
        TInputOptions input = member->Item.InputOptions;
        input.AudioStream = member->Item.Tracks.AudioStream;
        // The first member creates the task and each later one is added to it as a further input.
        const bool opened = task < 0 ? (task = FEncoder.AddTask(input.FileName, &input)) >= 0
                                     : FEncoder.AddInputFile(task, input.FileName, &input);
        if (!opened) {
            failure = FEncoder.LastErrMsg();
            break;
        }
        Info(QStringLiteral("Success to Load File: ") + input.FileName);
    }
    FBatchTotal += std::max<int64_t>(row.Item.Duration, 0);
    FAttempted.append(row.Item.OutputOptions.FileName);
    if (failure.isEmpty()) {
        SetOutput(task, row.Item);
    } else {
        // The partly opened task is removed so that no half merge runs.
        if (task >= 0)
            FEncoder.RemoveTask(task);
        Fail(row.Item.OutputOptions.FileName, QStringLiteral("Merge failed: %1").arg(failure));
    }
    Info(QStringLiteral("[Merge Video]"));
}

void TConversionBatch::SetOutput(int task, TFileOption& item) {
    // The count before this task's watermarks, so a failed output can trim them back.
    const qsizetype watermarks = FTextWaterMarks.size();
    BuildEncodeParams(item, task, FTextWaterMarks);
    if (FEncoder.SetOutputFile(task, item.OutputOptions.FileName, &item.OutputOptions)) {
        FTaskOutputs.append(item.OutputOptions.FileName);
        LogItemBlock(item);
        return;
    }
    const QString message = FEncoder.LastErrMsg();
    FEncoder.RemoveTask(task);
    // The text watermark made for the removed task would land on the next one.
    FTextWaterMarks.resize(watermarks);
    Error(QStringLiteral("SetOutput Error: ") + message);
    NoteFailure(item.OutputOptions.FileName, message);
}

void TConversionBatch::LogItemBlock(const TFileOption& item) {
    const TOutputOptions& output = item.OutputOptions;
    Info(QStringLiteral("[SetEncodeParam]"));
    Info(QStringLiteral("Success to Load File: ") + item.InputOptions.FileName);
    // The second line is indented by 23 spaces beneath the first.
    Info(QStringLiteral("File Format[%1]  VideoCodec[%2]  [%3]  %4 fps ,%5 bps")
             .arg(output.FileExt, output.VideoCodec, item.OutputFrameSize, output.FrameRate)
             .arg(output.VideoBitrate) +
         QStringLiteral("\r\n") + QString(23, QLatin1Char(' ')) +
         QStringLiteral("AudioCodec[%1] %2 Hz, %3 Channels, %4 bps")
             .arg(output.AudioCodec)
             .arg(output.AudioSampleRate)
             .arg(output.AudioChannels)
             .arg(output.AudioBitrate));
    // Times are in microseconds and printed in seconds: 2500000 prints as 2.50000.
    Info(QString::asprintf("TimeStart: %.5f, TimeLength: %.5f",
                           item.InputOptions.StartTime / 1000000.0, output.Duration / 1000000.0));
    Info(QStringLiteral("OutPutName: %1").arg(output.FileName));
    Info(QStringLiteral("[SetEncodeParam]"));
}

int TConversionBatch::Percent(int64_t part, int64_t whole) const {
    if (whole <= 0)
        return 0;
    // For example, part 150 of whole 100 clamps to 100; part 30 of 120 gives 25.
    return static_cast<int>(std::clamp<int64_t>(part * 100 / whole, 0, 100));
}

TBatchProgressView TConversionBatch::Progress(const TProgressInfo& info) {
    TBatchProgressView view;
    // At least one, so counting tasks never divides by zero.
    const int tasks = std::max(1, FEncoder.TaskCount());
    const auto setTotal = [&](int64_t part, int64_t whole) {
        view.TotalPercent = Percent(part, whole);
        view.TotalDone = whole > 0 ? std::clamp(double(part) / double(whole), 0.0, 1.0) : 0.0;
    };
    if (info.TaskIndex != FCurrentTask) {
        view.FileChanged = true;
        view.FileName = QFileInfo(TaskOutputName(info.TaskIndex)).fileName();
        // The previous task's whole duration joins FDone: after a 60 s task, the next one starts
        // from 60 s done.
        FDone += FLastTotal;
        FCurrentTask = info.TaskIndex;
        // Without any known duration the bar counts tasks instead.
        if (FBatchTotal > 0)
            setTotal(FDone, FBatchTotal);
        else
            setTotal(FCurrentTask, tasks);
    }
    // A FileIndex of −1 with a duration is the task's final report.
    if (info.FileIndex == -1 && info.TotalDuration > 0) {
        // The task's final report: all of it is done, whatever its last packet's time.
        view.FilePercent = 100;
        if (FBatchTotal > 0)
            setTotal(FDone + info.TotalDuration, FBatchTotal);
        else
            setTotal(int64_t(FCurrentTask + 1), tasks);
    } else if (info.TotalDuration > 0 && info.CurrentDuration < info.TotalDuration) {
        view.FilePercent = Percent(info.CurrentDuration, info.TotalDuration);
        if (FBatchTotal > 0)
            setTotal(FDone + info.CurrentDuration, FBatchTotal);
        else
            setTotal(int64_t(FCurrentTask) * info.TotalDuration + info.CurrentDuration,
                     int64_t(tasks) * info.TotalDuration);
    }
    // Kept so the next task change can add this whole task to FDone.
    FLastTotal = std::max<int64_t>(info.TotalDuration, 0);
    view.Counter = QStringLiteral("[ %1 / %2 ]").arg(FCurrentTask + 1).arg(AttemptedCount());
    return view;
}

TBatchEndView TConversionBatch::Terminated(const TTerminateInfo& info) {
    TBatchEndView view;
    // A negative TaskIndex marks the end of the whole run.
    if (info.TaskIndex < 0) {
        view.RunEnded = true;
        // A task that failed, or an attempted item that got no task, is a failure.
        view.AllConverted = FFailed == 0 && FFinishedTasks == AttemptedCount();
        return view;
    }
    if (info.Exception) {
        view.ErrorLine = info.ExceptionMsg;
        NoteFailure(TaskOutputName(info.TaskIndex), info.ExceptionMsg);
    }
    if (info.Finished) {
        ++FFinishedTasks;
        // The file bar is shown full only when another task follows.
        view.FileBarFull = info.TaskIndex + 1 < FEncoder.TaskCount();
        if (!info.Notice.isEmpty()) {
            view.NoticeLine = QFileInfo(TaskOutputName(info.TaskIndex)).fileName() +
                              QStringLiteral(": ") + info.Notice;
            Info(view.NoticeLine);
        }
    } else {
        // A task that ends unfinished counts as failed.
        ++FFailed;
    }
    return view;
}
