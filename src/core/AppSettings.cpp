/*
 * Keeps the application settings in one function-local module that pairs the in-memory
 * TAppSettings with the INI file they come from. Until LoadSettings runs, and after
 * ReleaseSettings, File is empty: StoreSetting and StoreWindowPlace return false, and
 * StoredWindowPlace returns defaults. KeyName and Field map each TSettingKey to its INI key and
 * its field. ReadWebAddresses reads a separate file and keeps only http or https links.
 */
#include "core/AppSettings.h"

#include "core/AppFolders.h"
#include "core/IniFile.h"

#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace {

struct SettingsModule {
    TAppSettings Settings;
    std::optional<TIniFile> File;
};

SettingsModule& Module() {
    // A function-local static, created on first use.
    static SettingsModule module;
    return module;
}

QString KeyName(TSettingKey key) {
    switch (key) {
    case TSettingKey::SnapshotPath: return QStringLiteral("SnapshotPath");
    case TSettingKey::OutputPath: return QStringLiteral("OutputPath");
    case TSettingKey::SnapshotExt: return QStringLiteral("SnapshotExt");
    case TSettingKey::SourcePath: return QStringLiteral("SourcePath");
    case TSettingKey::SourceImgPath: return QStringLiteral("SourceImgPath");
    case TSettingKey::DefaultProfile: return QStringLiteral("DefaultProfile");
    }
    // Reached only for a value outside the enumerators.
    return {};
}

QString& Field(TAppSettings& settings, TSettingKey key) {
    switch (key) {
    case TSettingKey::SnapshotPath: return settings.SnapshotPath;
    case TSettingKey::OutputPath: return settings.OutputPath;
    case TSettingKey::SnapshotExt: return settings.SnapshotExt;
    case TSettingKey::SourcePath: return settings.SourcePath;
    case TSettingKey::DefaultProfile: return settings.DefaultProfile;
    case TSettingKey::SourceImgPath: break;
    }
    // SourceImgPath ends up here, and so does any key outside the enumerators.
    return settings.SourceImgPath;
}

} // namespace

const TAppSettings& AppSettings() {
    return Module().Settings;
}

void LoadSettings(const QString& dataFolder) {
    SettingsModule& module = Module();
    const QString folder = WithTrailingSlash(dataFolder);
    module.File.emplace(folder + QLatin1String(kSettingsFileName));
    // Reset so values from an earlier load do not survive into this one.
    module.Settings = TAppSettings{};

    const QString section = QLatin1String(kSettingsSection);
    struct Repair {
        TSettingKey Key;
        QString Default; // kept in memory only; the file keeps the empty value
    };
    const Repair repairs[] = {
        {TSettingKey::SnapshotPath, folder + QStringLiteral("Snapshot/")},
        {TSettingKey::OutputPath, folder + QStringLiteral("Output/")},
        {TSettingKey::SnapshotExt, QStringLiteral("bmp")},
        {TSettingKey::SourcePath, QString()},
        {TSettingKey::SourceImgPath, QString()},
    };
    for (const Repair& repair : repairs) {
        QString value = module.File->ReadString(section, KeyName(repair.Key));
        // A missing or empty key is written back empty and replaced in memory only. An empty
        // OutputPath becomes the data folder plus "Output/".
        if (value.isEmpty()) {
            module.File->WriteString(section, KeyName(repair.Key), QString());
            value = repair.Default;
        }
        Field(module.Settings, repair.Key) = value;
    }
    // Written only once chosen: a missing key is the settings of a new item.
    module.Settings.DefaultProfile =
        module.File->ReadString(section, KeyName(TSettingKey::DefaultProfile));
    // A hand-edited file may drop the trailing separator that every user of these relies on.
    module.Settings.SnapshotPath = WithTrailingSlash(module.Settings.SnapshotPath);
    module.Settings.OutputPath = WithTrailingSlash(module.Settings.OutputPath);
}

void ReleaseSettings() {
    SettingsModule& module = Module();
    module.File.reset();
    module.Settings = TAppSettings{};
}

bool StoreSetting(TSettingKey key, const QString& value) {
    SettingsModule& module = Module();
    // Memory is updated even when there is no file. The false result then tells the caller the
    // value was not saved.
    Field(module.Settings, key) = value;
    if (!module.File)
        return false;
    return module.File->WriteString(QLatin1String(kSettingsSection), KeyName(key), value);
}

TWindowPlace StoredWindowPlace(const QString& window) {
    const SettingsModule& module = Module();
    if (!module.File)
        return {};
    const QString section = QLatin1String(kWindowSection);
    // Stored as "x,y,w,h". Spaces around the numbers are allowed because each part is trimmed.
    const QStringList parts = module.File->ReadString(section, window + QStringLiteral("Geometry"))
                                  .split(QLatin1Char(','));
    TWindowPlace place;
    if (parts.size() == 4) {
        int values[4] = {};
        bool ok = true;
        for (int i = 0; ok && i < 4; ++i)
            values[i] = parts[i].trimmed().toInt(&ok);
        // Any unreadable number, or a zero or negative size, leaves Geometry default-constructed.
        if (ok && values[2] > 0 && values[3] > 0)
            place.Geometry = QRect(values[0], values[1], values[2], values[3]);
    }
    // Only the exact text "1" means maximized.
    place.Maximized = module.File->ReadString(section, window + QStringLiteral("Maximized")) ==
                      QLatin1String("1");
    return place;
}

bool StoreWindowPlace(const QString& window, const TWindowPlace& place) {
    SettingsModule& module = Module();
    if (!module.File)
        return false;
    const QString section = QLatin1String(kWindowSection);
    const QRect& g = place.Geometry;
    // Written in the same "x,y,w,h" form the reader expects. && skips the Maximized write when the
    // geometry write fails.
    return module.File->WriteString(section, window + QStringLiteral("Geometry"),
                                    QStringLiteral("%1,%2,%3,%4")
                                        .arg(g.x())
                                        .arg(g.y())
                                        .arg(g.width())
                                        .arg(g.height())) &&
           module.File->WriteString(section, window + QStringLiteral("Maximized"),
                                    place.Maximized ? QStringLiteral("1") : QStringLiteral("0"));
}

void SetTempPath(const QString& tempPath) {
    // The trailing separator lets callers append a file name directly.
    Module().Settings.TempPath = WithTrailingSlash(tempPath);
}

namespace {

// The desktop opens whatever an address names, so the file may only name web pages: another
// scheme ("file:", a program's path, "javascript:") gives the maker's page instead.
QString WebPageOrMakers(const QString& address) {
    if (address.isEmpty())
        return address; // no link
    // StrictMode makes malformed addresses invalid instead of repairing them.
    const QUrl url(address, QUrl::StrictMode);
    const bool webPage =
        url.isValid() && !url.host().isEmpty() &&
        (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
    // An accepted address is returned in the URL's own string form.
    return webPage ? url.toString() : QLatin1String(kMakerWebPage);
}

} // namespace

TWebAddresses ReadWebAddresses(const QString& fileName) {
    // A missing file gives default-constructed addresses.
    if (!QFileInfo::exists(fileName))
        return {};
    const TIniFile file(fileName);
    const QString maker = QLatin1String(kMakerWebPage);
    // A missing key reads as the maker's page, which is then checked like any other value.
    return {
        WebPageOrMakers(file.ReadString(QStringLiteral("URL"), QStringLiteral("HomePage"), maker)),
        WebPageOrMakers(file.ReadString(QStringLiteral("URL"), QStringLiteral("HelpPage"), maker))};
}
