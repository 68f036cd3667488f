// libFuzzer target: the settings file "Reelcaster.ini" as a user may edit it, read at start and
// written as settings and window places change. The bytes are the file. Whatever it holds, the
// settings come out usable and what is written reads back as written.

#include "FuzzInput.h"

#include "core/AppSettings.h"
#include "core/IniFile.h"

#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QTemporaryDir dataFolder;
    static const QString folder = dataFolder.path() + QLatin1Char('/');
    const QString fileName = folder + QLatin1String(kSettingsFileName);
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    WriteFuzzFile(fileName, bytes);

    LoadSettings(folder);
    const TAppSettings& settings = AppSettings();
    FUZZ_REQUIRE(settings.OutputPath.endsWith(QLatin1Char('/')));
    FUZZ_REQUIRE(settings.SnapshotPath.endsWith(QLatin1Char('/')));
    FUZZ_REQUIRE(!settings.SnapshotExt.isEmpty());

    const TWindowPlace place = StoredWindowPlace(QStringLiteral("Main"));
    FUZZ_REQUIRE(place.Geometry.isNull() || place.Geometry.isValid());
    StoredWindowPlace(QStringLiteral("Clip"));

    // A value from the file's own first line, written and read again.
    const QString value =
        QString::fromUtf8(bytes.left(bytes.indexOf('\n'))).remove(QLatin1Char('\r'));
    FUZZ_REQUIRE(StoreSetting(TSettingKey::SourcePath, value));
    FUZZ_REQUIRE(TIniFile(fileName).ReadString(QLatin1String(kSettingsSection),
                                               QStringLiteral("SourcePath")) == value.trimmed());
    if (place.Geometry.isValid()) {
        FUZZ_REQUIRE(StoreWindowPlace(QStringLiteral("Clip"), place));
        const TWindowPlace again = StoredWindowPlace(QStringLiteral("Clip"));
        FUZZ_REQUIRE(again.Geometry == place.Geometry && again.Maximized == place.Maximized);
    }
    ReleaseSettings();
    return 0;
}
