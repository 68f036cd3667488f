/*
 * Lists the output profiles: it rejects any arguments, loads Format.dat from ResourcePath, then
 * prints one line per profile with its number right-aligned in two columns and its name. Below
 * that comes either a settings line built from ProfileChoice or the error ProfileChoice gave.
 */
#include "cli/ProfilesCommand.h"

#include "core/AppFolders.h"
#include "core/U_FormatsChoice.h"
#include "core/U_XML.h"

#include <QTextStream>

int RunProfilesCommand(const QStringList& arguments) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    // arguments[0] is not examined; help is shown only when the single further argument is --help
    // or -h.
    if (arguments.size() == 2 &&
        (arguments[1] == QLatin1String("--help") || arguments[1] == QLatin1String("-h"))) {
        out << "Usage: reelcaster-cli profiles\n"
               "Lists the output profiles of Format.dat (the user's own in the data folder, "
               "else the shipped one) by number and name, as --profile takes them, each with "
               "its settings.\n";
        return 0;
    }
    if (arguments.size() > 1) {
        err << "reelcaster-cli profiles: takes no arguments\n";
        return 2;
    }
    const QString file = ResourcePath(QStringLiteral("Format.dat"));
    // The profiles must be loaded before ProfileCount and FormatProfiles are read below.
    if (!LoadFormatProfiles(file)) {
        err << "reelcaster-cli profiles: cannot read " << file << '\n';
        return 1;
    }
    // The upper bound is inclusive, and FormatProfiles is indexed by the same row number that is
    // printed.
    for (int row = kFirstProfileRow; row <= ProfileCount(); ++row) {
        TFormatChoice choice;
        QString error;
        out << QStringLiteral("%1  ").arg(row, 2) << FormatProfiles()[row].Name << '\n';
        // A profile that cannot be turned into a choice still has its number and name printed, and
        // it does not change the exit status of 0.
        if (!ProfileChoice(row, choice, &error)) {
            out << "    " << error << '\n';
            continue;
        }
        out << "    " << choice.Container << ": " << choice.VideoEncoder << ", " << choice.FrameRate
            << ", " << choice.VideoBitRate << "; " << choice.AudioEncoder << ", " << choice.Channels
            << ", " << choice.SampleRate << ", " << choice.AudioBitRate << '\n';
    }
    return 0;
}
