/*
 * Gives each test its own temporary home folder and points REELCASTER_HOME at it, then starts the
 * activity log and settings there, builds the main window, loads its encoder and player libraries
 * and shows it. TearDown undoes these steps in reverse order. The helpers add media through the
 * same call a drop uses, select rows through the view's selection model and commit one clip under
 * a row. Tests check what was written by reading the settings file and the first log file, and
 * they set answers on the prompts member before acting.
 */
#pragma once

// A main window with its engine loaded, over a fresh data folder with its settings and log, and
// prompts answered by the test.

#include "core/AppSettings.h"
#include "core/MrvLog.h"
#include "core/U_Treelist.h"
#include "shell/EngineLibraries.h"
#include "shell/U_Main.h"
#include "shell/U_MainList.h"

#include "common/FakePrompts.h"
#include "common/TestMedia.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

class MainWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // An invalid temporary folder stops the test here, before the environment variable can
        // name a folder that does not exist.
        ASSERT_TRUE(home.isValid());
        // Set first, so the variable already names this test's folder when the log, the settings
        // and the window start.
        qputenv("REELCASTER_HOME", home.path().toUtf8());
        StartActivityLog(WithSlash(home.path()));
        LoadSettings(WithSlash(home.path()));
        window = std::make_unique<TMainfrm>();
        // A fatal failure here still runs TearDown, which releases the half-built window.
        ASSERT_TRUE(LoadEngineLibraries(window->Encoder(), window->Player(), window.get()));
        window->show();
        // Grabs, focus and geometry checks in the tests need a window that is really exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        // The window goes first, while the settings and log it may still use are loaded.
        window.reset();
        ReleaseSettings();
        ReleaseActivityLog();
        qunsetenv("REELCASTER_HOME");
    }

    // For example, "/tmp/abc" becomes "/tmp/abc/".
    static QString WithSlash(const QString& path) { return path + QLatin1Char('/'); }
    TJobList& List() { return window->List(); }
    TJobRow* AddMedia(const char* media) {
        window->AddDroppedFiles({testmedia::Path(media)});
        // The last top-level row, which is the new one when the file loaded.
        return List().TopLevel(List().TopLevelCount() - 1);
    }
    // Selects rows as a user does in the list; the last one gets the focus.
    void Select(std::initializer_list<const TJobRow*> rows) {
        QItemSelectionModel* selection = window->VSTFile->selectionModel();
        selection->clearSelection();
        for (const TJobRow* row : rows) {
            const QModelIndex index = List().IndexOf(row);
            selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            // NoUpdate moves the current index without changing the selection, so after the loop
            // the last row in the list is current. An empty list only clears the selection.
            selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        }
    }
    void AddClip(TJobRow* owner, int64_t start = 1000000, int64_t duration = 1000000) {
        // ClipList is shared, so it is emptied before and after, and only this one clip reaches
        // the commit.
        ClipList().clear();
        TClipFile clip;
        clip.ClipName = QStringLiteral("clip");
        clip.StartTime = start;
        clip.ClipDuration = duration;
        // With the defaults, the clip runs from 1000000 to 2000000.
        clip.EndTime = start + duration;
        SetClipDefaults(clip, owner->Item);
        ClipList().append(clip);
        // The commit files the clip list under the focused row, so the owner must be focused
        // first.
        List().SetFocused(owner);
        List().CommitClipList(AppSettings().OutputPath);
        ClipList().clear();
    }
    QByteArray SettingsFile() {
        QFile file(home.filePath(kSettingsFileName));
        // Gives an empty array when the file is missing or cannot be opened.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString Log() {
        QFile file(home.filePath("Log/log1.txt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The in-place editor of "Output Name", when one is open.
    bool Renaming() {
        // Lets a rename that was posted, not yet run, open its editor before the check.
        QCoreApplication::processEvents();
        const auto* editor = window->VSTFile->findChild<QLineEdit*>(QStringLiteral("edtRename"));
        return editor != nullptr && editor->isVisible();
    }

    QTemporaryDir home;
    TFakePrompts prompts;
    std::unique_ptr<TMainfrm> window;
};
