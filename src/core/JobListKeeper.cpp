/*
 * The keeper turns list changes into coalesced saves. Touch schedules SaveNow with a zero timer.
 * SaveNow takes the rows as values on the main thread and puts them in FPending under FLock. The
 * writer thread started in the constructor takes the newest rows, builds the document and writes
 * it without holding the lock. FWritten wakes Flush once nothing is pending or being written, and
 * the destructor saves what is scheduled before it stops and joins the writer.
 */
#include "core/JobListKeeper.h"

#include "core/JobListFile.h"
#include "core/MrvLog.h"
#include "core/U_TreelistModel.h"

#include <QMetaObject>
#include <QTimer>

TJobListKeeper::TJobListKeeper(TJobList& list, const QString& path, QObject* parent)
    : QObject(parent), FList(list), FPath(path), FWriter([this] { WriteLoop(); }) {
    const auto changed = [this] { Touch(); };
    connect(&list, &QAbstractItemModel::dataChanged, this, changed);
    connect(&list, &QAbstractItemModel::rowsInserted, this, changed);
    connect(&list, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(&list, &QAbstractItemModel::rowsMoved, this, changed);
    connect(&list, &QAbstractItemModel::modelReset, this, changed);
    connect(&list, &QAbstractItemModel::layoutChanged, this, changed);
}

TJobListKeeper::~TJobListKeeper() {
    // A scheduled save would never run once the object is gone, so it is taken now. WriteLoop
    // writes it before it can see FStopping, because it returns only when nothing is pending.
    if (FScheduled)
        SaveNow();
    {
        std::lock_guard lock(FLock);
        FStopping = true;
    }
    FWake.notify_all();
    FWriter.join();
}

void TJobListKeeper::Touch() {
    // Changes come in bursts (a merge moves rows, a clip window commits several): one save
    // once the burst is over, on the next turn of the event loop.
    if (FScheduled)
        return;
    FScheduled = true;
    QTimer::singleShot(0, this, &TJobListKeeper::SaveNow);
}

void TJobListKeeper::Flush() {
    SaveNow();
    std::unique_lock lock(FLock);
    FWritten.wait(lock, [this] { return !FPending && !FWriting; });
}

QString TJobListKeeper::LastError() const {
    std::lock_guard lock(FLock);
    return FLastError;
}

void TJobListKeeper::SaveNow() {
    FScheduled = false;
    std::vector<TSavedRow> rows = SnapshotOf(FList);
    {
        std::lock_guard lock(FLock);
        FPending = std::move(rows); // older ones not yet written are not needed
    }
    FWake.notify_all();
}

void TJobListKeeper::WriteLoop() {
    std::unique_lock lock(FLock);
    for (;;) {
        FWake.wait(lock, [this] { return FPending || FStopping; });
        if (!FPending)
            return; // stopping, and everything written
        const std::vector<TSavedRow> rows = std::move(*FPending);
        FPending.reset();
        FWriting = true;
        // Unlocked while building and writing, so SaveNow can replace FPending meanwhile; that
        // newer snapshot is written on the next turn.
        lock.unlock();
        QString error;
        const bool written = WriteFileWhole(FPath, JobListToJson(rows), &error);
        lock.lock();
        FWriting = false;
        // Only the first failure in a row is logged; the reason stays until a write succeeds.
        if (!written && FLastError.isEmpty()) {
            FLastError = error;
            // The activity log is the main thread's.
            QMetaObject::invokeMethod(this, [this, error] {
                ActivityLog().WriteError(
                    QStringLiteral("Job list not saved to %1: %2").arg(FPath, error));
            });
        } else if (written) {
            FLastError.clear();
        }
        FWritten.notify_all();
    }
}
