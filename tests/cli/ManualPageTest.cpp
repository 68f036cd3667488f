// The manual pages say what the programs do: every command and option `--help` lists is in
// reelcaster-cli's page, and the page names none the program does not take.

#include "common/Process.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace {

// Reads a page from REELCASTER_MAN_DIR. An unreadable file gives an empty string, which the tests
// treat as failure.
QString Page(const char* name) {
    QFile file(QStringLiteral(REELCASTER_MAN_DIR "/") + QLatin1String(name));
    // roff writes a minus as "\-".
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll())
                                                .replace(QStringLiteral("\\-"), QStringLiteral("-"))
                                          : QString();
}

// The long options `text` names ("--json"), but those of Qt's own help.
QSet<QString> LongOptions(const QString& text) {
    // The lookbehind skips a "--" inside a word or after another dash, such as "x--json" or
    // "---json". The pattern needs two or more letters after the dashes and must end on a letter,
    // so in "--parallel-" the trailing dash is left out of the match.
    static const QRegularExpression option(QStringLiteral("(?<![\\w-])--[a-z][a-z-]*[a-z]"));
    QSet<QString> options;
    for (auto match = option.globalMatch(text); match.hasNext();)
        options << match.next().captured();
    // Qt adds these two options to every help text, and they are not meant to be documented per
    // command.
    options.remove(QStringLiteral("--help"));
    options.remove(QStringLiteral("--help-all"));
    return options;
}

QSet<QString> HelpOptions(const QString& command) {
    const TProcessResult result =
        RunProgram(QStringLiteral(REELCASTER_CLI_PATH), {command, QStringLiteral("--help")});
    EXPECT_EQ(result.ExitCode, 0) << command.toStdString();
    // Only the option lines: the descriptions' examples repeat them.
    QString options;
    // Only the lines that begin with two spaces and a dash are kept, which are the option entries
    // of Qt's help layout.
    for (const QString& line : QString::fromUtf8(result.Out).split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("  -")))
            options += line + QLatin1Char('\n');
    }
    return LongOptions(options);
}

} // namespace

TEST(ManualPage, EveryCommandAndOptionOfTheCommandLine) {
    const QString page = Page("reelcaster-cli.1");
    ASSERT_FALSE(page.isEmpty());
    QSet<QString> everyOption;
    // Each command's options must appear in the page, and each is added to the set that the
    // reverse check below uses.
    for (const char* command : {"info", "convert", "run"}) {
        SCOPED_TRACE(command);
        EXPECT_TRUE(page.contains(QStringLiteral(".B reelcaster-cli ") + QLatin1String(command)));
        const QSet<QString> options = HelpOptions(QLatin1String(command));
        EXPECT_FALSE(options.isEmpty());
        for (const QString& option : options)
            EXPECT_TRUE(page.contains(option)) << option.toStdString() << " is not in the page";
        everyOption += options;
    }
    // The reverse check: a long option in the page that no command's help lists means the page
    // describes something the program does not take.
    for (const QString& option : LongOptions(page))
        EXPECT_TRUE(everyOption.contains(option))
            << option.toStdString() << " is in the page, but no command takes it";

    // The commands the usage lists.
    const TProcessResult usage = RunProgram(QStringLiteral(REELCASTER_CLI_PATH), {"help"});
    // With MultilineOption, ^ matches at each line start, so "  run [OPTIONS] FILE.json " yields
    // "run". Each such word must have a ".B name" entry in the page.
    static const QRegularExpression command(QStringLiteral("^  ([a-z]+) "),
                                            QRegularExpression::MultilineOption);
    int commands = 0;
    for (auto match = command.globalMatch(QString::fromUtf8(usage.Out)); match.hasNext();) {
        const QString name = match.next().captured(1);
        EXPECT_TRUE(page.contains(QStringLiteral(".B ") + name))
            << "command " << name.toStdString();
        ++commands;
    }
    // At least five commands must be found, so a usage text whose list disappeared cannot pass
    // with zero matches.
    EXPECT_GE(commands, 5);
}

TEST(ManualPage, TheWindowsPageTellsItsKeysAndFiles) {
    // The page of the window program must name its environment variable, its saved files, its
    // shortcuts and the command-line program.
    const QString page = Page("reelcaster.1");
    for (const char* text : {"REELCASTER_HOME", "JobList.json", "Reelcaster.ini", "Ctrl+S",
                             "Ctrl+Shift+O", "reelcaster-cli"})
        EXPECT_TRUE(page.contains(QLatin1String(text))) << text;
}
