#pragma once

// Keeps the job list in a file as it changes, so that a crash, a kill or a power cut loses at
// most the last change. Every change the list signals (and every one a window reports with
// Touch) asks for one save on the list's event loop, which takes the rows as values there (the
// list is the main thread's: a moment, the strings are shared); a thread of the keeper's own
// makes the document and writes it whole (WriteFileWhole), so that neither a long list nor a
// slow disk holds the window. Main thread only, but for the writer inside.

#include "core/JobListFile.h"

#include <QObject>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

class TJobList;

class TJobListKeeper : public QObject {
    Q_OBJECT

public:
    // Keeps `list` in `path` from now on (the first save comes with the first change).
    TJobListKeeper(TJobList& list, const QString& path, QObject* parent = nullptr);
    // Writes what is pending, then ends the writer.
    ~TJobListKeeper() override;

    // The list changed in a way its own signals do not tell (a window changed an item).
    void Touch();
    // Saves now and returns once the document is on the disk.
    void Flush();
    // The reason the last write failed (logged once per failure); empty after a success.
    QString LastError() const;

private:
    void SaveNow();
    void WriteLoop();

    TJobList& FList;
    const QString FPath;
    bool FScheduled = false;

    mutable std::mutex FLock; // guards what follows, shared with the writer
    std::condition_variable FWake;
    std::condition_variable FWritten;
    std::optional<std::vector<TSavedRow>> FPending; // the newest rows the writer has not taken
    bool FWriting = false;
    bool FStopping = false;
    QString FLastError;
    std::thread FWriter;
};
