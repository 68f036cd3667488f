// The options window over a fresh settings file; prompts answered by the test.

#include "core/AppSettings.h"
#include "core/U_XML.h"
#include "shell/U_option.h"
#include "shell/uLoadUI.h"

#include "common/FakePrompts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

namespace {

class OptionWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // If the temporary folder could not be made, the test stops here, before any settings are
        // loaded from a path that does not exist.
        ASSERT_TRUE(home.isValid());
        // Each test loads its settings from its own empty folder, so a new settings file is made
        // per test, and TearDown releases it again.
        LoadSettings(home.path() + '/');
    }
    void TearDown() override { ReleaseSettings(); }
    QString SettingsFile() const { return home.filePath(kSettingsFileName); }
    QByteArray SettingsText() const {
        QFile file(SettingsFile());
        // A missing or unreadable file gives an empty array, so before-and-after comparisons still
        // work when nothing has been written yet.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QDateTime Written() const {
        // The file's modification time tells whether OK rewrote the file at all, as
        // OkWritesOnlyWhatChanged checks.
        return QFileInfo(SettingsFile()).fileTime(QFileDevice::FileModificationTime);
    }
    // The window as a user sees it, shown.
    std::unique_ptr<Toptionfrm> Open() {
        auto window = std::make_unique<Toptionfrm>();
        window->show();
        // EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
        // returning void, and this one returns the window.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }

    QTemporaryDir home;
    // Records every prompt the window raises in Calls and answers folder choices with
    // FolderToChoose, so no real dialog opens.
    TFakePrompts prompts;
};

} // namespace

TEST_F(OptionWindowTest, ShowsTheSettingsWithFocusOnOk) {
    const auto window = Open();
    EXPECT_EQ(window->size(), QSize(451, 300));
    EXPECT_EQ(window->TitleLabel()->text(), "Option");
    EXPECT_EQ(window->EdtPath->text(), AppSettings().SnapshotPath);
    EXPECT_TRUE(window->EdtPath->isReadOnly()) << "typing is blocked";
    EXPECT_EQ(window->CbbFormat->currentText(), "Bitmap File(*.bmp)");
    EXPECT_EQ(window->CbbFormat->count(), 2);
    // The OK button, not the path field, must hold the focus when the window opens.
    EXPECT_EQ(window->focusWidget(), window->btnOK);
    const QByteArray folder = qgetenv("REELCASTER_SCREENSHOT_DIR");
    // A picture is saved only when the environment names a folder; otherwise this step is skipped.
    if (!folder.isEmpty())
        window->grab().save(QString::fromLocal8Bit(folder) + "/options.png");
    EXPECT_EQ(Toptionfrm::ExtensionOf("JPEG Image File(*.jpg)"), "jpg");
    window->btnBrowse->click();
    // Browse opens the folder currently set, and it must be the only prompt raised.
    EXPECT_EQ(prompts.Calls, QStringList{"OpenFolder: " + AppSettings().SnapshotPath});
}

TEST_F(OptionWindowTest, CancelAfterANewFolderChangesNothing) {
    const QByteArray before = SettingsText();
    const QString old = AppSettings().SnapshotPath;
    prompts.FolderToChoose = home.filePath("elsewhere/");
    const auto window = Open();
    window->actChooseFolder->trigger();
    EXPECT_EQ(prompts.Calls, QStringList{"ChooseFolder: Select Output Folder at " + old});
    // The path field shows the new choice at once, but only OK may store it.
    EXPECT_EQ(window->EdtPath->text(), home.filePath("elsewhere/"));
    window->CbbFormat->setCurrentIndex(1);
    window->btnCancel->click();
    EXPECT_EQ(window->result(), QDialog::Rejected);
    EXPECT_EQ(AppSettings().SnapshotPath, old);
    // Both the settings in memory and the file on disk must be byte-for-byte as before Cancel.
    EXPECT_EQ(SettingsText(), before);
}

TEST_F(OptionWindowTest, OkWritesOnlyWhatChanged) {
    const QDateTime untouched = Written();
    {
        const auto window = Open();
        window->btnOK->click();
        EXPECT_EQ(window->result(), QDialog::Accepted);
    }
    EXPECT_EQ(Written(), untouched) << "nothing changed, nothing written";

    // The choice has no trailing separator; OK stores it with one appended, as the expectation
    // below shows.
    prompts.FolderToChoose = home.filePath("shots"); // without its separator
    const auto window = Open();
    window->actChooseFolder->trigger();
    // Index 1 is the second of the two formats, stored as "jpg".
    window->CbbFormat->setCurrentIndex(1);
    window->btnOK->click();
    EXPECT_EQ(AppSettings().SnapshotPath, home.filePath("shots/"));
    EXPECT_EQ(AppSettings().SnapshotExt, "jpg");
    EXPECT_TRUE(SettingsText().contains("SnapshotExt=jpg"));
}

TEST_F(OptionWindowTest, AnUnknownFormatShowsTheFirstEntryAndOkWritesIt) {
    // "png" is not one of the two formats, so the combo falls back to its first entry, and OK then
    // writes "bmp" even though the user changed nothing.
    StoreSetting(TSettingKey::SnapshotExt, "png");
    const auto window = Open();
    EXPECT_EQ(window->CbbFormat->currentText(), "Bitmap File(*.bmp)");
    window->btnOK->click();
    EXPECT_EQ(AppSettings().SnapshotExt, "bmp");
    EXPECT_TRUE(SettingsText().contains("SnapshotExt=bmp"));
}

TEST_F(OptionWindowTest, AFolderOnAnOpticalDiscIsRefused) {
    const auto window = Open();
    // Every folder now counts as being on a disc, so the next choice is refused.
    window->IsOnCdRom = [](const QString&) { return true; };
    prompts.FolderToChoose = "/media/cdrom/";
    const QString before = window->EdtPath->text();
    window->actChooseFolder->trigger();
    EXPECT_EQ(prompts.Calls.last(), "Information: Output folder cannot be located in CD-ROM.");
    EXPECT_EQ(window->EdtPath->text(), before);
}

// The profile new items take: the profiles of Format.dat, the first (the settings of a new item)
// until one is chosen; written only once changed, and shown again at the next opening.
TEST_F(OptionWindowTest, TheProfileNewItemsTake) {
    // Points the program at the test folder, so the window reads the Format.dat copied there.
    qputenv("REELCASTER_HOME", home.path().toUtf8());
    ASSERT_TRUE(QFile::copy(QStringLiteral(REELCASTER_FORMAT_FILE), home.filePath("Format.dat")));
    {
        const auto window = Open();
        EXPECT_EQ(window->CbbProfile->count(), ProfileCount());
        EXPECT_EQ(window->CbbProfile->currentIndex(), 0);
        window->btnOK->click();
    }
    // An unchanged first profile must not be written to the file.
    EXPECT_FALSE(SettingsText().contains("DefaultProfile")) << "nothing chosen";
    {
        const auto window = Open();
        window->CbbProfile->setCurrentIndex(
            window->CbbProfile->findText("MP4 H.264 — plays everywhere"));
        window->btnOK->click();
    }
    EXPECT_EQ(AppSettings().DefaultProfile, "MP4 H.264 — plays everywhere");
    EXPECT_TRUE(
        QString::fromUtf8(SettingsText()).contains("DefaultProfile=MP4 H.264 — plays everywhere"));
    // Releasing and reloading reads the settings back from disk, so the choice shown next comes
    // from the file, not from memory.
    ReleaseSettings();
    LoadSettings(home.path() + '/');
    const auto window = Open();
    EXPECT_EQ(window->CbbProfile->currentText(), "MP4 H.264 — plays everywhere");
    qunsetenv("REELCASTER_HOME");
}
