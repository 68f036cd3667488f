// libFuzzer targets: the parsers of the transcoder's option values, one target per family (the
// build says which with FUZZ_OPTION_VALUES, a function below). Each hands the bytes to the
// parsers themselves and, through the options that use them, to a job with no media opened.
// Refusals are FFmpegException; a crash, a leak, a hang or a result no caller may get is a fault.

#include "FuzzInput.h"

#include "engine/transcoder/FFmpeg.h"
#include "engine/transcoder/FFmpegParsers.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <cmath>
#include <initializer_list>

namespace option_values {

// The input as the file's bytes and as the text an option is given.
struct TFuzzValue {
    QByteArray Bytes;
    QString Text;
};

// Each option with `value`, on one job made for it.
void ThroughOptions(std::initializer_list<const char*> names, const QString& value) {
    TCustomFFmpeg job;
    job.SetOption(QStringLiteral("v"), QStringLiteral("-1")); // the parser, not the log
    for (const char* name : names)
        RefusalAllowed([&] { job.SetOption(QLatin1String(name), value); });
}

// Stream, metadata and chapter maps, stream ids and timestamp scales: "file:stream" forms.
void Maps(const TFuzzValue& input) {
    const QString& value = input.Text;
    RefusalAllowed([&] { options::StreamMap(value); });
    RefusalAllowed([&] { options::MetadataMap(value); });
    RefusalAllowed([&] { options::ChapterMap(value); });
    RefusalAllowed([&] { options::StreamId(QStringLiteral("streamid"), value); });
    RefusalAllowed([&] {
        const auto [index, scale] = options::TimestampScale(value);
        FUZZ_REQUIRE(index >= 0 && index < 1024);
    });
    ThroughOptions({"map", "map_metadata", "map_chapters", "streamid", "itsscale"}, value);
}

void Metadata(const TFuzzValue& input) {
    const QString& value = input.Text;
    RefusalAllowed([&] { FUZZ_REQUIRE(!options::MetadataEntry(value).first.isEmpty()); });
    ThroughOptions({"metadata"}, value);
}

// Durations, dates and forced key frame times.
void Times(const TFuzzValue& input) {
    const QString& value = input.Text;
    RefusalAllowed([&] { options::Duration(QStringLiteral("t"), value); });
    RefusalAllowed([&] { options::Date(QStringLiteral("timestamp"), value); });
    RefusalAllowed([&] { FUZZ_REQUIRE(!options::ForcedKeyFrames(value).isEmpty()); });
    ThroughOptions({"ss", "t", "itsoffset", "timestamp", "force_key_frames", "dts_delta_threshold"},
                   value);
}

// Picture sizes, aspect ratios and the crop and pad edges.
void Sizes(const TFuzzValue& input) {
    const QString& value = input.Text;
    RefusalAllowed([&] {
        const auto [width, height] = options::FrameSize(value);
        FUZZ_REQUIRE(width > 0 && height > 0);
    });
    RefusalAllowed([&] {
        const float ratio = options::AspectRatio(value);
        FUZZ_REQUIRE(std::isfinite(ratio) && ratio != 0.0f);
    });
    ThroughOptions({"s", "aspect", "croptop", "cropbottom", "cropleft", "cropright", "padtop",
                    "padbottom", "padleft", "padright", "padcolor"},
                   value);
}

// Frame rates, sample rates and bit rates.
void Rates(const TFuzzValue& input) {
    const QString& value = input.Text;
    RefusalAllowed([&] {
        const AVRational rate = options::FrameRate(value);
        FUZZ_REQUIRE(rate.num > 0 && rate.den > 0);
    });
    ThroughOptions({"r", "ar", "ab", "b", "vb", "ac", "vol", "qscale", "aq"}, value);
}

void Matrices(const TFuzzValue& input) {
    const QString& value = input.Text;
    RefusalAllowed([&] { options::Matrix(value); });
    ThroughOptions({"intra_matrix", "inter_matrix"}, value);
}

void RateControlOverrides(const TFuzzValue& input) {
    const QString& value = input.Text;
    RefusalAllowed([&] { FUZZ_REQUIRE(!options::RcOverrides(value).isEmpty()); });
    ThroughOptions({"rc_override"}, value);
}

void CodecTags(const TFuzzValue& input) {
    const QString& value = input.Text;
    RefusalAllowed([&] { options::CodecTag(value); });
    ThroughOptions({"vtag", "atag", "stag"}, value);
}

// A preset file: the bytes are the file's contents, read through "fpre".
void Presets(const TFuzzValue& input) {
    static QTemporaryDir folder;
    const QString fileName = folder.filePath(QStringLiteral("fuzz.ffpreset"));
    WriteFuzzFile(fileName, input.Bytes);
    ThroughOptions({"fpre"}, fileName);
}

} // namespace option_values

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LoadEngineLibrariesForFuzzing();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    option_values::FUZZ_OPTION_VALUES(option_values::TFuzzValue{bytes, QString::fromUtf8(bytes)});
    return 0;
}
