/*
 * Tests for loading and storing the application settings, for the ini file reader and writer
 * beneath them, and for reading web addresses from URL.cfg. Each SettingsTest gets a fresh
 * temporary folder as the settings home, and TearDown releases the settings so that no values
 * carry over into the next test. Most checks look at both the raw bytes of the file and the values
 * read back through TIniFile or AppSettings.
 */
#include "core/AppSettings.h"
#include "core/IniFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// A file that cannot be opened gives an empty array, so a missing file compares equal to an empty
// text.
QByteArray ReadAll(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT_TRUE here leaves only this helper, not the calling test, which goes on with
// whatever it finds on disk.
void WriteAll(const QString& fileName, const QByteArray& text) {
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

class SettingsTest : public ::testing::Test {
protected:
    void TearDown() override { ReleaseSettings(); }
    // Ends with a separator, like the default paths, so that Folder() + "Output/" gives a
    // well-formed path.
    QString Folder() const { return dir.path() + QLatin1Char('/'); }
    QString IniName() const { return dir.filePath(QLatin1String(kSettingsFileName)); }
    QTemporaryDir dir;
};

} // namespace

TEST_F(SettingsTest, FirstStartWritesTheFiveKeysEmptyAndUsesDefaultsInMemory) {
    LoadSettings(dir.path());
    EXPECT_EQ(ReadAll(IniName()), "[Output]\nSnapshotPath=\nOutputPath=\nSnapshotExt=\n"
                                  "SourcePath=\nSourceImgPath=\n");
    // The defaults are built from the settings folder: for a home of /tmp/x, SnapshotPath is
    // /tmp/x/Snapshot/.
    EXPECT_EQ(AppSettings().SnapshotPath, Folder() + "Snapshot/");
    EXPECT_EQ(AppSettings().OutputPath, Folder() + "Output/");
    EXPECT_EQ(AppSettings().SnapshotExt, "bmp");
    EXPECT_TRUE(AppSettings().SourcePath.isEmpty());
    EXPECT_TRUE(AppSettings().SourceImgPath.isEmpty());

    // The defaults stay in memory only: the next start computes them again.
    ReleaseSettings();
    LoadSettings(dir.path());
    EXPECT_EQ(AppSettings().OutputPath, Folder() + "Output/");
    // Still five '=' and still "Output/" in memory: the first load wrote empty keys, not the
    // defaults.
    EXPECT_EQ(ReadAll(IniName()).count('='), 5);
}

TEST_F(SettingsTest, KeptValuesAndRepairedKeys) {
    // The value in [Other] must be ignored, while [output] and outputpath still match despite
    // their case and the spaces around '='.
    WriteAll(IniName(), "; written by hand\n[Other]\nOutputPath=/elsewhere/\n\n"
                        "[output]\noutputpath = /videos/out\nSnapshotExt=jpg\n");
    LoadSettings(dir.path());
    // The separator is added in memory only; the file keeps "/videos/out", as the check further
    // down shows.
    EXPECT_EQ(AppSettings().OutputPath, "/videos/out/") << "trailing separator restored";
    EXPECT_EQ(AppSettings().SnapshotExt, "jpg");
    EXPECT_EQ(AppSettings().SnapshotPath, Folder() + "Snapshot/");

    // The hand-written lines must survive at the head of the file, with the three missing keys
    // added as empty lines.
    const QByteArray text = ReadAll(IniName());
    EXPECT_TRUE(text.startsWith("; written by hand\n[Other]\nOutputPath=/elsewhere/\n"));
    const TIniFile ini(IniName());
    for (const char* key : {"SnapshotPath", "SourcePath", "SourceImgPath"}) {
        EXPECT_TRUE(text.contains(QByteArray(key) + "=\n")) << key;
        EXPECT_TRUE(ini.ReadString("Output", key, "missing").isEmpty()) << key;
    }
    EXPECT_EQ(ini.ReadString("Output", "OutputPath"), "/videos/out") << "the file is not rewritten";
    EXPECT_EQ(ini.ReadString("Other", "OutputPath"), "/elsewhere/");
}

TEST_F(SettingsTest, StoreSettingWritesThroughAtOnce) {
    LoadSettings(dir.path());
    // A non-ASCII path must come back the same from both memory and the file.
    ASSERT_TRUE(StoreSetting(TSettingKey::SourcePath, "/home/me/Videos/Été"));
    ASSERT_TRUE(StoreSetting(TSettingKey::OutputPath, "/tmp/out/"));
    EXPECT_EQ(AppSettings().SourcePath, "/home/me/Videos/Été");
    const TIniFile ini(IniName());
    EXPECT_EQ(ini.ReadString("Output", "SourcePath"), "/home/me/Videos/Été");
    EXPECT_EQ(ini.ReadString("Output", "OutputPath"), "/tmp/out/");

    ReleaseSettings();
    // Released settings read as empty, so the values seen after the reload can only have come from
    // the file.
    EXPECT_TRUE(AppSettings().OutputPath.isEmpty());
    LoadSettings(dir.path());
    EXPECT_EQ(AppSettings().OutputPath, "/tmp/out/");
    EXPECT_EQ(AppSettings().SourcePath, "/home/me/Videos/Été");
}

TEST_F(SettingsTest, AnUnwritableFileDoesNotStopTheApplication) {
    // A folder under the file's name makes the file impossible to open for writing.
    ASSERT_TRUE(QDir().mkdir(IniName())); // a folder in the file's place
    EXPECT_NO_THROW(LoadSettings(dir.path()));
    EXPECT_EQ(AppSettings().SnapshotExt, "bmp");
    // The failed write is reported through the return value, yet the value in memory is still
    // changed.
    EXPECT_FALSE(StoreSetting(TSettingKey::SnapshotExt, "png"));
    EXPECT_EQ(AppSettings().SnapshotExt, "png") << "the session goes on with the new value";
}

TEST(IniFile, WriteKeepsOtherLinesAndAddsMissingSections) {
    QTemporaryDir dir;
    const QString name = dir.filePath("a.ini");
    WriteAll(name, "[A]\r\nx=1\r\n; note\r\n\r\n[B]\r\ny=2\r\n");
    TIniFile ini(name);
    ASSERT_TRUE(ini.WriteString("a", "z", "3"));
    ASSERT_TRUE(ini.WriteString("B", "Y", "two words"));
    ASSERT_TRUE(ini.WriteString("C", "w", "=4"));
    // The CRLF endings come out as LF. "a" finds [A], and z=3 goes after that section's last
    // non-empty line. "Y" replaces y and takes the new case. [C] is appended at the end, and "=4"
    // is stored after the first '='.
    EXPECT_EQ(ReadAll(name), "[A]\nx=1\n; note\nz=3\n\n[B]\nY=two words\n[C]\nw==4\n");
    EXPECT_EQ(ini.ReadString("c", "W"), "=4");
    EXPECT_EQ(ini.ReadString("A", "missing", "dflt"), "dflt");
    EXPECT_EQ(TIniFile(dir.filePath("none.ini")).ReadString("A", "x", "dflt"), "dflt");

    // A folder name may hold a line break; written out it would forge lines of its own.
    const QByteArray before = ReadAll(name);
    // A line break in a value, a key or a section name is refused, and the file stays the same
    // byte for byte.
    for (const char* value : {"/v\n[A]\nx=forged", "/v\rx=forged"})
        EXPECT_FALSE(ini.WriteString("B", "Y", value));
    EXPECT_FALSE(ini.WriteString("B", "k\nx", "1"));
    EXPECT_FALSE(ini.WriteString("B\n[A]", "x", "1"));
    EXPECT_EQ(ReadAll(name), before);
}

TEST(WebAddresses, FromUrlCfg) {
    QTemporaryDir dir;
    // Without URL.cfg both addresses are empty.
    EXPECT_EQ(ReadWebAddresses(dir.filePath("URL.cfg")).HomePage, QString()) << "no URL.cfg: empty";
    EXPECT_EQ(ReadWebAddresses(dir.filePath("URL.cfg")).HelpPage, QString());

    WriteAll(dir.filePath("URL.cfg"), "[URL]\nHomePage=https://example.org/home\n");
    const TWebAddresses addresses = ReadWebAddresses(dir.filePath("URL.cfg"));
    EXPECT_EQ(addresses.HomePage, "https://example.org/home");
    // A missing key, unlike a missing file, falls back to the maker's page.
    EXPECT_EQ(addresses.HelpPage, QLatin1String(kMakerWebPage)) << "a missing key: maker's page";
}

// The desktop opens whatever an address names: the file can name web pages and nothing else.
TEST(WebAddresses, OnlyWebPagesAreOpened) {
    QTemporaryDir dir;
    // The scheme and host are lowercased. Empty stays empty, and anything that is not an http or
    // https address with a valid host becomes the maker's page.
    const struct {
        const char* Written;
        QString Read;
    } cases[] = {
        {"http://example.org/a?b=c#d", "http://example.org/a?b=c#d"},
        {"HTTPS://Example.org/", "https://example.org/"},
        {"", ""}, // no link
        {"file:///etc/passwd", kMakerWebPage},
        {"/usr/bin/xterm", kMakerWebPage},
        {"javascript:alert(1)", kMakerWebPage},
        {"https://", kMakerWebPage},
        {"https://exa mple.org/", kMakerWebPage},
        {"www.example.org", kMakerWebPage},
    };
    // The file is rewritten on each turn, so each case reads only its own HomePage line.
    for (const auto& c : cases) {
        WriteAll(dir.filePath("URL.cfg"), QByteArray("[URL]\nHomePage=") + c.Written + "\n");
        EXPECT_EQ(ReadWebAddresses(dir.filePath("URL.cfg")).HomePage, c.Read) << c.Written;
    }
}
