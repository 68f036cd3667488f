#pragma once

// The job list as one versioned JSON document: every row (plain items with their clips, merge
// items with their members), each with its check and the whole job item — output settings,
// profile, sizes, crop, watermark, tracks, names. The window keeps the list in the data folder
// with it and opens and saves lists; reelcaster-cli runs a saved list. Main thread only (the
// list's thread); the bytes may be written anywhere.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "core/U_Treelist.h"

#include <vector>

class TJobList;

inline constexpr int kJobListVersion = 1;

// The rows of a list as plain values (the strings shared, not copied): taken on the list's
// thread in a moment, they can be made into a document on any thread.
struct TSavedRow {
    TFileOption Item;
    bool Checked = true;
    std::vector<TSavedRow> Children;
};
std::vector<TSavedRow> SnapshotOf(const TJobList& list);

// The document of the whole list, in list order.
QByteArray JobListToJson(const std::vector<TSavedRow>& rows);
QByteArray JobListToJson(const TJobList& list);

struct TJobListReading {
    int Rows = 0;         // top-level rows added to the list
    QStringList Problems; // one sentence each: what could not be loaded, and why
    bool Damaged = false; // not a job list at all: nothing was loaded
};

// Appends the rows of a document to `list`. What can be read is loaded; a row whose source
// file is gone, or that the document does not describe whole, is left out with a sentence in
// Problems (a merge whose member is left out goes with it: never half an item). A document
// of a newer version is read as far as this version knows it, and says so. A watermark picture
// is scaled again for this run (the scaled copies live in the temporary folder of one run).
TJobListReading ReadJobList(const QByteArray& document, TJobList& list);

// The number of top-level rows a document holds, without loading them; −1 when it is no job
// list (not JSON, not ours).
int SavedJobListRows(const QByteArray& document);

// The same with the file: a file that cannot be read is Damaged with the reason.
TJobListReading ReadJobListFile(const QString& path, TJobList& list);

// Writes `document` to `path` so that a crash or a power cut at any moment leaves either the
// old file or the new one whole: a temporary beside it, synced to the disk, renamed over it.
// False with the reason in `error` (and the old file as it was).
bool WriteFileWhole(const QString& path, const QByteArray& document, QString* error);
