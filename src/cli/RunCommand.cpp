/*
 * Runs the `run` subcommand: it reads the options into TBatchRunOptions and calls PrepareBatchRun,
 * which sets up a temporary folder and an encoder. Only then does it read the job list file, print
 * every problem found, and pass the list to RunBatch, whose result becomes the exit status.
 */
#include "cli/RunCommand.h"

#include "cli/BatchRun.h"
#include "core/JobListFile.h"
#include "core/U_TreelistModel.h"
#include "engine/encoder/FFEncode.h"

#include <QCommandLineParser>
#include <QTextStream>

int RunRunCommand(const QStringList& arguments) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Converts the checked items of a job list saved by Reelcaster (Save Job List, or the "
        "list it keeps in its data folder as JobList.json) exactly as its Start does: the same "
        "outputs, names and settings. Items whose source file is gone are left out and named "
        "(exit status 1 at the end).\n\nExample: reelcaster-cli run -y ~/holiday.json"));
    parser.addHelpOption();
    parser.addOptions({
        {{"j", "parallel"}, "Convert up to N items at once (default 1). Example: -j 2", "N"},
        {{"y", "overwrite"}, "Replace existing outputs; without it an existing output is skipped."},
        {{"q", "quiet"}, "Print nothing but errors."},
    });
    parser.addPositionalArgument("FILE", "The job list (a .json file).", "FILE");
    // Prints the error with the help text to stderr and yields 2, so each usage failure is a
    // single return.
    const auto usage = [&](const QString& error) {
        err << "reelcaster-cli run: " << error << "\n\n" << parser.helpText();
        return 2;
    };
    if (!parser.parse(arguments))
        return usage(parser.errorText());
    if (parser.isSet("help")) {
        out << parser.helpText();
        return 0;
    }
    if (parser.positionalArguments().size() != 1)
        return usage(QStringLiteral("give one job list"));
    TBatchRunOptions options;
    bool ok = true;
    // The value must parse as an integer of at least 1: "-j 0" and "-j two" are both usage errors.
    // Without the option, TBatchRunOptions keeps its own default.
    if (parser.isSet("parallel")) {
        options.Parallel = parser.value("parallel").toInt(&ok);
        if (!ok || options.Parallel < 1)
            return usage(QStringLiteral("--parallel takes a number of at least 1"));
    }
    options.Overwrite = parser.isSet("overwrite");
    options.Quiet = parser.isSet("quiet");
    const QString path = parser.positionalArguments().first();

    // These are filled through PrepareBatchRun and live until this function returns, past
    // RunBatch.
    std::unique_ptr<QTemporaryDir> runFolder;
    TFFEncoder prober;
    if (!PrepareBatchRun("run", runFolder, prober))
        return 1;
    TJobList list;
    const TJobListReading reading = ReadJobListFile(path, list);
    // Problems are printed even when the list is usable; only Damaged stops the run.
    for (const QString& problem : reading.Problems)
        err << "reelcaster-cli run: " << path << ": " << problem << '\n';
    if (reading.Damaged)
        return 1;
    // A readable list with nothing checked is status 1, not a usage error.
    if (!list.HasCheckedItem()) {
        err << "reelcaster-cli run: " << path << ": no item is checked: nothing to convert\n";
        return 1;
    }
    // The third argument is true only when reading reported no problems at all.
    return RunBatch(list, options, reading.Problems.isEmpty());
}
