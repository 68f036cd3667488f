// Which streams a job converts from files that carry more than one picture and sound: covers,
// programmes, declared streams without frames; merges of members that lack one; clips of
// broadcast clocks; interlaced fields.

#include "engine/probe/FFDecode.h"
#include "engine/transcoder/FFmpeg.h"

#include "JobFixture.h"

#include "common/Process.h"
#include "common/TestMedia.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

namespace {

using StreamsTest = TJobFixture;

// The streams a reader of ffprobe's report would call the picture and the sound of a file: a
// video stream that is no attached picture and has pixels, the default one else the first; the
// sound of the picture's programme, the default one else the first.
struct TExpectedChoice {
    int Video = -1;
    int Audio = -1;
};

TExpectedChoice ChoiceFromFFprobe(const QJsonDocument& probe) {
    const QJsonArray streams = probe["streams"].toArray();
    auto defaultOrFirst = [&](const QList<int>& candidates) {
        for (int index : candidates) {
            if (streams[index]["disposition"]["default"].toInt() == 1)
                return index;
        }
        return candidates.isEmpty() ? -1 : candidates.first();
    };
    QList<int> films;
    QList<int> sounds;
    for (const QJsonValue& stream : streams) {
        const QString type = stream["codec_type"].toString();
        const QString pixels = stream["pix_fmt"].toString();
        if (type == "video" && stream["disposition"]["attached_pic"].toInt() == 0 &&
            !pixels.isEmpty() && pixels != "unknown")
            films << stream["index"].toInt();
        if (type == "audio")
            sounds << stream["index"].toInt();
    }
    TExpectedChoice choice;
    choice.Video = defaultOrFirst(films);
    for (const QJsonValue& program : probe["programs"].toArray()) {
        QList<int> members;
        for (const QJsonValue& stream : program["streams"].toArray())
            members << stream["index"].toInt();
        if (!members.contains(choice.Video))
            continue;
        QList<int> programmeSounds;
        for (int index : sounds) {
            if (members.contains(index))
                programmeSounds << index;
        }
        sounds = programmeSounds.isEmpty() ? sounds : programmeSounds;
    }
    choice.Audio = defaultOrFirst(sounds);
    return choice;
}

} // namespace

// The prober's picture and sound are ffprobe's on every test file; where a file has covers,
// programmes or an empty stream, the rule above decides.
TEST_F(StreamsTest, TheProbersChoiceAgreesWithFFprobe) {
    QStringList files = testmedia::PlayableFiles();
    for (const char* name :
         {testmedia::kRotated90, testmedia::kAnamorphic, testmedia::kFlashBeep, testmedia::kOddSize,
          testmedia::kTenBit, testmedia::kAnimatedGif, testmedia::kWithCover, testmedia::kStill,
          testmedia::kOneMinute, testmedia::kCutOff, testmedia::kCoverAfterFilm,
          testmedia::kTwoProgrammes, testmedia::kLateClock, testmedia::kWrappingClock,
          testmedia::kEmptyVideo, testmedia::kInterlaced})
        files << testmedia::Path(name);
    TFFDecoder decoder;
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        ASSERT_TRUE(decoder.LoadFile(file)) << decoder.LastErrMsg().toStdString();
        const TExpectedChoice expected = ChoiceFromFFprobe(FFprobe(file));
        EXPECT_EQ(decoder.MainVideoStreamIndex(), expected.Video);
        EXPECT_EQ(decoder.MainAudioStreamIndex(), expected.Audio);
    }
    // The cases the rule is for.
    ASSERT_TRUE(decoder.LoadFile(testmedia::Path(testmedia::kCoverAfterFilm)));
    EXPECT_EQ(decoder.MainVideoStreamIndex(), 0) << "the film, not the cover after it";
    TVideoStreamInfo video;
    ASSERT_TRUE(decoder.GetFirstVideoStreamInfo(video));
    EXPECT_EQ(video.Width, 320);
    ASSERT_TRUE(decoder.LoadFile(testmedia::Path(testmedia::kWithCover)));
    EXPECT_EQ(decoder.MainVideoStreamIndex(), -1) << "a cover alone is no film";
    ASSERT_TRUE(decoder.LoadFile(testmedia::Path(testmedia::kEmptyVideo)));
    EXPECT_EQ(decoder.MainVideoStreamIndex(), -1) << "a stream without frames is no film";
    EXPECT_EQ(decoder.MainAudioStreamIndex(), 1);
}

// Covers and programmes: the output has the film at its own size, with the sound that belongs
// to it.
TEST_F(StreamsTest, TheFilmAndItsOwnSoundAreConverted) {
    const struct {
        const char* Input;
        QSize Picture;
        double Tone;
    } cases[] = {{testmedia::kCoverAfterFilm, {320, 240}, 440}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Input);
        const QString output = Out(QStringLiteral("%1.flv").arg(c.Input));
        const RunResult result = Convert(testmedia::Path(c.Input), output, [](TCustomFFmpeg& job) {
            DefaultFlvOutput(job, QString());
        });
        ASSERT_TRUE(result.Finished) << result.Error.toStdString();
        const QJsonDocument probe = FFprobe(output);
        const QJsonArray video = Streams(probe, "video");
        ASSERT_EQ(video.size(), 1);
        EXPECT_EQ(QSize(video[0]["width"].toInt(), video[0]["height"].toInt()), c.Picture);
        EXPECT_NEAR(ToneFrequency(FFmpegMonoSamples(output, 48000, 0.2, 1.0), 48000), c.Tone,
                    c.Tone * 0.03);
    }

    // Two channels of a broadcast: whichever the film is, its sound comes with it.
    const QString output = Out("programmes.flv");
    const RunResult result = Convert(testmedia::Path(testmedia::kTwoProgrammes), output,
                                     [](TCustomFFmpeg& job) { DefaultFlvOutput(job, QString()); });
    ASSERT_TRUE(result.Finished) << result.Error.toStdString();
    const QJsonArray video = Streams(FFprobe(output), "video");
    ASSERT_EQ(video.size(), 1);
    const int width = video[0]["width"].toInt();
    const double tone = ToneFrequency(FFmpegMonoSamples(output, 48000, 0.2, 1.0), 48000);
    ASSERT_TRUE(width == 320 || width == 640) << width;
    EXPECT_NEAR(tone, width == 320 ? 440 : 880, 20) << "picture " << width << " wide";
}

// A sound or subtitle track named by its stream must be one; the refusal is this file's alone.
TEST_F(StreamsTest, ANamedTrackMustBeOneOfItsKind) {
    const QString film = testmedia::Path(testmedia::kTracks); // sound 1, 2; subtitles 3, 4, 5
    const struct {
        int Audio, Subtitle;
        const char* Error; // empty: opens
    } cases[] = {{2, 5, ""},
                 {3, -1, "stream #3 is no sound track"},
                 {9, -1, "stream #9 is no sound track"},
                 {-1, 1, "stream #1 is no subtitle track"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Error);
        TCustomFFmpeg job;
        job.SetInputAudioStream(c.Audio);
        job.SetBurnSubtitleStream(c.Subtitle);
        const bool opened = job.OpenInputFile(film);
        EXPECT_EQ(opened, *c.Error == '\0');
        EXPECT_EQ(job.LastErrorText(), *c.Error == '\0' ? QString() : film + ": " + c.Error);
        if (!opened) {
            EXPECT_TRUE(job.OpenInputFile(film)) << "the next input chooses its own";
            EXPECT_EQ(job.InputFileCount(), 1);
        }
    }
}

// A declared video stream without a single frame is no picture: the sound converts, and the
// task says why there is no picture.
TEST_F(StreamsTest, AnEmptyVideoStreamLeavesTheSound) {
    const QString output = Out("empty_video.flv");
    TCustomFFmpeg job;
    ASSERT_TRUE(job.OpenInputFile(testmedia::Path(testmedia::kEmptyVideo)));
    DefaultFlvOutput(job, "scale=320:240");
    ASSERT_GE(job.OpenOutputFile(output), 0) << job.LastErrorText().toStdString();
    const RunResult result = Run(job);
    ASSERT_TRUE(result.Finished) << result.Error.toStdString();
    EXPECT_EQ(job.EndNotice(), "the video stream has no pictures: only the sound was converted");
    const QJsonDocument probe = FFprobe(output);
    EXPECT_EQ(Streams(probe, "video").size(), 0);
    EXPECT_EQ(Streams(probe, "audio").size(), 1);
    EXPECT_NEAR(Duration(probe), 10.0, 0.15);
}

// A clip of a broadcast recording, whose clock starts late or wraps past 2^33 ticks: measured
// from the file's start, with its picture from the clip's first moment and in step with the
// sound (a flash and a beep at every whole second of the source).
TEST_F(StreamsTest, ClipsOfLateAndWrappingClocksKeepTheirPicture) {
    const struct {
        const char* Input;
        int Start, Length;
    } cases[] = {{testmedia::kLateClock, 2, 4},
                 {testmedia::kLateClock, 3, 3},
                 {testmedia::kWrappingClock, 2, 4},
                 {testmedia::kWrappingClock, 3, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 from %2 s for %3 s")
                         .arg(c.Input)
                         .arg(c.Start)
                         .arg(c.Length)
                         .toStdString());
        const QString output = Out(QStringLiteral("clip_%1_%2.flv").arg(c.Start).arg(c.Input));
        TCustomFFmpeg job;
        job.SetOption("ss", QString::number(c.Start));
        ASSERT_TRUE(job.OpenInputFile(testmedia::Path(c.Input)));
        job.SetOption("t", QString::number(c.Length));
        DefaultFlvOutput(job, "scale=160:120");
        ASSERT_GE(job.OpenOutputFile(output), 0) << job.LastErrorText().toStdString();
        const RunResult result = Run(job);
        ASSERT_TRUE(result.Finished) << result.Error.toStdString();

        const QJsonArray pictures = FFprobePackets(output, "v:0");
        ASSERT_FALSE(pictures.isEmpty()) << "the clip has its picture";
        EXPECT_LT(pictures.first()["pts_time"].toString().toDouble(), 0.1);
        EXPECT_GE(pictures.size(), c.Length * 25 - 3);
        // The second flash of the clip, and the beep with it; dark and quiet between.
        const QImage flash = FFmpegFrameAt(output, 1.06);
        const QImage between = FFmpegFrameAt(output, 1.5);
        ASSERT_FALSE(flash.isNull());
        ASSERT_FALSE(between.isNull());
        EXPECT_GT(qGray(flash.pixel(80, 60)), 200);
        EXPECT_LT(qGray(between.pixel(80, 60)), 50);
        EXPECT_GT(RootMeanSquare(FFmpegMonoSamples(output, 48000, 1.01, 0.08)), 5000);
        EXPECT_LT(RootMeanSquare(FFmpegMonoSamples(output, 48000, 1.4, 0.3)), 500);
    }
}

// Interlaced encoding keeps the source's field order, or the one "top" asks for; ffprobe
// reads it back from the coded pictures.
TEST_F(StreamsTest, InterlacedOutputKeepsItsFieldOrder) {
    const struct {
        const char* Top; // null: not given
        const char* FieldOrder;
    } cases[] = {{nullptr, "tt"}, {"0", "bb"}, {"1", "tt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Top ? c.Top : "automatic");
        const QString output = Out(QStringLiteral("fields_%1.ts").arg(c.Top ? c.Top : "auto"));
        const RunResult result =
            Convert(testmedia::Path(testmedia::kInterlaced), output, [&](TCustomFFmpeg& job) {
                job.SetCodec("vcodec", "mpeg2video");
                job.SetOption("flags", "+ildct+ilme");
                job.SetBitrate("vb", 4000000);
                if (c.Top != nullptr)
                    job.SetOption("top", c.Top);
            });
        ASSERT_TRUE(result.Finished) << result.Error.toStdString();
        const QJsonArray video = Streams(FFprobe(output), "video");
        ASSERT_EQ(video.size(), 1);
        EXPECT_EQ(video[0]["field_order"].toString(), c.FieldOrder);
    }
}

// A merge keeps what each member has: a member without sound is silent for its length, one
// without picture is black at the merge's size; a kind no member has is left out.
TEST_F(StreamsTest, MergesFillWhatAMemberLacks) {
    struct TSpan {
        double From, To;
    };
    const struct {
        QStringList Members;
        bool Video, Audio;
        TSpan Quiet; // where the sound is silence (empty: nowhere)
        TSpan Black; // where the picture is black
    } cases[] = {
        {{testmedia::kH264Aac, testmedia::kVideoOnly, testmedia::kH264Aac},
         true,
         true,
         {5.2, 9.8},
         {}},
        {{testmedia::kH264Aac, testmedia::kAudioOnly, testmedia::kH264Aac},
         true,
         true,
         {},
         {5.2, 9.8}},
        {{testmedia::kAudioOnly, testmedia::kH264Aac}, true, true, {}, {0.2, 4.8}},
        {{testmedia::kH264Aac, testmedia::kVideoOnly}, true, true, {5.2, 9.8}, {}},
        {{testmedia::kVideoOnly, testmedia::kVideoOnly}, true, false, {}, {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Members.join(" + ").toStdString());
        const QString output = Out(QStringLiteral("merge_%1.flv").arg(++n));
        TCustomFFmpeg job;
        for (const QString& member : c.Members)
            ASSERT_TRUE(job.OpenInputFile(testmedia::Path(member.toUtf8().constData())));
        DefaultFlvOutput(job, "scale=320:240");
        ASSERT_GE(job.OpenOutputFile(output, true), 0) << job.LastErrorText().toStdString();
        job.ExpandJoin();
        const RunResult result = Run(job);
        ASSERT_TRUE(result.Finished) << result.Error.toStdString();

        const double length = 5.0 * c.Members.size();
        const QJsonDocument probe = FFprobe(output);
        ASSERT_EQ(Streams(probe, "video").size(), c.Video ? 1 : 0);
        ASSERT_EQ(Streams(probe, "audio").size(), c.Audio ? 1 : 0);
        EXPECT_NEAR(Duration(probe), length, 0.2);
        // Each kind runs from the start to the end without a hole.
        for (const char* stream : {"v:0", "a:0"}) {
            if (QByteArray(stream) == "v:0" ? !c.Video : !c.Audio)
                continue;
            const QJsonArray packets = FFprobePackets(output, stream);
            ASSERT_FALSE(packets.isEmpty()) << stream;
            double last = packets.first()["pts_time"].toString().toDouble();
            EXPECT_LT(last, 0.1) << stream;
            double largestGap = 0;
            for (const QJsonValue& packet : packets) {
                const double time = packet["pts_time"].toString().toDouble();
                largestGap = std::max(largestGap, time - last);
                last = time;
            }
            EXPECT_LT(largestGap, 0.1) << stream;
            EXPECT_GT(last, length - 0.2) << stream;
        }
        if (c.Audio) {
            const auto loudness = [&](TSpan span) {
                return RootMeanSquare(
                    FFmpegMonoSamples(output, 44100, span.From, span.To - span.From));
            };
            if (c.Quiet.To > 0) {
                EXPECT_LT(loudness(c.Quiet), 50);
                EXPECT_GT(loudness({c.Quiet.From - 4, c.Quiet.From - 0.5}), 5000);
            }
        }
        if (c.Black.To > 0) {
            const QImage black = FFmpegFrameAt(output, (c.Black.From + c.Black.To) / 2);
            ASSERT_FALSE(black.isNull());
            EXPECT_EQ(black.size(), QSize(320, 240));
            EXPECT_LT(qGray(black.pixel(160, 120)), 20);
            EXPECT_LT(qGray(black.pixel(10, 10)), 20);
        }
    }
}
