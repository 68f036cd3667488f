// libFuzzer target: "URL.cfg", the file that names the home and help pages the program opens in
// the desktop's browser. The bytes are the file; whatever it holds, only a web page may come of it.

#include "FuzzInput.h"

#include "core/AppSettings.h"

#include <QTemporaryDir>

namespace {

bool IsWebPageOrNone(const QString& address) {
    return address.isEmpty() || address.startsWith(QLatin1String("https://")) ||
           address.startsWith(QLatin1String("http://"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QTemporaryDir folder;
    static const QString fileName = folder.filePath(QStringLiteral("URL.cfg"));
    WriteFuzzFile(fileName,
                  QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const TWebAddresses addresses = ReadWebAddresses(fileName);
    FUZZ_REQUIRE(IsWebPageOrNone(addresses.HomePage) && IsWebPageOrNone(addresses.HelpPage));
    return 0;
}
