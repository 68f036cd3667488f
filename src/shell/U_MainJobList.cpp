// The job list that survives: kept in the data folder as it changes (TJobListKeeper), offered
// back at the next start, and opened from and saved to files of the user's choice.

#include "shell/U_Main.h"

#include "core/AppFolders.h"
#include "core/AppSettings.h"
#include "core/JobListFile.h"
#include "core/JobListKeeper.h"
#include "core/MrvLog.h"
#include "core/PromptService.h"

#include <QFile>
#include <QFileInfo>
#include <QToolButton>

namespace {

const QStringList& JobListFilters() {
    // Built once and shared by the open and save dialogs.
    static const QStringList filters = {QStringLiteral("Job lists (*.json)")};
    return filters;
}

// Tells what a reading left out, if anything.
void TellProblems(QWidget* parent, const QString& what, const TJobListReading& reading) {
    // A clean reading says nothing; otherwise the same text is logged and shown.
    if (reading.Problems.isEmpty())
        return;
    const QString text = QStringLiteral("Not all of %1 could be loaded:\r\n%2")
                             .arg(what, reading.Problems.join(QStringLiteral("\r\n")));
    ActivityLog().WriteError(text);
    Prompts().Warning(parent, text);
}

} // namespace

QString TMainfrm::KeptJobListPath() {
    // The name is appended directly, with no separator added here.
    return DataFolder() + QStringLiteral("JobList.json");
}

void TMainfrm::KeepJobList() {
    // The kept file is read and offered before a keeper exists for the same path. The keeper then
    // takes over the current list, restored or not.
    OfferLastJobList(KeptJobListPath());
    FKeeper = std::make_unique<TJobListKeeper>(FList, KeptJobListPath());
    FKeeper->Touch();
}

void TMainfrm::OfferLastJobList(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return; // a first start, or a list never kept
    const QByteArray document = file.readAll();
    file.close();
    // Zero rows is left alone. A positive count is offered for restore. A negative count marks a
    // damaged file, which skips the question and is moved aside with a warning.
    const int rows = SavedJobListRows(document);
    if (rows == 0)
        return;
    if (rows > 0 && Prompts().AskYesNo(this, QStringLiteral("The last run left a job list of %1 "
                                                            "items. Restore it?")
                                                 .arg(rows))) {
        TellProblems(this, QStringLiteral("the last job list"), ReadJobList(document, FList));
        btnStart->setEnabled(FList.TopLevelCount() > 0);
        return;
    }
    // Kept aside, not deleted: a "No" in haste can be undone by hand.
    const QString aside = DataFolder() + QStringLiteral("JobList-previous.json");
    // The old copy is removed first, because QFile::rename does not overwrite an existing file.
    QFile::remove(aside);
    QFile::rename(path, aside);
    if (rows < 0)
        Prompts().Warning(this, QStringLiteral("The job list of the last run cannot be restored: "
                                               "it is damaged. It was kept as %1.")
                                    .arg(aside));
}

void TMainfrm::FlushKeptJobList() {
    if (FKeeper)
        FKeeper->Flush();
}

void TMainfrm::mniSaveJobListClick() {
    PausePreview();
    // The suggested name lies in the last source folder.
    const QString path = Prompts().SaveFile(
        this, QStringLiteral("Save Job List"),
        AppSettings().SourcePath + QStringLiteral("Job list.json"), JobListFilters());
    if (path.isEmpty())
        return;
    QString error;
    // The whole list is serialized and written in one call; a failure shows the error and logs
    // nothing.
    if (!WriteFileWhole(path, JobListToJson(FList), &error)) {
        Prompts().Error(this,
                        QStringLiteral("Cannot save the job list to %1: %2").arg(path, error));
        return;
    }
    ActivityLog().WriteInfo(QStringLiteral("Job list saved to %1").arg(path));
}

void TMainfrm::mniOpenJobListClick() {
    PausePreview();
    const QString path = Prompts().OpenFile(this, QStringLiteral("Open Job List"),
                                            AppSettings().SourcePath, JobListFilters());
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Prompts().Error(
            this, QStringLiteral("Cannot open the job list %1: %2").arg(path, file.errorString()));
        return;
    }
    const QByteArray document = file.readAll();
    // The file is checked before anything is asked, so a damaged one never replaces the list.
    if (SavedJobListRows(document) < 0) {
        Prompts().Error(this, QStringLiteral("%1 is no job list, or it is damaged.").arg(path));
        return;
    }
    // Confirmation is asked only when there is something to replace.
    if (FList.TopLevelCount() > 0 &&
        !Prompts().Confirm(this, QStringLiteral("Replace the %1 items of the job list with those "
                                                "of %2?")
                                     .arg(FList.TopLevelCount())
                                     .arg(QFileInfo(path).fileName())))
        return;
    // The preview is stopped before Clear removes the row it shows; Start then follows whether any
    // rows were read.
    StopPreview();
    FList.Clear();
    TellProblems(this, QFileInfo(path).fileName(), ReadJobList(document, FList));
    ActivityLog().WriteInfo(QStringLiteral("Job list opened from %1").arg(path));
    btnStart->setEnabled(FList.TopLevelCount() > 0);
}
