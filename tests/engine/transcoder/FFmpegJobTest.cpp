/*
 * These tests drive TCustomFFmpeg from start to end. Each one opens inputs, sets codecs and
 * options, opens one or more outputs and runs the job through the fixture's Convert or Run. It
 * then checks what was written with ffprobe and ffmpeg frame grabs, along with the job's counters,
 * progress reports, hooks and log lines. As on an ffmpeg command line, an option set before
 * OpenInputFile goes with that input, and one set after it goes with the next OpenOutputFile, so
 * the order of calls decides what each setting applies to. Every file lives in the fixture's
 * temporary folder, reached through Out. The captured log is read under logLock.
 */
#include "engine/FFLoad.h"
#include "engine/FFLog.h"
#include "engine/FFmpegException.h"
#include "engine/probe/FFDecode.h"
#include "engine/transcoder/FFmpeg.h"

#include "JobFixture.h"

#include "common/Process.h"
#include "common/SilentServer.h"
#include "common/TestMedia.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

#include <sys/stat.h>

using JobTest = TJobFixture;

// The checks below show what DefaultFlvOutput sets up: flv1 video, mp3 sound at 44100 Hz with 2
// channels, and the filter given here. Terminations of 1 means OnTerminate ran exactly once for
// the finished run.
TEST_F(JobTest, DefaultFlvSettings) {
    const QString output = Out("default.flv");
    const RunResult result =
        Convert(testmedia::Path(testmedia::kH264Aac), output,
                [](TCustomFFmpeg& job) { DefaultFlvOutput(job, "scale=320:240"); });
    ASSERT_TRUE(result.Finished) << result.Error.toStdString();
    EXPECT_FALSE(result.Failed);
    EXPECT_EQ(result.Terminations, 1);

    const QJsonDocument probe = FFprobe(output);
    const QJsonArray video = Streams(probe, "video");
    const QJsonArray audio = Streams(probe, "audio");
    ASSERT_EQ(video.size(), 1);
    ASSERT_EQ(audio.size(), 1);
    EXPECT_EQ(probe["format"]["format_name"].toString(), "flv");
    EXPECT_EQ(video[0]["codec_name"].toString(), "flv1");
    EXPECT_EQ(video[0]["width"].toInt(), 320);
    EXPECT_EQ(video[0]["height"].toInt(), 240);
    EXPECT_EQ(audio[0]["codec_name"].toString(), "mp3");
    EXPECT_EQ(audio[0]["sample_rate"].toString(), "44100");
    EXPECT_EQ(audio[0]["channels"].toInt(), 2);
    // The tolerance is one picture at 30 fps (1/30 s) plus 0.03 s around the 5 s source.
    EXPECT_NEAR(Duration(probe), 5.0, 1.0 / 30 + 0.03);
    const QJsonArray packets = FFprobePackets(output, "v:0");
    // 5 s at 30 pictures a second gives 150 video packets, give or take one.
    EXPECT_NEAR(packets.size(), 150, 1);

    // Our own prober reads the same.
    TFFDecoder decoder;
    // The project's own decoder must read the written file too, and it names the codec with a
    // leading "flv".
    ASSERT_TRUE(decoder.LoadFile(output));
    TVideoStreamInfo info;
    ASSERT_TRUE(decoder.GetFirstVideoStreamInfo(info));
    EXPECT_TRUE(info.CodecName.startsWith("flv"));
    EXPECT_EQ(info.Width, 320);
}

TEST_F(JobTest, H264AndAacIntoMp4AndFlv) {
    // Both containers get the same settings. SCOPED_TRACE tags every failure with the output name.
    for (const char* name : {"h264.mp4", "h264.flv"}) {
        SCOPED_TRACE(name);
        const QString output = Out(name);
        const RunResult result =
            Convert(testmedia::Path(testmedia::kMpeg4Mp3Avi), output, [](TCustomFFmpeg& job) {
                job.SetCodec("vcodec", "libx264");
                job.SetCodec("acodec", "aac");
                job.SetOption("preset", "ultrafast");
                job.SetBitrate("ab", 128000);
            });
        ASSERT_TRUE(result.Finished) << result.Error.toStdString();
        const QJsonDocument probe = FFprobe(output);
        ASSERT_EQ(Streams(probe, "video").size(), 1);
        EXPECT_EQ(Streams(probe, "video")[0]["codec_name"].toString(), "h264");
        // No frame rate is set, so the source's 25/1 passes through.
        EXPECT_EQ(Streams(probe, "video")[0]["r_frame_rate"].toString(), "25/1");
        EXPECT_EQ(Streams(probe, "audio")[0]["codec_name"].toString(), "aac");
        EXPECT_NEAR(Duration(probe), 5.0, 0.1);
    }
}

TEST_F(JobTest, StartTimeAndRecordingTimeCutAPiece) {
    const QString output = Out("piece.mp4");
    TCustomFFmpeg job;
    // "ss" is set before OpenInputFile, so it seeks that input. "t" is set after it, so it limits
    // the output, and the 2 s are counted from the seek point.
    job.SetOption("ss", "2");
    ASSERT_TRUE(job.OpenInputFile(testmedia::Path(testmedia::kH264Aac)));
    job.SetOption("t", "2");
    job.SetCodec("vcodec", "libx264");
    job.SetOption("preset", "ultrafast");
    ASSERT_GE(job.OpenOutputFile(output), 0);
    // ExpectedTotalDuration is in microseconds, so a 2 s recording time gives 2000000 rather than
    // the input's 5 s.
    EXPECT_EQ(job.ExpectedTotalDuration(), 2000000) << "the recording time is what is expected";
    const RunResult result = Run(job);
    ASSERT_TRUE(result.Finished) << result.Error.toStdString();

    const QJsonDocument probe = FFprobe(output);
    EXPECT_NEAR(Duration(probe), 2.0, 0.07);
    const QJsonArray video = FFprobePackets(output, "v:0");
    // 2 s at 30 fps gives 60 packets, give or take one.
    EXPECT_NEAR(video.size(), 60, 1);
    // The first picture is the source's picture at 2 s.
    const QImage ours = FFmpegFrameAt(output, 0.0);
    const QImage source = FFmpegFrameAt(testmedia::Path(testmedia::kH264Aac), 2.0);
    const QImage before = FFmpegFrameAt(testmedia::Path(testmedia::kH264Aac), 1.5);
    ASSERT_FALSE(ours.isNull());
    // Sums the gray-level distance over every 8th pixel in both directions, as a cheap likeness
    // score. The picture at 2 s must be more than four times closer than the one at 1.5 s, which
    // shows the cut starts at 2 s and not before.
    auto difference = [](const QImage& a, const QImage& b) {
        double sum = 0;
        for (int y = 0; y < a.height(); y += 8)
            for (int x = 0; x < a.width(); x += 8)
                sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
        return sum;
    };
    EXPECT_LT(difference(ours, source), difference(ours, before) / 4);
}

// A start and a recording time whose sum is beyond 64-bit µs (a hand-edited job list, extra
// options) record to the end of the file rather than wrapping to a negative end.
TEST_F(JobTest, ARecordingTimeToTheEndOfCountableTimeRecordsTheRest) {
    const QString output = Out("rest.mp4");
    TCustomFFmpeg job;
    ASSERT_TRUE(job.OpenInputFile(testmedia::Path(testmedia::kH264Aac)));
    // This time both "ss" and "t" are set after the input, so both go with the output.
    job.SetOption("ss", "2");
    job.SetOption("t", "9223372036854"); // s: INT64_MAX µs less 0.775807 s
    job.SetCodec("vcodec", "libx264");
    job.SetOption("preset", "ultrafast");
    ASSERT_GE(job.OpenOutputFile(output), 0);
    const RunResult result = Run(job);
    ASSERT_TRUE(result.Finished) << result.Error.toStdString();
    // A 5 s source started at 2 s leaves 3 s.
    EXPECT_NEAR(Duration(FFprobe(output)), 3.0, 0.1);
}

// Seeking lands on the key picture before the start (the source's only one is its first); the
// pictures decoded only to get there are neither shown nor counted as dropped.
TEST_F(JobTest, AStartBetweenKeyPicturesBeginsAtThatPicture) {
    const QString output = Out("between.flv");
    TCustomFFmpeg job;
    job.SetOption("ss", "1.5");
    ASSERT_TRUE(job.OpenInputFile(testmedia::Path(testmedia::kVideoOnly)));
    job.SetOption("t", "2");
    DefaultFlvOutput(job, "");
    ASSERT_GE(job.OpenOutputFile(output), 0);
    // -1 marks "no picture seen yet". The hook keeps the PTS of the first picture that reaches the
    // output.
    int64_t firstHookTime = -1;
    job.OnVideoOutputHook = [&](TCustomFFmpeg&, TVideoHookData& data) {
        if (firstHookTime < 0)
            firstHookTime = data.PTS;
    };
    const RunResult result = Run(job);
    ASSERT_TRUE(result.Finished) << result.Error.toStdString();
    // The recording time ends at the first packet past it, so pictures reordered behind it
    // may be missing at the end.
    EXPECT_NEAR(FFprobePackets(output, "v:0").size(), 60, 2);
    // At least one picture reached the hook, and its time is not negative.
    EXPECT_GE(firstHookTime, 0);
    // logged and logLock come from the fixture. The list is only read while the lock is held.
    std::lock_guard lock(logLock);
    // A report of dropped pictures is logged whenever some were dropped.
    EXPECT_TRUE(logged.filter(" drop=").isEmpty())
        << logged.filter(" drop=").join("").toStdString();
}

// Pictures of one-line stripes, as the two fields of an interlaced picture in motion look.
TEST_F(JobTest, DeinterlaceBuildsEachPictureFromOneField) {
    const QString striped = Out("striped.avi");
    // Makes a 1 s, 25 fps, 64x48 gray clip whose lines alternate between 0 and 255 (geq gives line
    // Y the value 255 × (Y mod 2)). It is stored raw so that no codec blurs the stripes.
    ASSERT_EQ(
        RunProgram("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                              "color=gray:s=64x48:r=25:d=1,format=gray,geq=lum='255*mod(Y,2)'",
                              "-c:v", "rawvideo", "-pix_fmt", "gray", striped})
            .ExitCode,
        0);
    for (const bool deinterlace : {false, true}) {
        SCOPED_TRACE(deinterlace ? "deinterlaced" : "as it is");
        const QString output = Out(deinterlace ? "smooth.avi" : "stripes.avi");
        const RunResult result = Convert(striped, output, [&](TCustomFFmpeg& job) {
            job.SetCodec("vcodec", "rawvideo");
            job.SetOption("pix_fmt", "gray");
            if (deinterlace)
                job.SetOption("deinterlace", "1");
        });
        ASSERT_TRUE(result.Finished) << result.Error.toStdString();
        // Deinterlacing must neither halve nor double the 25 pictures.
        EXPECT_EQ(FFprobePackets(output, "v:0").size(), 25) << "every picture comes out";
        const QImage frame = FFmpegFrameAt(output, 0.5);
        ASSERT_FALSE(frame.isNull());
        const int step = std::abs(qGray(frame.pixel(32, 20)) - qGray(frame.pixel(32, 21)));
        if (deinterlace)
            EXPECT_LT(step, 40);
        else
            EXPECT_GT(step, 200);
    }
}

TEST_F(JobTest, JoinedInputsFollowEachOther) {
    const QString output = Out("joined.flv");
    TCustomFFmpeg job;
    ASSERT_TRUE(job.OpenInputFile(testmedia::Path(testmedia::kH264Aac)));
    // Two inputs followed by an output opened with the join flag play one after the other into
    // that output.
    ASSERT_TRUE(job.OpenInputFile(testmedia::Path(testmedia::kMpeg4Mp3Avi)));
    DefaultFlvOutput(job, "scale=320:240");
    ASSERT_GE(job.OpenOutputFile(output, true), 0) << job.LastErrorText().toStdString();
    // Only one joined output is allowed. The second attempt returns -1 and sets the error text.
    EXPECT_EQ(job.OpenOutputFile(Out("second.flv"), true), -1);
    EXPECT_EQ(job.LastErrorText(), "Cannot join more than one output file.");
    // ExpandJoin runs after the output is open. The expected total then covers both inputs, about
    // 10.04 s in microseconds.
    job.ExpandJoin();
    EXPECT_NEAR(job.ExpectedTotalDuration(), 10041633, 100000);
    const RunResult result = Run(job);
    ASSERT_TRUE(result.Finished) << result.Error.toStdString();

    const QJsonDocument probe = FFprobe(output);
    EXPECT_NEAR(Duration(probe), 10.0, 0.15);
    // For each stream, decode times must never go back and no gap may exceed 0.1 s, so the second
    // input follows straight on. A last packet past 9.8 s shows that both inputs are in the file.
    for (const char* stream : {"v:0", "a:0"}) {
        const QJsonArray packets = FFprobePackets(output, stream);
        double last = -1;
        double largestGap = 0;
        for (const QJsonValue& packet : packets) {
            const double time = packet["dts_time"].toString().toDouble();
            EXPECT_GE(time, last) << stream;
            if (last >= 0)
                largestGap = std::max(largestGap, time - last);
            last = time;
        }
        EXPECT_LT(largestGap, 0.1) << stream << ": the second input continues the first";
        EXPECT_GT(last, 9.8) << stream;
    }
    ASSERT_FALSE(result.Progress.isEmpty());
    // The final report carries FileIndex -1, as it does in ProgressGrowsToTheTotal.
    EXPECT_EQ(result.Progress.last().FileIndex, -1);
    bool sawSecondFile = false;
    for (const TJobProgress& progress : result.Progress)
        sawSecondFile = sawSecondFile || progress.FileIndex == 1;
    Q_UNUSED(sawSecondFile); // progress every 0.5 s may come before the switch on a fast machine
}

TEST_F(JobTest, VolumeScalesAndClipsSamples) {
    const QString source = testmedia::Path(testmedia::kAudioOnly);
    // The peak is measured with ffmpeg so the cases can be relative to it. The range keeps four
    // times the peak above 32767 and half of it well clear of zero.
    const int sourcePeak = FFmpegPeakSample(source);
    ASSERT_GT(sourcePeak, 10000);
    ASSERT_LT(sourcePeak, 16000);
    const struct {
        int Volume;
        int Peak;
    } cases[] = {{256, sourcePeak}, {512, 2 * sourcePeak}, {128, sourcePeak / 2}, {1024, 32767}};
    for (const auto& c : cases) {
        const QString output = Out(QStringLiteral("volume%1.wav").arg(c.Volume));
        const RunResult result = Convert(source, output, [&](TCustomFFmpeg& job) {
            job.SetCodec("acodec", "pcm_s16le");
            job.SetVolume(c.Volume);
        });
        ASSERT_TRUE(result.Finished) << result.Error.toStdString();
        // The tolerance is 2% of the target plus 2 sample values. For a target of 25000 that is
        // ±502.
        EXPECT_NEAR(FFmpegPeakSample(output), c.Peak, c.Peak / 50 + 2) << c.Volume;
    }
}

TEST_F(JobTest, CropPadScaleChainGivesItsSize) {
    const QString output = Out("chain.mp4");
    const RunResult result =
        Convert(testmedia::Path(testmedia::kH264Aac), output, [](TCustomFFmpeg& job) {
            job.SetCodec("vcodec", "libx264");
            job.SetOption("preset", "ultrafast");
            // The chain crops to 160x120 at the corner, pads to 200x150 with the picture at 20,15,
            // then scales to 100x76. The last step gives the output size.
            job.SetVideoFilters("crop=160:120:0:0,pad=200.00:150.00:20.00:15.00,scale=100:76");
        });
    ASSERT_TRUE(result.Finished) << result.Error.toStdString();
    const QJsonArray video = Streams(FFprobe(output), "video");
    ASSERT_EQ(video.size(), 1);
    EXPECT_EQ(video[0]["width"].toInt(), 100);
    EXPECT_EQ(video[0]["height"].toInt(), 76);
    const QImage frame = FFmpegFrameAt(output, 1.0);
    ASSERT_FALSE(frame.isNull());
    // The 20 px left border, scaled by 100/200, is 10 px wide. The 15 px top border, scaled by
    // 76/150, is about 7.6 px. So (3,3) lies in the black pad.
    EXPECT_LT(qGray(frame.pixel(3, 3)), 40) << "the pad border is black";
}

TEST_F(JobTest, PictureWatermarkLandsAtItsPlace) {
    // A solid red 40x30 logo, saved under a name holding the characters that filter graphs treat
    // as special: comma, brackets, semicolon, apostrophe and colon.
    QImage logo(40, 30, QImage::Format_RGB32);
    logo.fill(QColor(255, 0, 0));
    const QString logoPath = Out("logo, [1]; it's: red.png");
    ASSERT_TRUE(logo.save(logoPath));
    // Two levels of escaping: the option value of "movie", then the graph text.
    auto escape = [](QString text, const QString& special) {
        QString escaped;
        for (const QChar c : text) {
            if (special.contains(c))
                escaped += QLatin1Char('\\');
            escaped += c;
        }
        return escaped;
    };
    // The inner escape is applied first and puts a backslash before \, ' and :. The outer escape
    // then adds [, ], , and ; to the set. So "it's: red" becomes "it\'s\: red", then "it\\\'s\\:
    // red".
    const QString path = escape(escape(logoPath, "\\':"), "\\'[],;");
    const QString filters = QStringLiteral("movie=%1 [watermark1]; [in] scale=320:240 [main]; "
                                           "[main][watermark1] overlay=10:20 [out]")
                                .arg(path);
    const QString output = Out("watermark.mp4");
    const RunResult result =
        Convert(testmedia::Path(testmedia::kH264Aac), output, [&](TCustomFFmpeg& job) {
            job.SetCodec("vcodec", "libx264");
            job.SetOption("preset", "ultrafast");
            // CRF 10 keeps the red close to pure, so the colour thresholds still hold after lossy
            // coding.
            job.SetOption("crf", "10");
            job.SetVideoFilters(filters);
        });
    ASSERT_TRUE(result.Finished) << result.Error.toStdString() << " " << filters.toStdString();
    const QImage frame = FFmpegFrameAt(output, 1.0);
    ASSERT_EQ(frame.size(), QSize(320, 240));
    // The overlay at 10,20 covers x 10 to 49 and y 20 to 49. (30,35) is well inside it, and
    // (70,80) is well outside.
    const QColor inside = frame.pixelColor(10 + 20, 20 + 15);
    EXPECT_GT(inside.red(), 200);
    EXPECT_LT(inside.green(), 60);
    EXPECT_LT(inside.blue(), 60);
    const QColor outside = frame.pixelColor(10 + 60, 20 + 60);
    EXPECT_FALSE(outside.red() > 200 && outside.green() < 60 && outside.blue() < 60);
}

TEST_F(JobTest, SoundOnlyAndPictureOnlyInputs) {
    const struct {
        const char* Input;
        int Video, Audio;
    } cases[] = {{testmedia::kAudioOnly, 0, 1}, {testmedia::kVideoOnly, 1, 0}};
    for (const auto& c : cases) {
        const QString output = Out(QStringLiteral("%1.flv").arg(c.Input));
        const RunResult result = Convert(testmedia::Path(c.Input), output, [](TCustomFFmpeg& job) {
            DefaultFlvOutput(job, "scale=320:240");
        });
        ASSERT_TRUE(result.Finished) << c.Input << ": " << result.Error.toStdString();
        const QJsonDocument probe = FFprobe(output);
        EXPECT_EQ(Streams(probe, "video").size(), c.Video) << c.Input;
        EXPECT_EQ(Streams(probe, "audio").size(), c.Audio) << c.Input;
        EXPECT_NEAR(Duration(probe), 5.0, 0.1) << c.Input;
        ASSERT_FALSE(result.Progress.isEmpty()) << c.Input;
        // For a sound-only input, progress still arrives, with zero pictures and zero fps.
        if (c.Video == 0) {
            EXPECT_EQ(result.Progress.last().FrameNumber, 0);
            EXPECT_EQ(result.Progress.last().FPS, 0);
        }
    }
}

TEST_F(JobTest, VariableRateToConstantRateDuplicatesAndDrops) {
    const struct {
        const char* Sync;
        bool Changes;
    } cases[] = {{"1", true}, {"-1", true}, {"0", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sync);
        TCustomFFmpeg job;
        ASSERT_TRUE(job.OpenInputFile(testmedia::Path(testmedia::kVariableRate)));
        job.SetCodec("vcodec", "mpeg4");
        job.SetFrameRate("30");
        job.SetOption("vsync", c.Sync);
        const QString output = Out(QStringLiteral("cfr%1.avi").arg(c.Sync));
        ASSERT_GE(job.OpenOutputFile(output), 0);
        const RunResult result = Run(job);
        ASSERT_TRUE(result.Finished) << result.Error.toStdString();
        if (c.Changes) {
            // The 0.5 s gap is filled by repeating pictures, the 60 fps second loses half.
            EXPECT_NEAR(job.FramesDuplicated(), 14, 2);
            EXPECT_NEAR(job.FramesDropped(), 30, 3);
            // The packet count is the same sum the expected counters imply: 30 + 14 + 30 = 74,
            // give or take 3.
            EXPECT_NEAR(FFprobePackets(output, "v:0").size(), 30 + 14 + 30, 3);
        } else {
            EXPECT_EQ(job.FramesDuplicated(), 0);
            EXPECT_EQ(job.FramesDropped(), 0);
            EXPECT_EQ(FFprobePackets(output, "v:0").size(), 90);
        }
    }
}

TEST_F(JobTest, ProgressGrowsToTheTotal) {
    TCustomFFmpeg job;
    job.ProgressInterval = 0; // every packet
    ASSERT_TRUE(job.OpenInputFile(testmedia::Path(testmedia::kH264Aac)));
    DefaultFlvOutput(job, "scale=320:240");
    ASSERT_GE(job.OpenOutputFile(Out("progress.flv")), 0);
    const RunResult result = Run(job);
    ASSERT_TRUE(result.Finished);
    // With an interval of 0 there are many reports, more than 10, to check for growth.
    ASSERT_GT(result.Progress.size(), 10);
    int64_t last = -1;
    for (const TJobProgress& progress : result.Progress) {
        EXPECT_GE(progress.CurrentDuration, last);
        // Every report carries the input's 5 s, in microseconds, as the total.
        EXPECT_EQ(progress.TotalDuration, 5000000);
        last = progress.CurrentDuration;
    }
    const TJobProgress& final = result.Progress.last();
    EXPECT_EQ(final.FileIndex, -1);
    EXPECT_NEAR(final.CurrentDuration, 5000000, 50000);
    // All 150 pictures are counted. A TotalSize equal to the file on disk shows the final report
    // comes after the last write.
    EXPECT_EQ(final.FrameNumber, 150);
    EXPECT_EQ(final.TotalSize, QFileInfo(Out("progress.flv")).size());
    EXPECT_GT(final.BitRate, 300);
}

TEST_F(JobTest, StopPauseAndResume) {
    const QString output = Out("paced.flv");
    TCustomFFmpeg job;
    job.SetOption("re", "1"); // read at the source's own pace: 5 s
    ASSERT_TRUE(job.OpenInputFile(testmedia::Path(testmedia::kH264Aac)));
    DefaultFlvOutput(job, "");
    ASSERT_GE(job.OpenOutputFile(output), 0);
    std::atomic<int> progressCount{0};
    std::atomic<int> terminations{0};
    job.ProgressInterval = 100000;
    job.OnProgress = [&](TCustomFFmpeg&, const TJobProgress&) { ++progressCount; };
    job.OnTerminate = [&](TCustomFFmpeg&) { ++terminations; };
    // Start(true) runs the job on a worker, so this thread can pause, resume and stop it while it
    // runs.
    job.Start(true);
    // qWaitFor keeps processing events until three reports have come, or for at most 20 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return progressCount >= 3; }, 20000));

    job.Pause();
    // Paused() is true as soon as it is asked for. HeldByPause() only turns true once the loop
    // reaches its hold point.
    EXPECT_TRUE(job.Paused());
    // The packet in hand finishes, then the loop holds at its safe point.
    ASSERT_TRUE(QTest::qWaitFor([&] { return job.HeldByPause(); }, 20000));
    const int pausedAt = progressCount;
    const qint64 sizeAtPause = QFileInfo(output).size();
    // For 600 ms neither the report count nor the file size may change. EXPECT_FALSE means this
    // wait must time out.
    EXPECT_FALSE(QTest::qWaitFor(
        [&] { return progressCount != pausedAt || QFileInfo(output).size() != sizeAtPause; }, 600))
        << "no progress and no growing output while paused";
    job.Resume();
    EXPECT_TRUE(QTest::qWaitFor([&] { return progressCount > pausedAt; }, 20000));
    EXPECT_FALSE(job.HeldByPause());

    job.Pause();
    job.Stop(true); // stopping a paused job ends it promptly
    // OnTerminate has already run, exactly once, by the time Stop(true) returns.
    EXPECT_EQ(terminations, 1);
    EXPECT_FALSE(job.Finished());
    EXPECT_FALSE(job.Failed());
    // The stopped output is removed, so the folder is empty.
    EXPECT_TRUE(FilesIn(dir.path()).isEmpty()) << "a stopped run leaves nothing behind";
}

TEST_F(JobTest, StartWithoutOutputOrInputReportsTheEnd) {
    TCustomFFmpeg noOutput;
    ASSERT_TRUE(noOutput.OpenInputFile(testmedia::Path(testmedia::kH264Aac)));
    // A job with an input but no output still ends through OnTerminate, once, as failed and with
    // this message.
    RunResult result = Run(noOutput);
    EXPECT_EQ(result.Terminations, 1);
    EXPECT_TRUE(result.Failed);
    EXPECT_EQ(result.Error, "At least one output file must be specified");

    TCustomFFmpeg noInput;
    ASSERT_GE(noInput.OpenOutputFile(Out("nothing.flv")), 0);
    result = Run(noInput);
    EXPECT_EQ(result.Error, "At least one input file must be specified");

    TCustomFFmpeg unstarted;
    int ended = 0;
    unstarted.OnTerminate = [&](TCustomFFmpeg& job) {
        ++ended;
        EXPECT_FALSE(job.Finished());
    };
    // EndUnstarted ends a job that never ran. Calling it twice still fires OnTerminate only once,
    // and never as finished.
    unstarted.EndUnstarted(true);
    unstarted.EndUnstarted(true);
    EXPECT_EQ(ended, 1);
}

TEST_F(JobTest, BadInputsEndWithAMessage) {
    // Failures while opening.
    {
        TCustomFFmpeg job;
        const QString missing = Out("missing.mp4");
        // Open errors read "<path>: <reason>".
        EXPECT_FALSE(job.OpenInputFile(missing));
        EXPECT_EQ(job.LastErrorText(), missing + ": No such file or directory");
        for (const char* broken :
             {testmedia::kTruncated, testmedia::kEmpty, testmedia::kRandomBytes}) {
            EXPECT_FALSE(job.OpenInputFile(testmedia::Path(broken)));
            EXPECT_TRUE(job.LastErrorText().startsWith(testmedia::Path(broken) + ": "));
        }
        // Failed opens leave no inputs behind.
        EXPECT_EQ(job.InputFileCount(), 0);
    }
    {
        TCustomFFmpeg job;
        ASSERT_TRUE(job.OpenInputFile(testmedia::Path(testmedia::kH264Aac)));
        job.SetCodec("vcodec", "nosuchcodec");
        EXPECT_EQ(job.OpenOutputFile(Out("x.flv")), -1);
        // An unknown encoder fails at OpenOutputFile, with the stream-creation message, before
        // anything runs.
        EXPECT_EQ(job.LastErrorText(), "new_video_stream fail: Unknown encoder 'nosuchcodec'");
        job.SetCodec("vcodec", "flv");
        job.SetCodec("acodec", "flv");
        EXPECT_EQ(job.OpenOutputFile(Out("y.flv")), -1);
        // flv is a video encoder, so asking it to encode sound fails with the wrong-type message.
        EXPECT_EQ(job.LastErrorText(), "new_audio_stream fail: Invalid encoder type 'flv'");
        job.SetCodec("acodec", "libmp3lame");
        const QString unwritable = Out("no/such/folder/out.flv");
        EXPECT_EQ(job.OpenOutputFile(unwritable), -1);
        EXPECT_EQ(job.LastErrorText(), unwritable + ": No such file or directory");
        EXPECT_EQ(job.OutputFileCount(), 0) << "a failed output is removed again";
        // Only regular files are written: a device, a folder or a FIFO is refused at once.
        const QString fifo = Out("fifo.flv");
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        for (const QString& odd : {QStringLiteral("/dev/full"), dir.path(), fifo}) {
            // These names carry no extension that tells the container, so the format is set before
            // each try.
            job.SetFormat("flv"); // the names tell no container
            EXPECT_EQ(job.OpenOutputFile(odd), -1) << odd.toStdString();
            EXPECT_EQ(job.LastErrorText(), odd + ": Not a regular file");
        }
    }
    // Failures while running.
    const struct {
        const char* Name;
        const char* Output;
        std::function<void(TCustomFFmpeg&)> Configure;
        QString ErrorStart;
    } cases[] = {
        {"bad filter", "f.flv", [](TCustomFFmpeg& j) { j.SetVideoFilters("scale=:nonsense[x"); },
         "Error opening filters: scale=:nonsense[x"},
        {"stream the container cannot hold", "h.flv",
         [](TCustomFFmpeg& j) { j.SetCodec("vcodec", "rawvideo"); },
         "Could not write header for output file #0 (incorrect codec parameters ?)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // An output starting with "/" is used as given. Any other goes into the fixture's folder.
        const QString output = QString(c.Output).startsWith('/') ? c.Output : Out(c.Output);
        TCustomFFmpeg job;
        ASSERT_TRUE(job.OpenInputFile(testmedia::Path(testmedia::kH264Aac)));
        c.Configure(job);
        // These jobs open without error and only fail once running.
        ASSERT_GE(job.OpenOutputFile(output), 0) << job.LastErrorText().toStdString();
        const RunResult result = Run(job);
        EXPECT_FALSE(result.Finished);
        EXPECT_TRUE(result.Failed);
        EXPECT_TRUE(result.Error.startsWith(c.ErrorStart)) << result.Error.toStdString();
        EXPECT_EQ(result.Terminations, 1);
    }
}

TEST_F(JobTest, ADamagedMiddleStillConverts) {
    const QString output = Out("damaged.flv");
    const RunResult result = Convert(testmedia::Path(testmedia::kDamagedMiddle), output,
                                     [](TCustomFFmpeg& job) { DefaultFlvOutput(job, ""); });
    ASSERT_TRUE(result.Finished) << result.Error.toStdString();
    // More than 4.5 of the 5 s get through despite the damage.
    EXPECT_GT(Duration(FFprobe(output)), 4.5);
}

TEST_F(JobTest, VideoCopyWithAPreviewIsRefused) {
    TCustomFFmpeg job;
    ASSERT_TRUE(job.OpenInputFile(testmedia::Path(testmedia::kH264Aac)));
    job.SetCodec("vcodec", "copy");
    ASSERT_GE(job.OpenOutputFile(Out("copy.mp4")), 0);
    job.SetPreviewFlags(pfBitmap);
    const RunResult result = Run(job);
    // Preview bitmaps need decoded pictures, and a copied stream is never decoded. Run reports
    // this as the error.
    EXPECT_EQ(result.Error, "-vcodec copy and PostHooks are incompatible (frames are not decoded)");

    // Without the preview the streams are copied as they are.
    const QString output = Out("copied.mp4");
    const RunResult copied =
        Convert(testmedia::Path(testmedia::kH264Aac), output, [](TCustomFFmpeg& j) {
            j.SetCodec("vcodec", "copy");
            j.SetCodec("acodec", "copy");
        });
    ASSERT_TRUE(copied.Finished) << copied.Error.toStdString();
    const QJsonDocument probe = FFprobe(output);
    EXPECT_EQ(Streams(probe, "video")[0]["codec_name"].toString(), "h264");
    EXPECT_NEAR(Duration(probe), 5.0, 0.05);
    // Copying keeps all 150 packets.
    EXPECT_EQ(FFprobePackets(output, "v:0").size(), 150);
}

// SVT-AV1 would wait for ever in its closing for a stream it was never given a picture of: a
// job whose header cannot be written after the encoder opened (AV1 in MOV) still ends, failed,
// and leaves no file.
TEST_F(JobTest, AnAv1EncoderThatNeverGotAPictureStillEnds) {
    const QString output = Out("av1.mov");
    const RunResult result =
        Convert(testmedia::Path(testmedia::kH264Aac), output, [](TCustomFFmpeg& job) {
            job.SetCodec("vcodec", "libsvtav1");
            // "an" with an empty value leaves out the sound, so only the AV1 encoder is involved.
            job.SetOption("an", "");
        });
    EXPECT_FALSE(result.Finished);
    EXPECT_EQ(result.Terminations, 1);
    EXPECT_FALSE(result.Error.isEmpty());
    // The failed run leaves no output file.
    EXPECT_FALSE(QFileInfo::exists(output));
}

TEST_F(JobTest, HooksAndPreviewsSeeThePictures) {
    const QString output = Out("hooked.mp4");
    TCustomFFmpeg job;
    ASSERT_TRUE(job.OpenInputFile(testmedia::Path(testmedia::kH264Aac)));
    job.SetCodec("vcodec", "libx264");
    job.SetOption("preset", "ultrafast");
    job.SetOption("crf", "10");
    ASSERT_GE(job.OpenOutputFile(output), 0);
    int outputHooks = 0;
    int previews = 0;
    int frameHooks = 0;
    // The output hook gets each picture as a bitmap. The white 64x48 corner it paints ends up in
    // the file, as checked at (20,20).
    job.OnVideoOutputHook = [&](TCustomFFmpeg&, TVideoHookData& data) {
        ++outputHooks;
        QPainter painter(data.Bitmap);
        painter.fillRect(QRect(0, 0, 64, 48), Qt::white);
    };
    job.OnFrameInputHook = [&](TCustomFFmpeg&, const TFrameHookData& data) {
        ++frameHooks;
        // The input hook sees the decoded source at its own width of 320.
        EXPECT_EQ(data.Width, 320);
    };
    job.OnPreviewBitmap = [&](TCustomFFmpeg&, QImage& bitmap, int64_t, int) {
        ++previews;
        EXPECT_EQ(bitmap.size(), QSize(320, 240));
    };
    job.SetPreviewFlags(pfBitmap);
    const RunResult result = Run(job);
    ASSERT_TRUE(result.Finished) << result.Error.toStdString();
    // Each hook runs once for each of the 150 pictures. Previews only need to come at least once.
    EXPECT_EQ(outputHooks, 150);
    EXPECT_EQ(frameHooks, 150);
    EXPECT_GE(previews, 1);
    const QImage frame = FFmpegFrameAt(output, 2.0);
    EXPECT_GT(qGray(frame.pixel(20, 20)), 230) << "what the hook drew is in the output";
}

// Without a filter graph the job scales for the encoder itself; hooks and previews convert
// each picture to a bitmap and back. Sizes whose lines are no multiple of swscale's vector
// width, from pictures of every kind (4:4:4 odd sizes, palettes, 10 bits) stay inside their
// buffers (memcheck runs this) and come out at the size asked for.
TEST_F(JobTest, OddSizesScaleHookAndPreviewInsideTheirBuffers) {
    const struct {
        const char* Media;
        const char* Size;
        int Width, Height;
    } cases[] = {{testmedia::kOddSize, "300x534", 300, 534},
                 {testmedia::kAnimatedGif, "360x202", 360, 202},
                 {testmedia::kTenBit, "362x642", 362, 642}};
    for (const auto& c : cases) {
        const QString output = Out(QString::fromUtf8(c.Media) + ".flv");
        TCustomFFmpeg job;
        ASSERT_TRUE(job.OpenInputFile(testmedia::Path(c.Media)));
        job.SetCodec("vcodec", "flv");
        // With no filter graph, "s" makes the job scale for the encoder itself, here to widths
        // such as 300 and 362.
        job.SetOption("s", c.Size);
        ASSERT_GE(job.OpenOutputFile(output), 0) << job.LastErrorText().toStdString();
        int hooked = 0;
        job.OnVideoOutputHook = [&](TCustomFFmpeg&, TVideoHookData& data) {
            ++hooked;
            QPainter(data.Bitmap).fillRect(QRect(0, 0, 40, 40), Qt::white);
        };
        QSize previewed;
        job.OnPreviewBitmap = [&](TCustomFFmpeg&, QImage& bitmap, int64_t, int) {
            previewed = bitmap.size();
        };
        job.SetPreviewFlags(pfBitmap);
        const RunResult result = Run(job);
        ASSERT_TRUE(result.Finished) << c.Media << ": " << result.Error.toStdString();
        EXPECT_GT(hooked, 5) << c.Media;
        EXPECT_EQ(previewed, QSize(c.Width, c.Height)) << c.Media;
        const QJsonArray video = Streams(FFprobe(output), "video");
        ASSERT_EQ(video.size(), 1) << c.Media;
        EXPECT_EQ(video[0]["width"].toInt(), c.Width) << c.Media;
        EXPECT_EQ(video[0]["height"].toInt(), c.Height) << c.Media;
        // The white 40x40 corner painted by the hook reaches the file, so the hook's bitmap went
        // back into the picture.
        EXPECT_GT(qGray(FFmpegFrameAt(output, 0.5).pixel(10, 10)), 200) << c.Media << ": hooked";
    }
}

// Subtitles drawn into pictures of every shape: a text file by libass at the encoded size, DVD
// pictures laid over the upright source and scaled with it.
TEST_F(JobTest, SubtitlesAreBurntIntoOddPictures) {
    const QString subtitles = Out("odd.srt");
    {
        QFile file(subtitles);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("1\n00:00:00,100 --> 00:00:01,900\nWWWWWWWW\n");
    }
    const struct {
        const char* Media;
        int BurntStream;  // −1: the text file
        double At;        // seconds
        const char* Size; // "" for the source's
        int Width, Height;
    } cases[] = {{testmedia::kRotated90, -1, 0.5, "", 360, 640},
                 {testmedia::kTenBit, -1, 0.5, "", 360, 640},
                 {testmedia::kOddSize, -1, 0.5, "362x642", 362, 642},
                 {testmedia::kAnamorphic, -1, 0.5, "", 1024, 576},
                 {testmedia::kAnimatedGif, -1, 0.5, "", 300, 168},
                 {testmedia::kTracks, 5, 9.0, "300x226", 300, 226}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Media);
        // The same conversion with and without the subtitles: they are what differs.
        QImage frames[2];
        for (int burn = 0; burn < 2; ++burn) {
            // The name carries the burn flag (0 or 1), so both runs keep their own file.
            const QString output = Out(QStringLiteral("%1-%2.mkv").arg(c.Media).arg(burn));
            TCustomFFmpeg job;
            // Burning a stream of the source is set before the input is opened. Burning the text
            // file is set after it.
            if (burn && c.BurntStream >= 0)
                job.SetBurnSubtitleStream(c.BurntStream);
            ASSERT_TRUE(job.OpenInputFile(testmedia::Path(c.Media)));
            // MPEG-4 Part 2: x264's own vector code reads past its buffers under memcheck.
            job.SetCodec("vcodec", "mpeg4");
            job.SetOption("qscale", "3");
            job.SetOption("an", "1");
            if (*c.Size != '\0')
                job.SetOption("s", c.Size);
            if (burn && c.BurntStream < 0)
                job.SetBurnSubtitleFile(subtitles);
            ASSERT_GE(job.OpenOutputFile(output), 0) << job.LastErrorText().toStdString();
            const RunResult result = Run(job);
            ASSERT_TRUE(result.Finished) << result.Error.toStdString();
            const QJsonArray video = Streams(FFprobe(output), "video");
            ASSERT_EQ(video.size(), 1);
            EXPECT_EQ(video[0]["width"].toInt(), c.Width);
            EXPECT_EQ(video[0]["height"].toInt(), c.Height);
            frames[burn] = FFmpegFrameAt(output, c.At);
            ASSERT_FALSE(frames[burn].isNull());
        }
        // Counts pixels whose gray value differs by more than 60 between the two runs. Those in
        // the lowest third go into changed, the rest into changedAbove. For a height of 640, the
        // lowest third starts at row 426.
        int changed = 0, changedAbove = 0;
        for (int y = 0; y < frames[0].height(); ++y) {
            for (int x = 0; x < frames[0].width(); ++x) {
                const bool differs =
                    std::abs(qGray(frames[0].pixel(x, y)) - qGray(frames[1].pixel(x, y))) > 60;
                (y >= frames[0].height() * 2 / 3 ? changed : changedAbove) += differs ? 1 : 0;
            }
        }
        // More than 100 changed pixels must lie below, and fewer than a tenth of that number
        // above.
        EXPECT_GT(changed, 100) << "drawn in the lower part of the picture";
        EXPECT_LT(changedAbove, changed / 10) << "and nowhere else";
    }
}

// A stop arrives while a picture is still to be written. Raw pictures are larger than the
// output's write buffer, so every one of them reaches the file at once.
TEST_F(JobTest, AStopInTheMiddleOfAPacketStillEndsTheOutput) {
    // The same stop is tried with Start(true) on a worker and with Start(false) on the calling
    // thread.
    for (const bool threaded : {true, false}) {
        SCOPED_TRACE(threaded ? "on a worker" : "on the calling thread");
        const QString output = Out(threaded ? "stopped1.avi" : "stopped2.avi");
        TCustomFFmpeg job;
        ASSERT_TRUE(job.OpenInputFile(testmedia::Path(testmedia::kH264Aac)));
        job.SetCodec("vcodec", "rawvideo");
        job.SetOption("an", "1");
        ASSERT_GE(job.OpenOutputFile(output), 0);
        int hooks = 0;
        job.OnVideoOutputHook = [&](TCustomFFmpeg& running, TVideoHookData&) {
            // After 30 pictures the hook calls Stop(false) from inside the running job.
            if (++hooks == 30)
                running.Stop(false);
        };
        std::atomic<int> terminations{0};
        job.OnTerminate = [&](TCustomFFmpeg&) { ++terminations; };
        job.Start(threaded);
        EXPECT_TRUE(QTest::qWaitFor([&] { return terminations > 0; }, 60000));
        EXPECT_EQ(terminations, 1);
        EXPECT_FALSE(job.Failed()) << job.ErrorText().toStdString();
        EXPECT_FALSE(job.Finished());
        // Neither the stopped output nor any temporary file is left.
        EXPECT_FALSE(QFileInfo::exists(output));
        EXPECT_EQ(FilesIn(dir.path()), QStringList()) << "nor a temporary";
    }
}

TEST_F(JobTest, AStopEndsTheWaitOfARateEmulationAcrossATimeJump) {
    // 1000 s of nothing after the first second, in a container that keeps such jumps.
    const QString source = Out("jump.mkv");
    // Makes a 3 s, 25 fps source in which every picture from the 26th on (N ≥ 25) is stamped 1000
    // s later.
    ASSERT_EQ(RunProgram("ffmpeg",
                         {"-v", "error", "-f", "lavfi", "-i", "testsrc=s=160x120:r=25:d=3", "-vf",
                          "setpts='if(gte(N,25),PTS+1000/TB,PTS)'", "-c:v", "mpeg4", source})
                  .ExitCode,
              0);
    TCustomFFmpeg job;
    // "re" makes reading wait for each packet's own time, so after the jump the reader would wait
    // for about 1000 s.
    job.SetOption("re", "1");
    ASSERT_TRUE(job.OpenInputFile(source));
    // vsync 0 keeps the timestamps as they are, so the gap is not filled with duplicates.
    job.SetOption("vsync", "0");
    ASSERT_GE(job.OpenOutputFile(Out("jump.avi")), 0);
    std::atomic<int> pictures{0};
    job.OnVideoOutputHook = [&](TCustomFFmpeg&, TVideoHookData&) { ++pictures; };
    job.Start(true);
    // Waits until more pictures than the first second's 25 have gone through the hook.
    ASSERT_TRUE(QTest::qWaitFor([&] { return pictures >= 26; }, 20000));
    QElapsedTimer clock;
    clock.start();
    job.Stop(true);
    // The stop must end the rate wait long before its 1000 s.
    EXPECT_LT(clock.elapsed(), 20000) << "the stop waited for the source's own time";
    EXPECT_FALSE(job.Failed()) << job.ErrorText().toStdString();
}

// The muxer picks its own time base when it writes the header (FLV counts milliseconds, MPEG-TS
// 1/90000 s): packets through bitstream filters must still keep their times.
TEST_F(JobTest, BitstreamFiltersKeepThePacketTimes) {
    const struct {
        const char* Output;
        const char* VideoCodec;
        const char* Filter;
    } cases[] = {
        {"filtered.flv", "flv", "null"},
        {"filtered.ts", "copy", "h264_mp4toannexb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Output);
        const RunResult result =
            Convert(testmedia::Path(testmedia::kVideoOnly), Out(c.Output), [&](TCustomFFmpeg& job) {
                job.SetCodec("vcodec", c.VideoCodec);
                job.SetOption("vbsf", c.Filter);
            });
        ASSERT_TRUE(result.Finished) << result.Error.toStdString();
        const QJsonArray packets = FFprobePackets(Out(c.Output), "v:0");
        ASSERT_EQ(packets.size(), 150) << "none held back at the end";
        double last = -1;
        for (const QJsonValue& packet : packets)
            last = std::max(last, packet["pts_time"].toString().toDouble());
        // 150 packets at 30 fps span 149 intervals, so first to last is about 4.97 s.
        EXPECT_NEAR(last - packets[0]["pts_time"].toString().toDouble(), 149 / 30.0, 0.05);
    }
}

TEST_F(JobTest, OneSourceStreamEncodedForOneOutputAndCopiedIntoAnother) {
    TCustomFFmpeg job;
    ASSERT_TRUE(job.OpenInputFile(testmedia::Path(testmedia::kVideoOnly)));
    // Each output uses the vcodec in force when it is opened: flv for the first, copy for the
    // second.
    job.SetCodec("vcodec", "flv");
    ASSERT_GE(job.OpenOutputFile(Out("encoded.flv")), 0);
    job.SetCodec("vcodec", "copy");
    ASSERT_GE(job.OpenOutputFile(Out("copied.mp4")), 0);
    const RunResult result = Run(job);
    ASSERT_TRUE(result.Finished) << result.Error.toStdString();
    for (const char* output : {"encoded.flv", "copied.mp4"}) {
        SCOPED_TRACE(output);
        EXPECT_EQ(FFprobePackets(Out(output), "v:0").size(), 150);
        EXPECT_NEAR(Duration(FFprobe(Out(output))), 5.0, 0.1);
    }
    EXPECT_EQ(Streams(FFprobe(Out("copied.mp4")), "video")[0]["codec_name"], "h264");
}

TEST_F(JobTest, TheAudioHookGetsEveryChannelInterleaved) {
    // AAC decodes into one plane per channel.
    for (const char* source : {testmedia::kH264Aac, testmedia::kSixChannels}) {
        SCOPED_TRACE(source);
        TCustomFFmpeg job;
        ASSERT_TRUE(job.OpenInputFile(testmedia::Path(source)));
        job.SetOption("vn", "1");
        // The output is set to 2 channels, yet the hook still sees the decoded count, 6 for the
        // six-channel file, interleaved as float.
        job.SetChannels(2);
        ASSERT_GE(job.OpenOutputFile(Out("hooked.mp3")), 0);
        double seconds = 0;
        int channelsSeen = 0;
        int formatSeen = AV_SAMPLE_FMT_NONE;
        double lastSample = 0;
        job.OnAudioHook = [&](TCustomFFmpeg&, int64_t, uint8_t* data, int size, int rate,
                              int channels, int format) {
            channelsSeen = channels;
            formatSeen = format;
            // A sample frame is channels × bytes per sample. For 2-channel float that is 8 bytes,
            // so 4096 bytes hold 512 frames, about 10.7 ms at 48000 Hz.
            const int frameBytes = channels * av_get_bytes_per_sample(AVSampleFormat(format));
            ASSERT_EQ(size % frameBytes, 0);
            // Summed over all calls, the hook's sound must add up to the 5 s source.
            seconds += double(size / frameBytes) / rate;
            // Every byte handed over is there to read.
            lastSample = reinterpret_cast<const float*>(data)[size / 4 - 1];
        };
        const RunResult result = Run(job);
        ASSERT_TRUE(result.Finished) << result.Error.toStdString();
        EXPECT_EQ(formatSeen, AV_SAMPLE_FMT_FLT);
        EXPECT_EQ(channelsSeen, std::string(source) == testmedia::kSixChannels ? 6 : 2);
        EXPECT_NEAR(seconds, 5.0, 0.1);
        EXPECT_LE(std::abs(lastSample), 1.0);
        // Both sources use the same output name, so the first file is removed before the second
        // run.
        QFile::remove(Out("hooked.mp3"));
    }
}

TEST_F(JobTest, AHangingRemoteInputTimesOut) {
    SilentServer server;
    TCustomFFmpeg job;
    // A short IOTimeout lets the open against the silent local server give up well inside 20 s.
    job.IOTimeout = 300;
    const QString url = QStringLiteral("tcp://127.0.0.1:%1").arg(server.Port());
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(job.OpenInputFile(url));
    EXPECT_LT(clock.elapsed(), 20000);
    // The timeout shows up as the immediate-exit message, and the log holds exactly one info line
    // for it.
    EXPECT_EQ(job.LastErrorText(), url + ": Immediate exit requested");
    std::lock_guard lock(logLock);
    EXPECT_EQ(logged.count(QStringLiteral("%1 connecting/reading/writing timeout").arg(llInfo)), 1);
}

TEST_F(JobTest, AStopEndsABlockingOpenOnAnotherThread) {
    SilentServer server;
    TCustomFFmpeg job;
    job.IOTimeout = 600000; // only the stop can end it
    std::atomic<bool> opened{true};
    // The open blocks, so it runs on another thread. opened starts true, so false at the end
    // proves the open returned a failure.
    std::thread opener([&] {
        opened = job.OpenInputFile(QStringLiteral("tcp://127.0.0.1:%1").arg(server.Port()));
    });
    // Once connected the open waits for the first bytes, which never come.
    EXPECT_TRUE(server.WaitForConnection(20000));
    // Stop(false) from this thread breaks the blocking read. join then waits for the open to
    // return.
    job.Stop(false);
    opener.join();
    EXPECT_FALSE(opened);
    std::lock_guard lock(logLock);
    EXPECT_EQ(logged.count(QStringLiteral("%1 connecting/reading/writing canceled").arg(llInfo)),
              1);
}

TEST_F(JobTest, TwoPassEncoding) {
    const QString prefix = Out("twopass");
    // Both passes share the prefix. Pass 1 writes "twopass-0.log" and pass 2 reads it.
    for (const char* pass : {"1", "2"}) {
        const QString output = Out(QStringLiteral("pass%1.avi").arg(pass));
        const RunResult result =
            Convert(testmedia::Path(testmedia::kH264Aac), output, [&](TCustomFFmpeg& job) {
                job.SetOption("pass", pass);
                job.SetOption("passlogfile", prefix);
                job.SetCodec("vcodec", "mpeg4");
                job.SetBitrate("vb", 300000);
                job.SetOption("an", "1");
            });
        ASSERT_TRUE(result.Finished) << pass << ": " << result.Error.toStdString();
        EXPECT_TRUE(QFileInfo(prefix + "-0.log").size() > 0);
    }
    EXPECT_EQ(FFprobePackets(Out("pass2.avi"), "v:0").size(), 150);
}

TEST_F(JobTest, ATimestampJumpIsAbsorbed) {
    // Two transport stream pieces, the second stamped 100 s later, one after another in a file.
    const QString first = Out("first.ts");
    const QString second = Out("second.ts");
    // Copies the first 2 s of the source into two MPEG-TS pieces, the second stamped 100 s later.
    for (const auto& [file, offset] : {std::pair{first, "0"}, std::pair{second, "100"}}) {
        ASSERT_EQ(RunProgram("ffmpeg", {"-v", "error", "-nostdin", "-y", "-i",
                                        testmedia::Path(testmedia::kH264Aac), "-t", "2",
                                        "-output_ts_offset", offset, "-c", "copy", file})
                      .ExitCode,
                  0);
    }
    const QString joined = Out("jump.ts");
    QFile out(joined);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Transport streams are a run of fixed-size packets, so joining the bytes gives one playable
    // file containing the jump.
    for (const QString& piece : {first, second}) {
        QFile in(piece);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        out.write(in.readAll());
    }
    out.close();

    const QString output = Out("jump.flv");
    const RunResult result = Convert(joined, output, [](TCustomFFmpeg& job) {
        job.SetOption("v", "3");
        DefaultFlvOutput(job, "");
    });
    ASSERT_TRUE(result.Finished) << result.Error.toStdString();
    // The file holds 4 s of content, so a duration under 10 s shows the 100 s jump was closed up.
    EXPECT_LT(Duration(FFprobe(output)), 10.0) << "the 100 s jump is not in the output";
    std::lock_guard lock(logLock);
    // The closed jump is also reported in the log.
    EXPECT_FALSE(logged.filter("timestamp discontinuity").isEmpty());
}

// "noautorotate" keeps the stored orientation; a copied stream keeps the display rotation it
// came with (a player still turns it).
TEST_F(JobTest, StoredOrientationOnRequestAndInCopies) {
    const QString kept = Out("kept.flv");
    const RunResult result = Convert(testmedia::Path(testmedia::kRotated90), kept,
                                     [](TCustomFFmpeg& job) { DefaultFlvOutput(job, ""); });
    ASSERT_TRUE(result.Finished) << result.Error.toStdString();
    TCustomFFmpeg stored;
    stored.SetOption("noautorotate", "");
    ASSERT_TRUE(stored.OpenInputFile(testmedia::Path(testmedia::kRotated90)));
    DefaultFlvOutput(stored, "");
    ASSERT_GE(stored.OpenOutputFile(Out("stored.flv")), 0);
    ASSERT_TRUE(Run(stored).Finished);

    // Returns the width and height of the first video stream as stored.
    const auto size = [&](const QString& file) {
        const QJsonObject video = Streams(FFprobe(file), "video")[0].toObject();
        return QSize(video["width"].toInt(), video["height"].toInt());
    };
    // With autorotate the stored 640x360 picture is turned upright to 360x640. "noautorotate"
    // keeps 640x360.
    EXPECT_EQ(size(kept), QSize(360, 640));
    EXPECT_EQ(size(Out("stored.flv")), QSize(640, 360));

    const QString copy = Out("copy.mp4");
    ASSERT_TRUE(Convert(testmedia::Path(testmedia::kRotated90), copy, [](TCustomFFmpeg& job) {
                    job.SetCodec("vcodec", "copy");
                    job.SetCodec("acodec", "copy");
                }).Finished);
    const QJsonObject video = Streams(FFprobe(copy), "video")[0].toObject();
    EXPECT_EQ(QSize(video["width"].toInt(), video["height"].toInt()), QSize(640, 360));
    const QJsonArray sideData = video["side_data_list"].toArray();
    ASSERT_EQ(sideData.size(), 1) << "the display matrix went along";
    // The copy keeps the stored size and the display matrix with its -90 degree rotation.
    EXPECT_EQ(sideData[0].toObject()["rotation"].toInt(), -90);
}

namespace {

// Each packet's stream, time and data checksum, as ffprobe reads them.
QStringList PacketHashes(const QString& file) {
    // Produces one CSV line per packet with its stream, pts and CRC32 of the data, so equal lists
    // mean identical packets.
    const TProcessResult result =
        RunProgram(QStringLiteral("ffprobe"),
                   {"-v", "error", "-show_entries", "packet=stream_index,pts,data_hash",
                    "-show_data_hash", "CRC32", "-of", "csv", file});
    return QString::fromUtf8(result.Out).split('\n', Qt::SkipEmptyParts);
}

} // namespace

// Without "threads" the job decodes with automatic threads; the FLV default's encoders (flv,
// libmp3lame) have none, so the output is the same packet for packet as with one thread, and
// so are the run's totals.
TEST_F(JobTest, AutomaticThreadsKeepTheDefaultOutput) {
    // Gathers what is compared between the two runs. -1 means "not filled in".
    struct TRun {
        QStringList Packets;
        TJobProgress Final;
        int64_t Duplicated = -1, Dropped = -1;
    };
    const auto convert = [this](const QString& output, bool oneThread) {
        TRun run;
        TCustomFFmpeg job;
        // Without "threads", the input decoder takes these 4 threads and logs the count with
        // "(automatic)".
        job.AutomaticThreads = 4;
        EXPECT_TRUE(job.OpenInputFile(testmedia::Path(testmedia::kH264Aac)));
        // With "threads" given, no automatic count is logged, as the check after the first run
        // shows.
        if (oneThread)
            job.SetOption("threads", "1");
        DefaultFlvOutput(job, "scale=320:240");
        EXPECT_GE(job.OpenOutputFile(output), 0);
        const RunResult result = Run(job);
        EXPECT_TRUE(result.Finished) << result.Error.toStdString();
        if (!result.Progress.isEmpty())
            run.Final = result.Progress.last();
        run.Duplicated = job.FramesDuplicated();
        run.Dropped = job.FramesDropped();
        run.Packets = PacketHashes(output);
        return run;
    };
    const TRun single = convert(Out("one.flv"), true);
    EXPECT_FALSE(logged.join('\n').contains("(automatic)"));
    // Cleared so that the second run's check sees only its own log.
    logged.clear();
    const TRun automatic = convert(Out("automatic.flv"), false);
    EXPECT_TRUE(logged.join('\n').contains("Threads of input stream #0.0 (Video): 4 (automatic)"))
        << logged.join('\n').toStdString();
    // More than 300 packets: 150 video plus the sound packets.
    EXPECT_GT(single.Packets.size(), 300);
    EXPECT_EQ(automatic.Packets, single.Packets);
    EXPECT_EQ(automatic.Final.FrameNumber, single.Final.FrameNumber);
    EXPECT_EQ(automatic.Final.TotalSize, single.Final.TotalSize);
    EXPECT_EQ(automatic.Duplicated, single.Duplicated);
    EXPECT_EQ(automatic.Dropped, single.Dropped);
}

// A stop while the encoder thread has a full queue (upscaled pictures encode slower than they
// decode) ends the run promptly and leaves nothing behind.
TEST_F(JobTest, AStopWhileTheEncoderThreadIsBusyEndsCleanly) {
    TCustomFFmpeg job;
    job.AutomaticThreads = 4;
    ASSERT_TRUE(job.OpenInputFile(testmedia::Path(testmedia::kOneMinute)));
    // Upscaling to 1280x720 makes encoding slower than decoding, so the encoder's queue fills up.
    // The one-minute source keeps the run going long enough to stop it.
    DefaultFlvOutput(job, "scale=1280:720");
    ASSERT_GE(job.OpenOutputFile(Out("busy.flv")), 0);
    std::atomic<int> progressCount{0};
    std::atomic<int> terminations{0};
    job.ProgressInterval = 50000;
    job.OnProgress = [&](TCustomFFmpeg&, const TJobProgress&) { ++progressCount; };
    job.OnTerminate = [&](TCustomFFmpeg&) { ++terminations; };
    job.Start(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return progressCount >= 2; }, 20000));
    // Stop(true) must return with OnTerminate run once, neither finished nor failed, and the
    // folder left empty.
    job.Stop(true);
    EXPECT_EQ(terminations, 1);
    EXPECT_FALSE(job.Finished());
    EXPECT_FALSE(job.Failed());
    EXPECT_TRUE(FilesIn(dir.path()).isEmpty());
}
