// libFuzzer target: a job-list document, as a saved list or a damaged file hands it over. It
// must load what it can, say what it left out, and never crash, leak or hang.

#include "core/AppSettings.h"
#include "core/JobListFile.h"
#include "core/U_TreelistModel.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Picture watermarks are scaled again into the temporary folder of the run.
    static QTemporaryDir folder;
    SetTempPath(folder.path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray document(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TJobList list;
    const TJobListReading reading = ReadJobList(document, list);
    if (reading.Damaged && list.TopLevelCount() != 0)
        __builtin_trap(); // a damaged document loads nothing
    const int rows = SavedJobListRows(document);
    if (!reading.Damaged && rows < 0)
        __builtin_trap();
    // What was loaded is written again as a whole document.
    if (SavedJobListRows(JobListToJson(list)) != list.TopLevelCount())
        __builtin_trap();
    return 0;
}
