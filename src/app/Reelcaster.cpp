// The application entry.

#include "conversion/U_Converting.h"
#include "conversion/U_shutDownRequest.h"
#include "core/AppFolders.h"
#include "core/AppSettings.h"
#include "core/MrvLog.h"
#include "core/SysInfoUtils.h"
#include "core/UnixSignals.h"
#include "editing/U_Clip.h"
#include "editing/U_Edit.h"
#include "engine/encoder/FFEncode.h"
#include "engine/widgets/TPreviewer.h"
#include "shell/AppTheme.h"
#include "shell/DesktopPrompts.h"
#include "shell/EngineLibraries.h"
#include "shell/InstanceMailbox.h"
#include "shell/SessionEnd.h"
#include "shell/U_Main.h"
#include "shell/U_OnlyApps.h"
#include "shell/U_about.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <exception>
#include <memory>
#include <utility>

namespace {

constexpr int kSplashMilliseconds = 800;

// Runs a local event loop for `milliseconds` so the splash gets painted, while user input stays
// unprocessed. The single-shot timer is tied to the loop and ends it with quit.
void WaitWhilePainting(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

int RunApplication(int& argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Morvane Reelcaster"));
    QGuiApplication::setDesktopFileName(QStringLiteral("reelcaster"));
    ApplyAppTheme(app);
    TDesktopPrompts desktopPrompts;
    // The override is held until RunApplication returns.
    const TPromptOverride prompts(desktopPrompts);

    // A termination request ends the session's windows, or skips them when it comes earlier.
    bool terminationRequested = false;
    QPointer<TMainfrm> mainForm;
    HandleTerminationSignals([&] {
        terminationRequested = true;
        if (mainForm)
            EndSession(mainForm);
    });

    auto splash = std::make_unique<Taboutfrm>();
    splash->ShowAsSplash();
    // The splash stays up for kSplashMilliseconds before the system information is written and the
    // main window is built.
    WaitWhilePainting(kSplashMilliseconds);

    WriteSystemInformation(ActivityLog());

    // A task's floating preview window, for encoders asked to show one.
    TCustomEncoder::SetDefaultPreviewerFactory([] { return std::make_unique<TPreviewer>(); });

    TMainfrm mainWindow;
    // If the engine libraries do not load, the application leaves with 1 before the event loop and
    // before mainForm is set.
    if (!LoadEngineLibraries(mainWindow.Encoder(), mainWindow.Player(), &mainWindow))
        return 1;
    mainForm = &mainWindow;
    TLogindShutdown shutdown;
    // These callbacks capture locals by reference. The locals live until RunApplication returns,
    // which is after exec ends. Each call builds its dialog on the stack and runs it modally.
    mainWindow.OpenConversion = [&mainWindow, &shutdown] {
        TConvertingfrm conversion(&mainWindow, mainWindow.List(), shutdown,
                                  [&mainWindow] { mainWindow.btnBrowseClick(); });
        conversion.exec();
    };
    mainWindow.OpenClip = [&mainWindow](TJobRow* owner) {
        TClipfrm clip(mainWindow.Player(), mainWindow.List(), owner, &mainWindow);
        clip.exec();
    };
    mainWindow.OpenEdit = [&mainWindow](TJobRow* row) {
        TEditfrm edit(mainWindow.Player(), row->Item, &mainWindow);
        edit.exec();
    };
    mainWindow.show();
    // The splash is destroyed only after the main window is shown, so there is never a moment with
    // no window on screen.
    splash.reset();

    // Files named on the command line (the file manager's "Open With") are added once the
    // window is up; so are those that later starts hand over.
    const QStringList files = CommandLineFiles(QApplication::arguments().mid(1));
    // A zero-delay single shot defers the adding until the event loop runs, which is after the
    // window is up.
    if (!files.isEmpty())
        QTimer::singleShot(0, &mainWindow,
                           [&mainWindow, files] { mainWindow.AddDroppedFiles(files); });
    TInstanceMailbox mailbox;
    QStringList handedOver;
    QTimer handOverWhenIdle;
    // While a modal dialog is open, the timer keeps firing every 300 ms and returns at once. It
    // stops only when it has handed the files over.
    handOverWhenIdle.setInterval(300);
    QObject::connect(&handOverWhenIdle, &QTimer::timeout, &mainWindow, [&] {
        // Not into a list that a conversion or another loading is working on.
        if (QApplication::activeModalWidget() != nullptr)
            return;
        handOverWhenIdle.stop();
        // std::exchange hands over the gathered files and empties handedOver in one step, so files
        // that arrive later start a new list.
        mainWindow.AddDroppedFiles(std::exchange(handedOver, {}));
    });
    QObject::connect(&mailbox, &TInstanceMailbox::FilesReceived, &mainWindow,
                     [&](const QStringList& received) {
                         handedOver += received;
                         if (mainWindow.isMinimized())
                             mainWindow.showNormal();
                         mainWindow.raise();
                         mainWindow.activateWindow();
                         // Each arrival restarts the timer, so bursts of files are handed over
                         // together once the window is idle.
                         handOverWhenIdle.start();
                     });
    // A mailbox that cannot listen is only logged; this instance goes on running.
    if (!mailbox.Listen())
        ActivityLog().WriteError(QStringLiteral("Files opened later cannot reach this window."));

    // A termination request that came before the window existed skips the event loop, and the
    // application leaves with 0.
    return terminationRequested ? 0 : QApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("Reelcaster"));
    QCoreApplication::setOrganizationName(QStringLiteral("Morvane"));

    // A second instance leaves at once and touches nothing, not even the log of the first.
    TOnlyApps onlyApp;
    // TryAcquire fails when another instance holds the single-instance lock. This process then
    // starts no log and loads no settings.
    if (!onlyApp.TryAcquire()) {
        // Files opened with a running Reelcaster go to it.
        QStringList arguments;
        for (int i = 1; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        const QStringList files = CommandLineFiles(arguments);
        if (!files.isEmpty()) {
            // A Qt application object is built only when there are files to send, and it exists
            // while Send runs.
            QCoreApplication app(argc, argv);
            TInstanceMailbox::Send(files);
        }
        return 0;
    }

    const QString dataFolder = DataFolder();
    StartActivityLog(dataFolder);
    LoadSettings(dataFolder);

    // The status stays 1 when an exception escapes RunApplication. The log and the settings are
    // released in both cases.
    int status = 1;
    try {
        status = RunApplication(argc, argv);
    } catch (const std::exception& error) {
        ActivityLog().WriteError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ActivityLog().WriteError(QStringLiteral("Unexpected error; the application ends."));
    }

    ReleaseSettings();
    ReleaseActivityLog();
    return status;
}
