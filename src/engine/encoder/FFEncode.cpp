/*
 * Runs a list of transcoding tasks, each one TFFmpeg job. The tasks run either one after another
 * on the calling thread or up to a given number at once on the jobs' own threads. Tasks get their
 * inputs and outputs only while idle. StartTask resets the run counters under FTerminateLock and
 * starts tasks through StartNext. Each job's terminate event arrives in DoTerminate, which counts
 * it, starts the next task in a threaded run, and ends the run with a record whose index is -1.
 * Terminations either go straight to the handler or are queued for the delivery thread, which the
 * constructor starts and the destructor joins.
 */
#include "engine/encoder/FFEncode.h"

#include "engine/FFLoad.h"
#include "engine/FFmpegException.h"

#include <algorithm>

namespace {

// A function-local static, built on first use; each new encoder copies whatever factory was set
// last.
TPreviewerFactory& DefaultPreviewerFactory() {
    static TPreviewerFactory factory;
    return factory;
}

} // namespace

// Affects only encoders constructed afterwards, since each copies the factory in its constructor.
void TCustomEncoder::SetDefaultPreviewerFactory(TPreviewerFactory factory) {
    DefaultPreviewerFactory() = std::move(factory);
}

// The delivery thread starts here and runs DeliveryLoop until the destructor closes the queue.
TCustomEncoder::TCustomEncoder(QObject* parent)
    : TFFBaseComponent(parent), PreviewerFactory(DefaultPreviewerFactory()),
      FDeliveryThread([this] { DeliveryLoop(); }) {}

TCustomEncoder::~TCustomEncoder() {
    // Handlers may belong to an owner that is being destroyed: nothing is delivered any more.
    FClosing = true;
    ClearHandlers();
    Stop(true);
    {
        std::lock_guard lock(FQueueLock);
        FQueueClosed = true;
    }
    FQueueChanged.notify_all();
    FDeliveryThread.join();
    FTasks.clear();
}

void TCustomEncoder::SetProgressInterval(int milliseconds) {
    // Values up to 100 become 100: 50 gives 100, and 250 stays 250. StartNext multiplies the value
    // by 1000 for the job.
    FProgressInterval = milliseconds <= 100 ? 100 : milliseconds;
}

void TCustomEncoder::SetPreview(bool on) {
    FPreview = on;
    for (auto& task : FTasks) {
        // The window flag stays off for a task whose preview was closed; turning previews off also
        // drops every task's previewer.
        int flags = task->Job->PreviewFlags() & ~pfWindow;
        if (on && !task->PreviewClosed)
            flags |= pfWindow;
        task->Job->SetPreviewFlags(flags);
        if (!on)
            task->Previewer.reset();
    }
}

void TCustomEncoder::SetPreviewBitmap(bool on) {
    FPreviewBitmap = on;
    for (auto& task : FTasks)
        task->Job->SetPreviewFlags((task->Job->PreviewFlags() & ~pfBitmap) | (on ? pfBitmap : 0));
}

bool TCustomEncoder::LoadLibraries(const QString& folder) {
    FFLoader().SetLibraryPath(folder);
    if (FFLoader().LoadLibraries(TLibrarySet::All()))
        return true;
    // On failure the loader's error text becomes FLastErrMsg.
    FLastErrMsg = FFLoader().LastError();
    return false;
}

bool TCustomEncoder::LibrariesLoaded() const {
    return FFLoader().LibrariesLoaded(TLibrarySet::All());
}

TFFmpeg* TCustomEncoder::Task(int index) const {
    // An out-of-range index gives null rather than throwing.
    return index >= 0 && index < TaskCount() ? FTasks[index]->Job.get() : nullptr;
}

void TCustomEncoder::CheckIdle(const char* operation) const {
    // Throws FFmpegException, so every call that changes the list refuses to run during a run.
    if (FWorking)
        throw FFmpegException(
            QStringLiteral("Cannot %1 while working.").arg(QLatin1String(operation)));
}

int TCustomEncoder::TaskIndex(const TCustomFFmpeg& job) const {
    // Searches by address; gives -1 for a job that is not in the list.
    for (int i = 0; i < TaskCount(); ++i) {
        if (FTasks[i]->Job.get() == &job)
            return i;
    }
    return -1;
}

// --- Building tasks ---------------------------------------------------------------------

std::unique_ptr<TCustomEncoder::TTask> TCustomEncoder::MakeTask() {
    auto task = std::make_unique<TTask>();
    task->Job = std::make_unique<TFFmpeg>(kMaxFiles);
    TFFmpeg& job = *task->Job;
    job.FatalOnBadOption = true;
    job.IOTimeout = 10000;
    // The job's events are bound to this encoder through the captured this, so the encoder must
    // outlive its tasks; the destructor clears FTasks last.
    job.SetPreviewFlags((FPreview ? pfWindow : 0) | (FPreviewBitmap ? pfBitmap : 0));
    job.OnPreviewBitmap = [this](TCustomFFmpeg& j, QImage& bitmap, int64_t pts, int frame) {
        DoPreviewBitmap(j, bitmap, pts, frame);
    };
    job.OnPreviewWindow = [this](TCustomFFmpeg& j, const QImage& bitmap, int64_t pts) {
        DoPreviewWindow(j, bitmap, pts);
    };
    job.OnBeforeFindStreamInfo = [this](TCustomFFmpeg& j, AVFormatContext* context) {
        // The handler runs through Deliver with FBeforeFindStreamInfoLock and is skipped while no
        // handler is set.
        Deliver(FBeforeFindStreamInfoLock, [&] {
            if (OnBeforeFindStreamInfo)
                OnBeforeFindStreamInfo(&j, context);
        });
    };
    job.OnProgress = [this](TCustomFFmpeg& j, const TJobProgress& progress) {
        DoProgress(j, progress);
    };
    job.OnTerminate = [this](TCustomFFmpeg& j) { DoTerminate(j); };
    job.SetOption(QStringLiteral("v"), QStringLiteral("1"));
    return task;
}

bool TCustomEncoder::OpenInput(TTask& task, const QString& fileName, const TInputOptions* options) {
    TFFmpeg& job = *task.Job;
    // Errors thrown while options are applied and errors returned by the open both end up in
    // FLastErrMsg, and both give false.
    try {
        if (options != nullptr)
            ApplyInputOptions(job, *options);
        if (job.OpenInputFile(fileName))
            return true;
        FLastErrMsg = job.LastErrorText();
    } catch (const FFmpegException& error) {
        FLastErrMsg = error.Message();
    }
    return false;
}

int TCustomEncoder::AddTask(const QString& fileName, const TInputOptions* options) {
    CheckIdle("AddTask");
    std::unique_ptr<TTask> task = MakeTask();
    // The task joins the list only once its first input opens, so a failure returns -1 and leaves
    // the list and its indices unchanged.
    if (!OpenInput(*task, fileName, options))
        return -1;
    FTasks.push_back(std::move(task));
    return TaskCount() - 1;
}

bool TCustomEncoder::AddInputFile(int task, const QString& fileName, const TInputOptions* options) {
    CheckIdle("AddInputFile");
    // at throws std::out_of_range for a bad index.
    TTask& entry = *FTasks.at(task);
    if (entry.Job->InputFileCount() >= kMaxFiles) {
        FLastErrMsg = QStringLiteral("max input files %1 reached").arg(kMaxFiles);
        return false;
    }
    return OpenInput(entry, fileName, options);
}

bool TCustomEncoder::SetOutputFile(int task, const QString& fileName,
                                   const TOutputOptions* options) {
    CheckIdle("SetOutputFile");
    TFFmpeg& job = *FTasks.at(task)->Job;
    if (job.OutputFileCount() >= kMaxFiles) {
        FLastErrMsg = QStringLiteral("max output files %1 reached").arg(kMaxFiles);
        return false;
    }
    try {
        TStreamValues streamValues;
        if (options != nullptr) {
            // Job-wide options go on before the open. The per-stream values it returns are applied
            // by AddNewStreams after the open.
            streamValues = ApplyOutputOptions(job, *options);
            ConnectHooks(job, *options);
            // A copied picture is never decoded: this task has nothing to preview.
            if (streamValues.DefaultOf(QStringLiteral("vcodec")) == QLatin1String("copy"))
                job.SetPreviewFlags(0);
        }
        const bool join = options != nullptr && options->Join;
        if (job.OpenOutputFile(fileName, join) < 0) {
            FLastErrMsg = job.LastErrorText();
            return false;
        }
        // New streams and extra tracks can only be added once the output exists, and joining is
        // expanded after them.
        AddNewStreams(job, streamValues);
        if (join)
            job.ExpandJoin();
    } catch (const FFmpegException& error) {
        FLastErrMsg = error.Message();
        return false;
    }
    return true;
}

void TCustomEncoder::RemoveTask(int task) {
    CheckIdle("RemoveTask");
    // No bounds check: the index must be valid, and later tasks move down one index.
    FTasks.erase(FTasks.begin() + task);
}

// --- The run ----------------------------------------------------------------------------

void TCustomEncoder::StartTask(int parallel) {
    // parallel above 0 runs up to that many tasks at once on their own threads; 0 or below runs
    // every task here, one after another.
    CheckIdle("StartTask");
    {
        std::lock_guard lock(FTerminateLock);
        FFinishedCount = 0;
        FNextTask = 0;
        FTasksToStart = TaskCount();
        FWorking = true;
        FPaused = false;
        FAllDone = false;
        FThreaded = parallel > 0;
        FParallel = parallel;
        // An empty list ends the run at once.
        if (FTasks.empty()) {
            EndOfRun();
            return;
        }
    }
    if (FThreaded) {
        std::lock_guard lock(FTerminateLock);
        // Starts at most parallel tasks; DoTerminate starts each later one as an earlier one ends.
        // For 5 tasks with parallel 2, tasks 0 and 1 start here, and task 2 starts when the first
        // of them terminates.
        for (int started = 0; FTasksToStart > 0 && started < parallel; ++started)
            StartNext();
        return;
    }
    for (;;) {
        {
            std::lock_guard lock(FTerminateLock);
            // The counter is read again on each pass because a terminate handler run during a task
            // may call Stop, which sets it to 0 and ends the loop.
            if (FTasksToStart <= 0)
                break;
        }
        StartNext();
    }
}

void TCustomEncoder::StartNext() {
    TFFmpeg* job = nullptr;
    {
        std::lock_guard lock(FTerminateLock);
        if (FTasksToStart <= 0)
            return;
        // Tasks start in list order; FNextTask also tells Stop which tasks never started.
        job = FTasks[FNextTask++]->Job.get();
        --FTasksToStart;
    }
    job->ProgressInterval = int64_t(FProgressInterval) * 1000;
    // Tasks running at once share the cores rather than each taking all of them.
    const int atOnce = FThreaded ? std::max(1, std::min(FParallel, TaskCount())) : 1;
    job->AutomaticThreads = std::max(1, TCustomFFmpeg::MachineThreads() / atOnce);
    job->Start(FThreaded, ThreadPriority);
    // A task that follows one ending during a pause waits for Resume like the others.
    if (FThreaded && FPaused)
        job->Pause();
}

void TCustomEncoder::DoTerminate(TCustomFFmpeg& job) {
    std::unique_lock lock(FTerminateLock);
    // The record is read from the job under the lock, before any counter changes.
    const TTerminateInfo info{TaskIndex(job), job.Finished(), job.Failed(), job.ErrorText(),
                              job.EndNotice()};
    // A run on the calling thread tells its handler there and then, without the lock: the
    // handler may stop the encoder, which ends the unstarted tasks on this thread.
    const bool direct = !FThreaded && FWorking;
    if (!direct)
        QueueTermination(info);
    ++FFinishedCount;
    // The run is over once no task waits to start and as many tasks have finished as the list
    // holds.
    const bool runEnded = FTasksToStart <= 0 && FFinishedCount >= TaskCount();
    const bool startNext = FTasksToStart > 0 && FThreaded;
    if (!direct) {
        if (runEnded)
            EndOfRun();
        else if (startNext)
            StartNext();
        return;
    }
    // Both decisions were taken under the lock, so whatever the handler does, such as Stop, does
    // not change what follows here.
    lock.unlock();
    CallTerminate(info);
    if (runEnded)
        EndOfRun();
}

void TCustomEncoder::EndOfRun() {
    // Index -1 with Finished set marks the end of the whole run rather than of one task.
    const TTerminateInfo info{-1, true, false, QString(), QString()};
    FAllDone = true;
    if (FThreaded || !FWorking)
        QueueTermination(info);
    else
        CallTerminate(info);
}

void TCustomEncoder::Pause() {
    if (!FWorking || FPaused)
        return;
    // FPaused also makes StartNext pause the tasks it starts later.
    FPaused = true;
    for (auto& task : FTasks)
        task->Job->Pause();
}

void TCustomEncoder::Resume() {
    if (!FWorking || !FPaused)
        return;
    FPaused = false;
    for (auto& task : FTasks)
        task->Job->Resume();
}

void TCustomEncoder::Stop(bool wait) {
    // From inside one of its own handlers the run cannot be waited for: it ends once the
    // handler has returned.
    if (InOwnHandler())
        wait = false;
    std::vector<TFFmpeg*> running;
    std::vector<TFFmpeg*> unstarted;
    {
        std::lock_guard lock(FTerminateLock);
        // The counter is zeroed before the FWorking check, so even an idle call leaves no task to
        // start.
        FTasksToStart = 0; // from here on no task starts
        if (!FWorking)
            return;
        for (int i = 0; i < TaskCount(); ++i) {
            TFFmpeg* job = FTasks[i]->Job.get();
            // A job that is neither working nor terminated, at or after FNextTask, never started;
            // it is ended without running.
            if (job->Working())
                running.push_back(job);
            else if (!job->Terminated() && i >= FNextTask)
                unstarted.push_back(job);
        }
        FPaused = false;
    }
    // Unstarted tasks end first, in list order; the running ones are all told at once. In a
    // run on the calling thread they end on it, where their terminate events belong.
    for (TFFmpeg* job : unstarted)
        job->EndUnstarted(wait, FThreaded ? TFFmpeg::TEndOn::HelperThread
                                          : TFFmpeg::TEndOn::CallingThread);
    // All running jobs are told first without waiting, so they stop side by side; the second pass
    // then waits for each of them.
    for (TFFmpeg* job : running)
        job->Stop(false);
    if (wait) {
        for (TFFmpeg* job : running)
            job->Stop(true);
    }
    if (wait)
        WaitForDeliveries();
}
