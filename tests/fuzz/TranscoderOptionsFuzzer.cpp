// libFuzzer target: the transcoder's option parser, as extra options and the command line hand
// it text: lines of "name=value" applied to a job with no media opened. Refusals are
// FFmpegException; anything else (a crash, a leak, a hang) is a fault.

#include "FuzzInput.h"

#include "engine/transcoder/FFmpeg.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LoadEngineLibrariesForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TCustomFFmpeg job;
    job.SetOption(QStringLiteral("v"), QStringLiteral("-1")); // the parser, not the log
    for (const QString& line : FuzzLines(data, size)) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? line : line.left(equals);
        const QString value = equals < 0 ? QString() : line.mid(equals + 1);
        // Options that read or write files, or wait, are not the parser's text.
        static const QStringList outside = {"i",    "fpre",        "vpre",        "apre",
                                            "spre", "passlogfile", "vstats_file", "vstats",
                                            "pass", "re",          "timelimit"};
        if (!outside.contains(name))
            RefusalAllowed([&] { job.SetOption(name, value); });
    }
    return 0;
}
