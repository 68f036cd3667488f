/*
 * Checks the `info` command against ffprobe by running the command-line program as a child process
 * and reading back what it prints. In JSON mode the program prints one array with one document per
 * path, in argument order, and each document is compared with FFprobe's report for the same file:
 * size, duration, stream counts, and per-stream codec, size, rate, sample rate and channels.
 * Unreadable or missing files must each get an error document, while the other files are still
 * probed and the exit code becomes 1. The text layout, the "unknown" duration and the usage exit
 * codes (2 for wrong use, 0 for help) are checked as well.
 */
#include "common/Process.h"
#include "common/TestMedia.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace {

TProcessResult RunCli(const QStringList& arguments) {
    return RunProgram(QStringLiteral(REELCASTER_CLI_PATH), arguments);
}

// "30/1" as a number.
double Rate(const QString& text) {
    // Splits on the slash, so "30000/1001" gives about 29.97. A text without exactly one slash, or
    // with a zero denominator such as "0/0", gives 0.0 instead of a division by zero.
    const QStringList parts = text.split('/');
    return parts.size() == 2 && parts[1].toDouble() != 0 ? parts[0].toDouble() / parts[1].toDouble()
                                                         : 0.0;
}

QJsonArray StreamsOfKind(const QJsonDocument& probe, const char* kind) {
    QJsonArray streams;
    // Keeps the streams in ffprobe's order, so entry i here lines up with entry i of ours["video"]
    // or ours["audio"]. The matching below depends on the program listing its streams in that same
    // order.
    for (const QJsonValue& stream : probe["streams"].toArray()) {
        if (stream["codec_type"].toString() == QLatin1String(kind))
            streams.append(stream);
    }
    return streams;
}

// The codec is named as ffprobe names it; the decoder that reads it is named with the codec's
// long name in brackets. What the file does not tell is null.
void ExpectSameCodecAndTimes(const QJsonValue& ours, const QJsonValue& theirs) {
    EXPECT_EQ(ours["CodecName"].toString(), theirs["codec_name"].toString());
    const QString decoder = ours["Decoder"].toString();
    EXPECT_TRUE(decoder.endsWith("(" + theirs["codec_long_name"].toString() + ")"))
        << decoder.toStdString() << " vs " << theirs["codec_long_name"].toString().toStdString();
    // ffprobe leaves out "duration" when the stream does not tell it; ours must be null exactly
    // then. Ours is in microseconds and theirs is a decimal string in seconds, so 5000000 / 1e6 =
    // 5.0 is compared with "5.000000" within a millisecond.
    EXPECT_EQ(ours["Duration"].isNull(), !theirs.toObject().contains("duration"));
    if (!ours["Duration"].isNull()) {
        EXPECT_NEAR(ours["Duration"].toDouble() / 1e6, theirs["duration"].toString().toDouble(),
                    0.001);
    }
}

} // namespace

TEST(CliInfo, AgreesWithFFprobeOnEveryPlayableFile) {
    const QStringList files =
        testmedia::PlayableFiles() + QStringList{testmedia::Path(testmedia::kEmptyVideo),
                                                 testmedia::Path(testmedia::kWrappingClock)};
    // All files go to a single run, so this also checks that one process handles many paths and
    // keeps their order in the array.
    const TProcessResult result = RunCli(QStringList{"info", "--json"} + files);
    ASSERT_FALSE(result.Crashed);
    ASSERT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    const QJsonArray documents = QJsonDocument::fromJson(result.Out).array();
    // One document per argument; a missing document would shift every later comparison, hence the
    // ASSERT.
    ASSERT_EQ(documents.size(), files.size());

    for (int i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].toStdString());
        const QJsonValue ours = documents[i];
        const QJsonDocument probe = FFprobe(files[i]);
        ASSERT_TRUE(probe.isObject());
        EXPECT_EQ(ours["FileName"].toString(), files[i]);
        // ffprobe writes the size as a string, so it is converted with toString().toLongLong()
        // rather than read as a number.
        EXPECT_EQ(ours["FileSize"].toInteger(), probe["format"]["size"].toString().toLongLong());
        // The container duration gets 0.05 s of slack, much looser than the 0.001 s used for
        // single streams.
        EXPECT_NEAR(ours["Duration"].toDouble() / 1e6,
                    probe["format"]["duration"].toString().toDouble(), 0.05);
        EXPECT_EQ(ours["StreamCount"].toInt(), probe["format"]["nb_streams"].toInt());

        const QJsonArray probeVideo = StreamsOfKind(probe, "video");
        const QJsonArray probeAudio = StreamsOfKind(probe, "audio");
        EXPECT_EQ(ours["VideoStreamCount"].toInt(), probeVideo.size());
        EXPECT_EQ(ours["AudioStreamCount"].toInt(), probeAudio.size());
        ASSERT_EQ(ours["video"].toArray().size(), probeVideo.size());
        ASSERT_EQ(ours["audio"].toArray().size(), probeAudio.size());

        for (int v = 0; v < probeVideo.size(); ++v) {
            const QJsonValue mine = ours["video"].toArray()[v];
            const QJsonValue theirs = probeVideo[v];
            EXPECT_EQ(mine["index"].toInt(), theirs["index"].toInt());
            EXPECT_EQ(mine["Width"].toInt(), theirs["width"].toInt());
            EXPECT_EQ(mine["Height"].toInt(), theirs["height"].toInt());
            // The rates are compared as quotients, so 60/2 and 30/1 count as the same rate.
            EXPECT_DOUBLE_EQ(mine["FrameRateNum"].toDouble() / mine["FrameRateDen"].toDouble(),
                             Rate(theirs["avg_frame_rate"].toString()));
            ExpectSameCodecAndTimes(mine, theirs);
        }
        for (int a = 0; a < probeAudio.size(); ++a) {
            const QJsonValue mine = ours["audio"].toArray()[a];
            const QJsonValue theirs = probeAudio[a];
            EXPECT_EQ(mine["index"].toInt(), theirs["index"].toInt());
            // ffprobe gives sample_rate as a string, while channels is a number.
            EXPECT_EQ(mine["SampleRate"].toInt(), theirs["sample_rate"].toString().toInt());
            EXPECT_EQ(mine["Channels"].toInt(), theirs["channels"].toInt());
            ExpectSameCodecAndTimes(mine, theirs);
        }
    }
}

TEST(CliInfo, BadFilesAreReportedAndTheOthersStillProbed) {
    const QStringList files = {testmedia::Path(testmedia::kTruncated),
                               testmedia::Path(testmedia::kH264Aac),
                               testmedia::Path(testmedia::kEmpty),
                               testmedia::Path(testmedia::kRandomBytes), "/nonexistent/x.mp4"};
    const TProcessResult json = RunCli(QStringList{"info", "--json"} + files);
    ASSERT_FALSE(json.Crashed);
    EXPECT_EQ(json.ExitCode, 1);
    const QJsonArray documents = QJsonDocument::fromJson(json.Out).array();
    ASSERT_EQ(documents.size(), files.size());
    // Indices 0, 2, 3 and 4 are the truncated, empty, random-bytes and missing files. Each error
    // starts with its own path and a colon, so a reader can tell which file failed.
    for (int i : {0, 2, 3, 4}) {
        EXPECT_EQ(documents[i]["FileName"].toString(), files[i]);
        EXPECT_TRUE(documents[i]["error"].toString().startsWith(files[i] + ": "))
            << documents[i]["error"].toString().toStdString();
    }
    // Index 1 is the good file between the bad ones; it must still be probed fully, which shows
    // that a failure does not stop the run.
    EXPECT_EQ(documents[1]["VideoStreamCount"].toInt(), 1);
    EXPECT_EQ(documents[4]["error"].toString(), "/nonexistent/x.mp4: No such file or directory");

    // In text mode the errors go to stderr and the good file's fields to stdout, and the exit code
    // is still 1.
    const TProcessResult text = RunCli(QStringList{"info"} + files);
    EXPECT_EQ(text.ExitCode, 1);
    EXPECT_TRUE(text.Err.contains(": Invalid data found when processing input"));
    EXPECT_TRUE(text.Out.contains("CodecName:"));
}

TEST(CliInfo, TextOutputAndUsage) {
    const TProcessResult text = RunCli({"info", testmedia::Path(testmedia::kUnusualName)});
    EXPECT_EQ(text.ExitCode, 0);
    const QString out = QString::fromUtf8(text.Out);
    // The layout is the path alone on its first line, then two-space stream headings, then
    // four-space fields whose values are padded with spaces (hence " +").
    EXPECT_TRUE(out.startsWith(testmedia::Path(testmedia::kUnusualName) + "\n"));
    EXPECT_TRUE(out.contains("  Video stream #0\n"));
    EXPECT_TRUE(out.contains("  Audio stream #1\n"));
    EXPECT_TRUE(out.contains(QRegularExpression(R"(\n    Width: +320\n)")));
    EXPECT_TRUE(out.contains(QRegularExpression(R"(\n    CodecName: +h264\n)")));
    // A length the file does not tell.
    const TProcessResult unknown = RunCli({"info", testmedia::Path(testmedia::kEmptyVideo)});
    // The regex allows any number of four-space field lines between the heading and Duration, so
    // it only matches an "unknown" that sits under audio stream #1.
    EXPECT_TRUE(QString::fromUtf8(unknown.Out)
                    .contains(QRegularExpression(
                        R"(Audio stream #1\n(    .*\n)*    Duration: +unknown\n)")))
        << unknown.Out.toStdString();

    // Missing command, a command without files, an unknown option and an unknown command must all
    // give 2; asking for help must give 0.
    const struct {
        QStringList Arguments;
        int ExitCode;
    } usage[] = {{{}, 2},
                 {{"info"}, 2},
                 {{"info", "--bogus", "x"}, 2},
                 {{"frobnicate"}, 2},
                 {{"info", "--help"}, 0},
                 {{"--help"}, 0}};
    for (const auto& u : usage) {
        const TProcessResult result = RunCli(u.Arguments);
        EXPECT_FALSE(result.Crashed);
        EXPECT_EQ(result.ExitCode, u.ExitCode) << u.Arguments.join(' ').toStdString();
    }
    EXPECT_TRUE(RunCli({"info", "--help"}).Out.contains("--json"));
}
