#pragma once

// Converting a job list's checked rows as the application's Start does, in a terminal: the
// overwrite rule (-y replaces, else an existing output is skipped with a word), one line of
// progress, the errors as they come, a summary of the outputs, and the exit status.

#include <QTemporaryDir>

#include <memory>

class TFFEncoder;
class TJobList;

// Makes a working folder of this run's own in `runFolder` (its scaled watermark pictures: the
// window, if it is open, keeps its own in the shared one and must not lose them when this run
// ends) and loads the engine with `prober`; false with the reason printed after
// "reelcaster-cli `command`: ".
bool PrepareBatchRun(const char* command, std::unique_ptr<QTemporaryDir>& runFolder,
                     TFFEncoder& prober);

struct TBatchRunOptions {
    int Parallel = 1; // tasks at once
    bool Overwrite = false;
    bool Quiet = false; // nothing but errors
};

// 0 when every attempted item converted and `allLoaded` (nothing was left out before), 130
// when interrupted (SIGINT, SIGTERM), else 1.
int RunBatch(TJobList& list, const TBatchRunOptions& options, bool allLoaded);
