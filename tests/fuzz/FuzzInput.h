#pragma once

// What the targets make of libFuzzer's bytes.

#include "engine/FFLoad.h"
#include "engine/FFmpegException.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The bytes as a text, as a file or a command line hands them over (invalid UTF-8 included:
// QString replaces it, as it does when reading a real file).
inline QString FuzzText(const uint8_t* data, size_t size) {
    return QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

// The text's lines; a target that takes several values takes one per line.
inline QStringList FuzzLines(const uint8_t* data, size_t size) {
    return FuzzText(data, size).split(QLatin1Char('\n'));
}

// For LLVMFuzzerInitialize of targets whose parsers ask the engine's libraries (codecs,
// formats, filters by name).
inline void LoadEngineLibrariesForFuzzing() {
    if (!FFLoader().LoadLibraries(TLibrarySet::All()))
        std::abort(); // the machine, not the parser
}

// A file of the run's own that holds exactly the bytes, for parsers that read files.
inline void WriteFuzzFile(const QString& fileName, const QByteArray& bytes) {
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort(); // the machine, not the parser
}

// Runs `parse`; a refusal (FFmpegException, with the user's message) is a right answer to
// bad text. Anything else escapes and is a finding.
template <class Parse> void RefusalAllowed(Parse&& parse) {
    try {
        parse();
    } catch (const FFmpegException&) {
    }
}

// A finding that is no crash: a result the parser must never give.
#define FUZZ_REQUIRE(condition)                                                                    \
    do {                                                                                           \
        if (!(condition))                                                                          \
            __builtin_trap();                                                                      \
    } while (false)
