// Tab completion of reelcaster-cli in bash: the commands, each command's options as `--help`
// lists them, the profiles by number and name, and the files each command takes.

#include "common/Process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

namespace {

// What completing the last of `words` offers, run in bash in `folder`.
QStringList Complete(const QStringList& words, const QString& folder = QDir::currentPath()) {
    // Each word goes into the COMP_WORDS array in single quotes, so an empty last word, as in
    // {path, "convert", "-p", ""}, stays an element of its own and COMP_CWORD can point at it.
    QString array;
    for (const QString& word : words)
        array += QStringLiteral(" '%1'").arg(word);
    // The script does by hand what bash does before calling a completion function: it sets
    // COMP_WORDS and COMP_CWORD, sources the completion file, calls _reelcaster_cli and prints
    // each COMPREPLY entry on its own line. The second arg call fills %4 with the index of the
    // last word, so for {path, "convert", "f"} it is 2.
    const QString script =
        QStringLiteral("shopt -s extglob; cd '%1'; source '%2'; COMP_WORDS=(%3); "
                       "COMP_CWORD=%4; _reelcaster_cli; printf '%s\\n' \"${COMPREPLY[@]}\"")
            .arg(folder, QStringLiteral(REELCASTER_COMPLETION), array)
            .arg(words.size() - 1);
    const TProcessResult result = RunProgram(QStringLiteral("bash"), {"-c", script});
    EXPECT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    // Empty parts are dropped and the list is sorted, so an empty COMPREPLY gives an empty list
    // and tests compare offers without depending on their order.
    QStringList offered =
        QString::fromUtf8(result.Out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    offered.sort();
    return offered;
}

// The options `reelcaster-cli COMMAND --help` lists, short and long.
QStringList HelpOptions(const QString& command) {
    const TProcessResult result =
        RunProgram(QStringLiteral(REELCASTER_CLI_PATH), {command, QStringLiteral("--help")});
    // The lookbehind stops a match from starting inside a word or after another dash, so
    // "--output-dir" matches whole and not as "-dir". Only lower-case letters and dashes follow
    // the dashes, so a placeholder such as <dir> is not taken as an option.
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])--?[a-z][a-z-]*"));
    QSet<QString> options;
    for (const QString& line : QString::fromUtf8(result.Out).split(QLatin1Char('\n'))) {
        // Only option lines are read: those starting with two spaces and a dash. Wrapped
        // description lines are skipped.
        if (!line.startsWith(QStringLiteral("  -")))
            continue;
        // Section 1 split on two spaces is the text between the first and second double space: for
        // "  -o, --output-dir <dir>  Write into" it is "-o, --output-dir <dir>".
        const QString names = line.section(QStringLiteral("  "), 1, 1); // before the description
        for (auto match = option.globalMatch(names); match.hasNext();)
            options << match.next().captured();
    }
    // The set drops duplicates, and -h and --help-all are left out, so the completion must offer
    // every other listed option and neither of these.
    options.remove(QStringLiteral("-h"));
    options.remove(QStringLiteral("--help-all"));
    QStringList sorted(options.begin(), options.end());
    sorted.sort();
    return sorted;
}

} // namespace

// Each of info, convert and run must offer exactly the options its own --help prints, so an option
// added to the program but not to the completion file fails here.
TEST(Completion, CommandsAndEveryOptionOfEach) {
    EXPECT_EQ(Complete({REELCASTER_CLI_PATH, ""}),
              QStringList({"convert", "help", "info", "profiles", "run", "version"}));
    EXPECT_EQ(Complete({REELCASTER_CLI_PATH, "r"}), QStringList{"run"});
    for (const char* command : {"info", "convert", "run"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(Complete({REELCASTER_CLI_PATH, command, "-"}), HelpOptions(command));
    }
    EXPECT_EQ(Complete({REELCASTER_CLI_PATH, "convert", "--format", "m"}),
              QStringList({"m4a", "mkv", "mov", "mp3", "mp4"}));
}

// REELCASTER_HOME is set in this process so the bash child and the program it runs inherit an
// empty home, which lists the shipped profiles; it is unset at once so later tests see the usual
// home.
TEST(Completion, ProfilesByNumberAndName) {
    QTemporaryDir home;
    qputenv("REELCASTER_HOME", home.path().toUtf8());
    const QStringList offered = Complete({REELCASTER_CLI_PATH, "convert", "-p", ""});
    qunsetenv("REELCASTER_HOME");
    EXPECT_TRUE(offered.contains("1"));
    EXPECT_TRUE(offered.contains("2"));
    // Profile names are offered with each space escaped by a backslash, so a chosen name stays one
    // word on the command line.
    EXPECT_TRUE(offered.contains("MP4\\ H.264\\ —\\ plays\\ everywhere"))
        << offered.join('|').toStdString();
}

TEST(Completion, TheFilesEachCommandTakes) {
    // The files are created empty; completion looks only at their names.
    QTemporaryDir folder;
    for (const char* name : {"list.json", "film.mkv", "words.srt"}) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(folder.path()).mkdir("lists"));
    // run offers the .json file and the folder but not the film or the subtitle file; --subtitles
    // offers its keywords together with the .srt file.
    EXPECT_EQ(Complete({REELCASTER_CLI_PATH, "run", ""}, folder.path()),
              QStringList({"list.json", "lists"}));
    EXPECT_EQ(Complete({REELCASTER_CLI_PATH, "convert", "f"}, folder.path()),
              QStringList{"film.mkv"});
    EXPECT_EQ(Complete({REELCASTER_CLI_PATH, "convert", "--subtitles", ""}, folder.path()),
              QStringList({"burn:", "keep", "none", "words.srt"}));
}
