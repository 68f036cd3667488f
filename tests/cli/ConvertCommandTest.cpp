/*
 * Runs the converter's convert command as a child process on small test media and checks what it
 * writes through ffprobe and ffmpeg: containers, codecs, sizes, durations, frames, sound tones and
 * subtitle timing. The fixture gives every test its own empty home, output and temporary folders,
 * so each run sees only the shipped profiles and each output lands where Out() finds it. Convert
 * waits for the program and returns its status and output, while Start leaves it running so a test
 * can signal it in the middle of a batch. The tests expect status 0 for success, 1 for refusals
 * and failed conversions and 2 for usage errors, and the refusal tests check that the output
 * folder stays empty.
 */
#include "common/Process.h"
#include "common/TestMedia.h"
#include "common/TestPictures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <QRegularExpression>

#include <csignal>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each test gets three fresh QTemporaryDir members, removed when it ends. Tests that call Convert
// several times share them, so a later call finds earlier outputs in place unless it passes -y or
// the test removes them.
class ConvertCommandTest : public ::testing::Test {
protected:
    // REELCASTER_HOME starts empty: the profiles come with the program.
    TProcessResult Convert(const QStringList& arguments) {
        // The whole system environment is copied so PATH and the like still reach the program;
        // only the home and TMPDIR are replaced, which keeps the program's working files inside
        // temp where tests can look at them.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("REELCASTER_HOME", home.path());
        env.insert("TMPDIR", temp.path());
        // -o and the output folder come before the test's arguments, so each test passes only
        // options and inputs.
        return RunProgram(QStringLiteral(REELCASTER_CLI_PATH),
                          QStringList{"convert", "-o", out.path()} + arguments, env);
    }
    QString Out(const QString& name) const { return out.filePath(name); }
    // The same conversion, started and left running.
    std::unique_ptr<QProcess> Start(const QStringList& arguments) {
        // The returned pointer owns the process. Its environment matches Convert's, so an
        // interrupted Start and a later Convert use the same home, temporary and output folders.
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("REELCASTER_HOME", home.path());
        env.insert("TMPDIR", temp.path());
        process->setProcessEnvironment(env);
        process->start(QStringLiteral(REELCASTER_CLI_PATH),
                       QStringList{"convert", "-o", out.path()} + arguments);
        // Only the start is awaited; the caller reads the output and ends the process.
        EXPECT_TRUE(process->waitForStarted());
        return process;
    }
    // Everything in the output folder, hidden files too.
    QStringList OutputFiles() const {
        // Hidden and system entries are listed as well, so a dot-named partial output or a FIFO
        // counts; sorting by name gives a fixed order for exact list comparisons.
        return QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    void Write(const QString& path, const QByteArray& content) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    static QByteArray Read(const QString& path) {
        QFile file(path);
        // A missing or unreadable file reads as empty, which never equals the text the tests
        // write.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Sorting makes the list independent of stream order: an MP4 with H.264 and AAC gives {"aac",
    // "h264"} whatever order the streams are stored in.
    static QStringList Codecs(const QJsonDocument& probe) {
        QStringList codecs;
        for (const QJsonValue& stream : probe["streams"].toArray())
            codecs << stream["codec_name"].toString();
        codecs.sort();
        return codecs;
    }
    static double Duration(const QString& file) {
        return FFprobe(file)["format"]["duration"].toString().toDouble();
    }

    // The three folders start empty: home holds the user's data, out receives outputs and temp
    // serves as TMPDIR.
    QTemporaryDir home;
    QTemporaryDir out;
    QTemporaryDir temp;
};

} // namespace

// With no options the program uses the settings of a new item: FLV1 video with stereo MP3 at 44100
// Hz, and both five-second inputs keep their length within 0.1 s.
TEST_F(ConvertCommandTest, NewItemSettingsGiveFlv) {
    const TProcessResult result =
        Convert({testmedia::Path(testmedia::kH264Aac), testmedia::Path(testmedia::kMpeg4Mp3Avi)});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    for (const char* name : {"h264_aac.flv", "mpeg4_mp3.flv"}) {
        const QJsonDocument probe = FFprobe(Out(name));
        EXPECT_EQ(Codecs(probe), (QStringList{"flv1", "mp3"})) << name;
        for (const QJsonValue& stream : probe["streams"].toArray()) {
            if (stream["codec_type"].toString() == "audio") {
                EXPECT_EQ(stream["sample_rate"].toString(), "44100");
                EXPECT_EQ(stream["channels"].toInt(), 2);
            }
        }
        EXPECT_NEAR(Duration(Out(name)), 5.0, 0.1) << name;
        // The summary puts two spaces after each output path, and that exact text is searched for.
        EXPECT_TRUE(result.Out.contains(Out(name).toUtf8() + "  ")) << "the summary names it";
    }
    // The last progress line tells the whole batch done, at the rate it ran.
    const QList<QByteArray> lines = result.Out.split('\n');
    // The search runs from the end, so it finds the last progress line, the one carrying " fps ".
    const auto last = std::find_if(lines.rbegin(), lines.rend(),
                                   [](const QByteArray& line) { return line.contains(" fps "); });
    ASSERT_NE(last, lines.rend());
    EXPECT_TRUE(last->contains("file 100%  batch 100%")) << last->toStdString();
    // A rate of zero, right-aligned, prints as "    0 fps"; its absence means the last line
    // reports a measured rate.
    EXPECT_FALSE(last->contains("    0 fps")) << last->toStdString();
}

// Profiles by number and by name, as `reelcaster-cli profiles` lists them.
TEST_F(ConvertCommandTest, ProfilesByNumberAndName) {
    // The home must be empty before the list is made, so the numbers and names checked are those
    // of the shipped profile file.
    ASSERT_TRUE(QDir(home.path()).isEmpty());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("REELCASTER_HOME", home.path());
    const TProcessResult list = RunProgram(QStringLiteral(REELCASTER_CLI_PATH), {"profiles"}, env);
    ASSERT_EQ(list.ExitCode, 0) << list.Err.toStdString();
    const QString text = QString::fromUtf8(list.Out);
    EXPECT_TRUE(text.contains(" 2  MP4 H.264 — plays everywhere\n")) << list.Out.toStdString();
    EXPECT_TRUE(text.contains("    MP4: H.264 Video, original, Quality 23; AAC Audio, Stereo, "
                              "48000 Hz, 128 Kbps\n"));
    EXPECT_TRUE(text.contains("12  FLV H.264 high quality\n"));

    // Profile 2 is picked by number, and profile 12 by a name in other letter case, so the name
    // match ignores case.
    TProcessResult result = Convert({"-p", "2", testmedia::Path(testmedia::kH264Aac)});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    EXPECT_EQ(Codecs(FFprobe(Out("h264_aac.mp4"))), (QStringList{"aac", "h264"}));
    result = Convert({"-p", "flv h.264 HIGH quality", testmedia::Path(testmedia::kH264Aac)});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    EXPECT_EQ(Codecs(FFprobe(Out("h264_aac.flv"))), (QStringList{"aac", "h264"}));
}

// The settings one by one, over a profile or a new item's, into what they name (ffprobe).
TEST_F(ConvertCommandTest, SettingsGivenOneByOne) {
    const QString source = testmedia::Path(testmedia::kH264Aac);
    // Format holds ffprobe's format_name, which names a family such as "mov,mp4,m4a,3gp,3g2,mj2"
    // rather than the extension chosen.
    const struct {
        QStringList Arguments;
        const char* Output;
        QString Format;
        QStringList Codecs;
    } cases[] = {
        {{"--format", "mkv", "--video-codec", "copy", "--audio-codec", "copy"},
         "h264_aac.mkv",
         "matroska,webm",
         {"aac", "h264"}},
        {{"--format", "webm", "--video-codec", "libvpx-vp9", "--audio-codec", "libopus",
          "--quality", "32"},
         "h264_aac.webm",
         "matroska,webm",
         {"opus", "vp9"}},
        {{"-p", "2", "--video-codec", "libx265", "--no-audio"},
         "h264_aac.mp4",
         "mov,mp4,m4a,3gp,3g2,mj2",
         {"hevc"}},
        {{"--format", "mp3", "--audio-bitrate", "64", "--channels", "1"},
         "h264_aac.mp3",
         "mp3",
         {"mp3"}},
        {{"--format", "opus", "--audio-codec", "libopus"}, "h264_aac.opus", "ogg", {"opus"}},
        {{"--format", "mov", "--video-codec", "libx265", "--audio-codec", "aac", "--frame-rate",
          "15", "--sample-rate", "22050"},
         "h264_aac.mov",
         "mov,mp4,m4a,3gp,3g2,mj2",
         {"aac", "hevc"}},
        {{"--format", "mp4", "--video-codec", "libsvtav1", "--audio-codec", "libopus"},
         "h264_aac.mp4",
         "mov,mp4,m4a,3gp,3g2,mj2",
         {"av1", "opus"}},
    };
    // -y is added because two cases write h264_aac.mp4. The ASSERT stops the loop at the first
    // case that fails, so the probes below run on outputs from a complete set.
    for (const auto& c : cases) {
        const TProcessResult result = Convert(c.Arguments + QStringList{"-y", source});
        ASSERT_EQ(result.ExitCode, 0)
            << c.Arguments.join(' ').toStdString() << ": " << result.Err.toStdString();
        const QJsonDocument probe = FFprobe(Out(c.Output));
        EXPECT_EQ(probe["format"]["format_name"].toString(), c.Format) << c.Output;
        EXPECT_EQ(Codecs(probe), c.Codecs) << c.Output;
        EXPECT_NEAR(Duration(Out(c.Output)), 5.0, 0.2) << c.Output;
    }
    // The .mov and .mp3 outputs are probed after the loop; no later case writes those names, so
    // they still come from their own cases.
    const QJsonDocument mov = FFprobe(Out("h264_aac.mov"));
    for (const QJsonValue& stream : mov["streams"].toArray()) {
        if (stream["codec_type"].toString() == "video")
            EXPECT_EQ(stream["r_frame_rate"].toString(), "15/1");
        else
            EXPECT_EQ(stream["sample_rate"].toString(), "22050");
    }
    const QJsonDocument mp3 = FFprobe(Out("h264_aac.mp3"));
    EXPECT_EQ(mp3["streams"][0]["channels"].toInt(), 1);
    // --audio-bitrate is given in kbps, so 64 appears as 64000 bits per second.
    EXPECT_EQ(mp3["streams"][0]["bit_rate"].toString(), "64000");
    // The copy is the source's own stream: the same packets.
    EXPECT_EQ(FFprobePackets(Out("h264_aac.mkv"), "v:0").size(),
              FFprobePackets(source, "v:0").size());
}

// What cannot be is refused before anything is converted, with the window's words; values
// that are none are usage errors.
TEST_F(ConvertCommandTest, RefusalsAndBadValues) {
    // Status 1 marks a combination refused for an input, and its message starts with that input's
    // name; status 2 marks a value the argument parser rejects.
    const QString source = testmedia::Path(testmedia::kH264Aac);
    const struct {
        QStringList Arguments;
        int ExitCode;
        const char* Message;
    } cases[] = {
        {{"--format", "webm"}, 1, "h264_aac.mp4: The WEBM format cannot hold FLV Video."},
        {{"--format", "flv", "--video-codec", "libx265"},
         1,
         "h264_aac.mp4: The FLV format cannot hold H.265 Video."},
        {{"--format", "mov", "--video-codec", "libsvtav1"},
         1,
         "h264_aac.mp4: The MOV format cannot hold AV1 Video."},
        {{"--format", "mkv", "--video-codec", "copy", "--size", "160x120"},
         1,
         "h264_aac.mp4: Copy Video keeps the picture as it is: it cannot change its size."},
        {{"--format", "mkv", "--audio-codec", "copy", "--volume", "100"},
         1,
         "h264_aac.mp4: Copy Audio keeps the sound as it is: it cannot change its volume."},
        {{"--format", "webm", "--video-codec", "libvpx-vp9", "--audio-codec", "libopus",
          "--sample-rate", "44100"},
         1,
         "h264_aac.mp4: Opus Audio needs a sample rate of 48000 Hz."},
        {{"--no-video", "--no-audio"},
         1,
         "h264_aac.mp4: There is nothing to convert: the video and the sound are both off."},
        {{"--video-codec", "h264"},
         2,
         "--video-codec takes flv, mpeg4, libx264, libx265, libvpx-vp9, libsvtav1 or copy"},
        {{"--format", "ogg"},
         2,
         "--format takes flv, mp4, mkv, webm, mov, avi, m4a, mp3, opus or flac"},
        {{"--quality", "80"}, 2, "--quality takes a number from 0 to 51"},
        {{"--quality", "20", "--video-bitrate", "900"},
         2,
         "--quality and --video-bitrate exclude each other"},
        {{"--channels", "6"}, 2, "--channels takes a number from 1 to 2"},
        {{"--frame-rate", "fast"}, 2, "--frame-rate takes frames per second, or original"},
        {{"-p", "99"}, 2, "there is no profile 99 in "},
        {{"--watermark-text", "@10,10"}, 2, "--watermark-text takes TEXT@X,Y"},
    };
    // Each message is looked for as a substring of stderr, so more may be printed around it. No
    // case writes, so the output folder must be empty after every one.
    for (const auto& c : cases) {
        const TProcessResult result = Convert(c.Arguments + QStringList{source});
        EXPECT_EQ(result.ExitCode, c.ExitCode) << c.Arguments.join(' ').toStdString();
        EXPECT_TRUE(QString::fromUtf8(result.Err).contains(QString::fromUtf8(c.Message)))
            << c.Arguments.join(' ').toStdString() << ": " << result.Err.toStdString();
        EXPECT_TRUE(OutputFiles().isEmpty()) << "nothing written";
    }
}

// A line of text drawn into the picture where it was asked for, and nowhere else.
TEST_F(ConvertCommandTest, ATextWatermark) {
    const QString source = testmedia::Path(testmedia::kH264Aac);
    ASSERT_EQ(
        Convert({"--format", "mkv", "--video-codec", "libx264", "--audio-codec", "aac", source})
            .ExitCode,
        0);
    // The plain output is renamed so that the marked conversion can take the default name without
    // -y.
    ASSERT_TRUE(QFile::rename(Out("h264_aac.mkv"), Out("plain.mkv")));
    const TProcessResult result =
        Convert({"--format", "mkv", "--video-codec", "libx264", "--audio-codec", "aac",
                 "--watermark-text", "WWWWWWWW@100,150", source});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    const QImage plain = FFmpegFrameAt(Out("plain.mkv"), 2.0);
    const QImage marked = FFmpegFrameAt(Out("h264_aac.mkv"), 2.0);
    ASSERT_FALSE(plain.isNull() || marked.isNull());
    // Mean absolute grey difference per pixel over an inclusive rectangle of both frames.
    const auto difference = [&](const QRect& area) {
        double sum = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                sum += std::abs(qGray(plain.pixel(x, y)) - qGray(marked.pixel(x, y)));
        return sum / (area.width() * area.height());
    };
    // The text starts at 100,150 as given after the @. A 60 × 12 box there must differ by more
    // than 10 grey levels on average, while the 60 × 100 box at the top left, away from the text,
    // must differ by less than 3, room left for two separate encodings.
    EXPECT_GT(difference(QRect(100, 150, 60, 12)), 10.0) << "the text is there";
    EXPECT_LT(difference(QRect(0, 0, 60, 100)), 3.0) << "and nothing elsewhere";
}

// A user's own profile file in the data folder wins over the shipped one.
TEST_F(ConvertCommandTest, TheUsersOwnProfilesWin) {
    QFile shipped(QStringLiteral(REELCASTER_FORMAT_FILE));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(shipped.readAll());
    // Profile 4 (VP9 and Opus) in Matroska instead of WebM.
    const qsizetype row = text.indexOf("<Row id=\"4\">");
    const qsizetype format = text.indexOf("<Format>4</Format>", row);
    ASSERT_TRUE(row > 0 && format > row);
    // 18 is the length of "<Format>4</Format>", so the tag is replaced in place by one of equal
    // length.
    text.replace(format, 18, "<Format>3</Format>");
    // The edited copy is written as Format.dat in the empty home; the run must then make an .mkv
    // where the shipped profile makes a WebM.
    QFile own(home.filePath("Format.dat"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write(text.toUtf8());
    own.close();

    const TProcessResult result = Convert({"-p", "4", testmedia::Path(testmedia::kH264Aac)});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    EXPECT_EQ(Codecs(FFprobe(Out("h264_aac.mkv"))), (QStringList{"opus", "vp9"}));
    EXPECT_EQ(FFprobe(Out("h264_aac.mkv"))["format"]["format_name"].toString(), "matroska,webm");
}

// Two five-second inputs merged give one Merge.flv of about 10 s, and neither input gets an output
// of its own.
TEST_F(ConvertCommandTest, MergeJoinsTheFiles) {
    const TProcessResult result = Convert({"--merge", testmedia::Path(testmedia::kH264Aac),
                                           testmedia::Path(testmedia::kMpeg4Mp3Avi)});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    const QStringList files = QDir(out.path()).entryList(QDir::Files);
    EXPECT_EQ(files, QStringList{"Merge.flv"}) << "only the merge item converts";
    EXPECT_NEAR(Duration(Out("Merge.flv")), 10.0, 0.2);
}

TEST_F(ConvertCommandTest, ClipSizeCropAndWatermark) {
    QImage logo(20, 16, QImage::Format_RGB32);
    logo.fill(Qt::red);
    const QString picture = out.filePath("logo.png");
    ASSERT_TRUE(logo.save(picture));
    // --clip 00:00:01+2 is a start and a length, so the output lasts 2 s. The crop gives corners,
    // left, top, right and bottom, so 0,0,160,120 keeps the top left 160 × 120, and the logo goes
    // at 30,40.
    const TProcessResult result = Convert({"--clip", "00:00:01+2", "--size", "160x120", "--crop",
                                           "0,0,160,120", "--watermark-image", picture + "@30,40",
                                           "-p", "2", testmedia::Path(testmedia::kH264Aac)});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    // A clip's output takes a _1 suffix, and no output is made for the whole file beside it.
    const QString clip = Out("h264_aac_1.mp4");
    ASSERT_TRUE(QFileInfo::exists(clip)) << QDir(out.path()).entryList().join(' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(Out("h264_aac.mp4"))) << "the whole file is not converted";
    EXPECT_NEAR(Duration(clip), 2.0, 0.1);
    const QJsonDocument probe = FFprobe(clip);
    for (const QJsonValue& stream : probe["streams"].toArray()) {
        if (stream["codec_type"].toString() == "video") {
            EXPECT_EQ(stream["width"].toInt(), 160);
            EXPECT_EQ(stream["height"].toInt(), 120);
        }
    }
    const QImage frame = FFmpegFrameAt(clip, 1.0);
    ASSERT_FALSE(frame.isNull());
    // Pixel 40,48 lies inside the 20 × 16 logo placed at 30,40, which covers x 30 to 49 and y 40
    // to 55, so it must be strongly red.
    EXPECT_GT(frame.pixelColor(40, 48).red(), 180) << "the picture is at its place";
    EXPECT_LT(frame.pixelColor(40, 48).green(), 90);
}

TEST_F(ConvertCommandTest, ARunKeepsTheWindowsScaledPicturesAndLeavesNothingBehind) {
    // What the window keeps in the user's working folder while it is open.
    const QString userTemp = temp.filePath(QStringLiteral("reelcaster-%1").arg(::getuid()));
    const QString windowFolder =
        userTemp + "/{B7AE1E92-DF16-425A-A984-453ECE6A6338}/5EE42FCD6CBC44CB27DE";
    ASSERT_TRUE(QDir().mkpath(windowFolder));
    QFile::setPermissions(userTemp,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QImage logo(20, 16, QImage::Format_RGB32);
    logo.fill(Qt::red);
    ASSERT_TRUE(logo.save(windowFolder + "/~TmpA1.png"));
    const QString picture = out.filePath("logo.png");
    ASSERT_TRUE(logo.save(picture));

    // The video-only input is scaled and watermarked. Afterwards the window's picture must still
    // exist and the per-user folder must hold only the window's folder, so the run removed the
    // working folder of its own.
    const TProcessResult result =
        Convert({"--size", "160x120", "--watermark-image", picture + "@30,40",
                 testmedia::Path(testmedia::kVideoOnly)});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(windowFolder + "/~TmpA1.png"));
    EXPECT_EQ(QDir(userTemp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"{B7AE1E92-DF16-425A-A984-453ECE6A6338}"})
        << "the run's own working folder is gone";
}

// The empty input fails to load while the audio-only one still converts; status 1 reports the
// partial failure. The message is matched word for word, spacing included.
TEST_F(ConvertCommandTest, BadInputsAreReportedAndTheOthersConverted) {
    const TProcessResult result =
        Convert({testmedia::Path(testmedia::kEmpty), testmedia::Path(testmedia::kAudioOnly)});
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_TRUE(result.Err.contains("1 files have been loaded successfully,1 files failed.\n"
                                    "unloaded files:\n" +
                                    testmedia::Path(testmedia::kEmpty).toUtf8()))
        << result.Err.toStdString();
    // Audio alone into the default FLV leaves a single MP3 stream.
    EXPECT_EQ(Codecs(FFprobe(Out("audio_only.flv"))), QStringList{"mp3"});
}

TEST_F(ConvertCommandTest, ExistingOutputsAreSkippedUnlessReplaced) {
    ASSERT_EQ(Convert({testmedia::Path(testmedia::kAudioOnly)}).ExitCode, 0);
    // The modification time shows that the second run, without -y, left the file alone.
    const QDateTime first = QFileInfo(Out("audio_only.flv")).lastModified();
    TProcessResult again = Convert({testmedia::Path(testmedia::kAudioOnly)});
    EXPECT_EQ(again.ExitCode, 0);
    EXPECT_TRUE(again.Err.contains("skipped: " + Out("audio_only.flv").toUtf8() + " exists"));
    EXPECT_EQ(QFileInfo(Out("audio_only.flv")).lastModified(), first);
    // -y replaces the file without a skip message, and -q keeps standard output empty.
    again = Convert({"-y", "-q", testmedia::Path(testmedia::kAudioOnly)});
    EXPECT_EQ(again.ExitCode, 0);
    EXPECT_TRUE(again.Out.isEmpty()) << "quiet";
    EXPECT_FALSE(again.Err.contains("skipped"));
}

// Transcoder options for every output; a "vf" chain runs on what the item's own crop and
// watermark made: a grey picture with the red logo grey too, the crop kept.
TEST_F(ConvertCommandTest, OutputOptionsReachEveryOutput) {
    QImage logo(20, 16, QImage::Format_RGB32);
    logo.fill(Qt::red);
    const QString picture = out.filePath("logo.png");
    ASSERT_TRUE(logo.save(picture));
    // --output-option passes key=value pairs to the transcoder for every output. The vf chain here
    // must leave the picture grey after the item's own crop and watermark, and vb sets the video
    // bitrate.
    const TProcessResult result =
        Convert({"--output-option", "vf=nativehue=0:-100", "--output-option", "vb=200000", "--crop",
                 "0,0,160,120", "--watermark-image", picture + "@30,40",
                 testmedia::Path(testmedia::kH264Aac), testmedia::Path(testmedia::kMpeg4Mp3Avi)});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    for (const char* name : {"h264_aac.flv", "mpeg4_mp3.flv"}) {
        SCOPED_TRACE(name);
        const QImage frame = FFmpegFrameAt(Out(name), 1.0);
        ASSERT_FALSE(frame.isNull());
        int colourful = 0;
        // Every fourth pixel in each direction is sampled. A pixel counts as colourful when its
        // largest and smallest channels differ by more than 12, which tolerates slight tint from
        // encoding.
        for (int y = 0; y < frame.height(); y += 4) {
            for (int x = 0; x < frame.width(); x += 4) {
                const QColor c = frame.pixelColor(x, y);
                colourful += std::max({c.red(), c.green(), c.blue()}) -
                                 std::min({c.red(), c.green(), c.blue()}) >
                             12;
            }
        }
        EXPECT_EQ(colourful, 0) << "the picture is grey";
        // The logo (red, now a mid grey) at its place on the upscaled quarter.
        const QColor mark = frame.pixelColor(40, 48);
        // Pixel 40,48 falls inside the logo at 30,40. Full red without saturation becomes a grey
        // near 76, red's share of brightness under the usual video weights (0.299 × 255), with 20
        // allowed either way.
        EXPECT_NEAR(mark.red(), 76, 20);
    }
    // ffmpeg applies the same steps to the source: the top-left 160 × 120, scaled to 320 × 240,
    // then saturation removed. Thumbnails of that and of the output must differ by less than 10.
    const QImage expected = FFmpegFrameAt(testmedia::Path(testmedia::kH264Aac), 1.0,
                                          "crop=160:120:0:0,scale=320:240,hue=s=0");
    EXPECT_LT(ThumbnailDifference(FFmpegFrameAt(Out("h264_aac.flv"), 1.0), expected), 10);
}

TEST_F(ConvertCommandTest, UsageErrorsAndHelp) {
    // Each list is malformed on its own: no arguments, --clip 5 without +length, a zero length, a
    // crop whose corners are reversed, -p 0, -j 0, a watermark without @X,Y, an output option
    // lacking its value or its key, an unknown option, and empty values.
    const QStringList bad[] = {{},
                               {"--size", "big", "x.mp4"},
                               {"--clip", "5", "x.mp4"},
                               {"--clip", "1+0", "x.mp4"},
                               // Its end is beyond 64-bit µs (found by fuzzing).
                               {"--clip", "2562047788:00:54+1", "x.mp4"},
                               {"--crop", "10,10,5,5", "x.mp4"},
                               {"-p", "0", "x.mp4"},
                               {"-j", "0", "x.mp4"},
                               {"--watermark-image", "logo.png", "x.mp4"},
                               {"--output-option", "vf", "x.mp4"},
                               {"--output-option", "=1", "x.mp4"},
                               {"--bogus", "x.mp4"},
                               {"--subtitles", "", "x.mp4"},
                               {"--audio-track", "", "x.mp4"}};
    // Every case must give status 2; x.mp4 is not created, so that status comes from the arguments
    // alone.
    for (const QStringList& arguments : bad)
        EXPECT_EQ(Convert(arguments).ExitCode, 2) << arguments.join(' ').toStdString();
    const TProcessResult help = Convert({"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    // The help must mention every option and include an example.
    for (const char* option :
         {"--output-dir",     "--profile",         "--size",          "--clip",
          "--crop",           "--watermark-image", "--merge",         "--parallel",
          "--overwrite",      "--quiet",           "--output-option", "Example",
          "--video-codec",    "--audio-codec",     "--format",        "--quality",
          "--video-bitrate",  "--frame-rate",      "--audio-bitrate", "--channels",
          "--sample-rate",    "--volume",          "--no-video",      "--no-audio",
          "--watermark-text", "--audio-track",     "--all-audio",     "--subtitles"})
        EXPECT_TRUE(help.Out.contains(option)) << option;
}

TEST_F(ConvertCommandTest, SeveralAtOnce) {
    // -j 2 runs two conversions at a time; all three inputs have distinct names, so three outputs
    // must appear.
    const TProcessResult result =
        Convert({"-j", "2", testmedia::Path(testmedia::kH264Aac),
                 testmedia::Path(testmedia::kMpeg4Mp3Avi), testmedia::Path(testmedia::kVideoOnly)});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), 3);
}

// Ctrl+C, a logout's SIGTERM or a SIGKILL in the middle of a batch: the file being converted
// never appears under its name, earlier files of the batch's other names stay as they were,
// and the next run without -y converts it (it finds no finished-looking file to skip).
TEST_F(ConvertCommandTest, AnInterruptedBatchLeavesNothingHalfWritten) {
    // SIGINT and SIGTERM are expected to be caught and give status 130. SIGKILL cannot be caught,
    // so its status is not checked, which -1 marks.
    const struct {
        const char* Name;
        int Signal;
        int ExitCode;
    } cases[] = {{"SIGINT", SIGINT, 130}, {"SIGTERM", SIGTERM, 130}, {"SIGKILL", SIGKILL, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from an empty output folder, since the previous case leaves three
        // outputs.
        for (const QString& name : OutputFiles())
            QFile::remove(Out(name));
        // Outputs for the other two inputs are written with known text. With -y the run would
        // replace them on reaching them, so unchanged text shows the run stopped during the first
        // file.
        Write(Out("h264_aac.flv"), "an earlier conversion");
        Write(Out("mpeg4_mp3.flv"), "an earlier conversion");
        auto run =
            Start({"-y", testmedia::Path(testmedia::kOneMinute),
                   testmedia::Path(testmedia::kH264Aac), testmedia::Path(testmedia::kMpeg4Mp3Avi)});
        // The first report of file 1 comes while it is being converted.
        ASSERT_TRUE(QTest::qWaitFor([&] { return run->canReadLine(); }, 60000));
        // The first line names file 1 of 3, so the one-minute conversion is under way when the
        // signal is sent.
        ASSERT_TRUE(run->readLine().startsWith("[ 1 / 3 ] one_minute.flv"));
        ::kill(static_cast<pid_t>(run->processId()), c.Signal);
        ASSERT_TRUE(run->waitForFinished(30000));
        if (c.ExitCode >= 0) {
            EXPECT_EQ(run->exitCode(), c.ExitCode) << run->readAllStandardError().toStdString();
        }

        // Whatever the signal, the interrupted file must not exist under its final name.
        EXPECT_FALSE(QFileInfo::exists(Out("one_minute.flv")));
        EXPECT_EQ(Read(Out("h264_aac.flv")), "an earlier conversion");
        EXPECT_EQ(Read(Out("mpeg4_mp3.flv")), "an earlier conversion");
        // Only a killed run leaves its hidden temporary; nothing looks finished.
        const QStringList left = OutputFiles().filter(QRegularExpression("^\\.one_minute"));
        EXPECT_EQ(left.size(), c.Signal == SIGKILL ? 1 : 0) << left.join(' ').toStdString();

        // The rerun without -y must convert rather than skip, and must remove the leftover hidden
        // file, leaving exactly the three visible outputs.
        const TProcessResult rerun = Convert({"-q", testmedia::Path(testmedia::kOneMinute)});
        EXPECT_EQ(rerun.ExitCode, 0) << rerun.Err.toStdString();
        EXPECT_FALSE(rerun.Err.contains("skipped"));
        EXPECT_NEAR(Duration(Out("one_minute.flv")), 60.0, 0.2);
        EXPECT_EQ(OutputFiles(), QStringList({"h264_aac.flv", "mpeg4_mp3.flv", "one_minute.flv"}))
            << "the rerun removed what the killed run left";
    }
}

// What the command says and its status, for what cannot be converted as asked.
TEST_F(ConvertCommandTest, FailuresAreTold) {
    QStringList many;
    // 21 copies of one input, one more than the merge limit the expected message names.
    for (int i = 0; i <= 20; ++i)
        many << testmedia::Path(testmedia::kAudioOnly);
    // A FIFO sits at the name the video-only conversion writes. Opening a FIFO for writing blocks
    // until a reader appears, so the run must refuse it as not a regular file instead of waiting.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Out("video_only.flv")).constData(), 0600), 0);
    const struct {
        const char* Case;
        QStringList Arguments;
        int ExitCode;
        const char* Says;
    } cases[] = {
        {"noise",
         {testmedia::Path(testmedia::kRandomBytes)},
         1,
         "random_bytes.mp4: Invalid data found when processing input"},
        {"a clip after the end",
         {"--clip", "00:00:10+2", testmedia::Path(testmedia::kH264Aac)},
         1,
         "nothing to convert: the clip starts after the end of the file"},
        {"a merge of 21", QStringList{"--merge"} + many, 1,
         "Merge failed: max input files 20 reached"},
        {"a FIFO as output",
         {"-y", testmedia::Path(testmedia::kVideoOnly)},
         1,
         "video_only.flv: Not a regular file"},
        {"an input that ends early",
         {testmedia::Path(testmedia::kCutOff)},
         0,
         "cut_off.flv: input ended at 00:00:02 of 00:00:05"},
    };
    // Each failure ends with status 1; the cut-off input still ends with 0, but a warning says
    // where the input stopped.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        const TProcessResult result = Convert(c.Arguments);
        EXPECT_FALSE(result.Crashed) << "and at once, for the FIFO";
        EXPECT_EQ(result.ExitCode, c.ExitCode) << result.Err.toStdString();
        EXPECT_TRUE(result.Err.contains(c.Says)) << result.Err.toStdString();
    }
    // The merge of 21 files fails as a whole and writes no Merge.flv, while the cut-off output
    // lasts about the 2 s the input held.
    EXPECT_FALSE(QFileInfo::exists(Out("Merge.flv"))) << "no merge with parts missing";
    EXPECT_NEAR(Duration(Out("cut_off.flv")), 2.0, 0.5);
}

// A file converted where it lies, with -y, is never its own output.
TEST_F(ConvertCommandTest, AFileIsNeverConvertedOntoItself) {
    // The source is copied into the output folder, where its default output name is the source
    // itself; the program must choose clip_1.flv and leave the source's bytes unchanged.
    const QString source = Out("clip.flv");
    ASSERT_TRUE(QFile::copy(testmedia::Path(testmedia::kH264Aac), source));
    const QByteArray before = Read(source);
    const TProcessResult result = Convert({"-y", source});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    EXPECT_EQ(Read(source), before);
    EXPECT_NEAR(Duration(Out("clip_1.flv")), 5.0, 0.1);
}

// A reader that stops early does not stop the conversion.
TEST_F(ConvertCommandTest, AClosedPipeEndsOnlyTheDisplay) {
    // head exits after one byte and closes the pipe. pipefail makes the pipeline fail if the
    // program fails, so status 0 shows the program ran on despite writing into a closed pipe, and
    // the one-minute output must be complete.
    const QString command =
        QStringLiteral(
            "set -o pipefail; REELCASTER_HOME='%1' TMPDIR='%2' '%3' convert -o '%4' '%5' "
            "| head -c 1 > /dev/null")
            .arg(home.path(), temp.path(), QStringLiteral(REELCASTER_CLI_PATH), out.path(),
                 testmedia::Path(testmedia::kOneMinute));
    const TProcessResult result = RunProgram("bash", {"-c", command});
    EXPECT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    EXPECT_NEAR(Duration(Out("one_minute.flv")), 60.0, 0.2);
}

namespace {

// A 16 × 16 greyscale picture at 1 s: what a person would recognise of a frame, whatever its
// size. `autorotate` false shows a source as it is stored.
QImage Thumbnail(const QString& file, const QString& filters = {}, bool autorotate = true) {
    // The seek to 1 s comes before -i, so ffmpeg seeks in the input. Any given filters run first,
    // then the frame is scaled to 16 × 16 grey, so frames of any size compare. ffmpeg applies
    // rotation by default; -noautorotate turns that off.
    QTemporaryDir dir;
    QStringList arguments{"-v", "error", "-nostdin"};
    if (!autorotate)
        arguments << "-noautorotate";
    arguments << "-ss"
              << "1"
              << "-i" << file << "-frames:v"
              << "1"
              << "-vf"
              << (filters.isEmpty() ? QString() : filters + ",") + "scale=16:16,format=gray"
              << dir.filePath("thumb.png");
    // The status is not checked: a failed run leaves no file, and the null image makes Difference
    // return 255.
    RunProgram("ffmpeg", arguments);
    return QImage(dir.filePath("thumb.png")).convertToFormat(QImage::Format_Grayscale8);
}

// The first video stream's fields; an empty object when there is none.
QJsonObject VideoStream(const QString& file) {
    for (const QJsonValue& stream : FFprobe(file)["streams"].toArray()) {
        if (stream["codec_type"].toString() == "video")
            return stream.toObject();
    }
    return {};
}

// The mean difference of two thumbnails, 0 … 255; 255 when either is missing.
double Difference(const QImage& a, const QImage& b) {
    // A size mismatch also gives 255, so pixels are never compared across different sizes.
    if (a.isNull() || b.isNull() || a.size() != b.size())
        return 255.0;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(int(a.pixelColor(x, y).value()) - int(b.pixelColor(x, y).value()));
    return sum / (a.width() * a.height());
}

} // namespace

// Phone videos come out upright and DVD pictures with their own shape: the size and the
// picture are those a player shows of the source, not its stored ones.
TEST_F(ConvertCommandTest, PicturesComeOutAsTheyAreSeen) {
    const struct {
        const char* File;
        int Width, Height;
        // The anamorphic case has Stored false: its stored picture differs only in shape, which
        // squeezing to 16 × 16 removes.
        bool Stored; // the stored picture differs from the shown one
    } cases[] = {
        {testmedia::kRotated90, 360, 640, true},
        {testmedia::kRotated180, 640, 360, true},
        {testmedia::kRotated270, 360, 640, true},
        {testmedia::kAnamorphic, 1024, 576, false},
    };
    QStringList files;
    for (const auto& c : cases)
        files << testmedia::Path(c.File);
    // All four inputs are converted in one run.
    const TProcessResult result = Convert(files);
    ASSERT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        const QString output = Out(QFileInfo(c.File).completeBaseName() + ".flv");
        const QJsonObject video = VideoStream(output);
        EXPECT_EQ(video["width"].toInt(), c.Width);
        EXPECT_EQ(video["height"].toInt(), c.Height);
        // ffprobe lists a display matrix under side_data_list; none means the picture is turned in
        // its pixels, and square pixels (empty or 1:1) mean the shown shape is the stored one.
        EXPECT_FALSE(video.contains("side_data_list")) << "no rotation left to apply";
        const QString sar = video["sample_aspect_ratio"].toString();
        EXPECT_TRUE(sar.isEmpty() || sar == "1:1") << sar.toStdString();

        const QImage ours = Thumbnail(output);
        const QImage shown = Thumbnail(testmedia::Path(c.File));
        // Below 12 the output matches the source as shown; for rotations it must differ by more
        // than 25 from the stored picture.
        EXPECT_LT(Difference(ours, shown), 12.0) << "the picture a player shows";
        if (c.Stored) {
            EXPECT_GT(Difference(ours, Thumbnail(testmedia::Path(c.File), {}, false)), 25.0)
                << "not the stored one";
        }
    }
}

// A crop rectangle is in the upright picture: this one fits only a portrait frame.
TEST_F(ConvertCommandTest, ACropOnATurnedVideoCropsTheUprightPicture) {
    // The corners 0,400 and 360,640 give 360 wide by 240 tall from row 400, which fits only the
    // upright 360 × 640 frame; --size 360x240 keeps that size.
    const TProcessResult result = Convert(
        {"--crop", "0,400,360,640", "--size", "360x240", testmedia::Path(testmedia::kRotated90)});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    const QString output = Out("rotated_90.flv");
    const QJsonObject video = VideoStream(output);
    EXPECT_EQ(video["width"].toInt(), 360);
    EXPECT_EQ(video["height"].toInt(), 240);
    // The reference is the source turned upright by ffmpeg and cropped to the same rectangle.
    EXPECT_LT(Difference(Thumbnail(output),
                         Thumbnail(testmedia::Path(testmedia::kRotated90), "crop=360:240:0:400")),
              12.0);
}

// An odd size is evened out, as FLV and most encoders need.
TEST_F(ConvertCommandTest, AnOddSizeComesOutEven) {
    const QString odd = temp.filePath("odd.mkv");
    // FFV1 with 4:4:4 chroma stores the odd 321 × 241 size unchanged, which subsampled formats
    // cannot.
    ASSERT_EQ(RunProgram("ffmpeg", {"-v", "error", "-f", "lavfi", "-i",
                                    "testsrc=size=321x241:rate=25:duration=1", "-c:v", "ffv1",
                                    "-pix_fmt", "yuv444p", odd})
                  .ExitCode,
              0);
    const TProcessResult result = Convert({odd});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    const QJsonObject video = VideoStream(Out("odd.flv"));
    // Each odd dimension is rounded up by one: 321 × 241 gives 322 × 242.
    EXPECT_EQ(video["width"].toInt(), 322);
    EXPECT_EQ(video["height"].toInt(), 242);
}

// A copied picture can only begin at a key frame: a clip with copy starts at the key frame at or
// before its start (the source has one each second), and runs to its end.
TEST_F(ConvertCommandTest, AClipWithCopyStartsAtTheKeyFrameBeforeIt) {
    const QString source = testmedia::Path(testmedia::kH264Aac);
    // The clip runs from 2.5 s to 4.5 s. With copy it must begin at the key frame at 2 s, so its
    // first frame matches the source at 2 s, not at 2.5, and it lasts about 2.5 s.
    const TProcessResult result = Convert({"--clip", "2.5+2", "--format", "mkv", "--video-codec",
                                           "copy", "--audio-codec", "copy", source});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    const QString clip = Out("h264_aac_1.mkv");
    const QImage first = FFmpegFrameAt(clip, 0);
    // The lambda reads every pixel of other by first's size, so both frames must be the same size.
    const auto difference = [&first](const QImage& other) {
        double sum = 0;
        for (int y = 0; y < first.height(); ++y)
            for (int x = 0; x < first.width(); ++x)
                sum += std::abs(qGray(first.pixel(x, y)) - qGray(other.pixel(x, y)));
        return sum / (first.width() * first.height());
    };
    ASSERT_FALSE(first.isNull());
    EXPECT_LT(difference(FFmpegFrameAt(source, 2.0)), 1.0) << "the key frame at 2 s";
    EXPECT_GT(difference(FFmpegFrameAt(source, 2.5)), 3.0);
    EXPECT_NEAR(Duration(clip), 2.5, 0.15) << "from the key frame to the clip's end";
}

namespace {

// A quick conversion of the 20 s film of several tracks, its picture re-encoded.
QStringList Encoded(const char* format) {
    // The picture is re-encoded with H.264 and AAC sound at the source's own frame rate, so the
    // tracks can be checked in the outputs.
    return {"--format",      format, "--video-codec", "libx264",
            "--audio-codec", "aac",  "--frame-rate",  "original"};
}

// The streams of one type ("audio", "subtitle") of a file as ffprobe reads them, in file order.
QList<QJsonObject> StreamsOfType(const QString& file, const QString& type) {
    QList<QJsonObject> streams;
    for (const QJsonValue& stream : FFprobe(file)["streams"].toArray()) {
        if (stream["codec_type"].toString() == type)
            streams << stream.toObject();
    }
    return streams;
}

// codec_name is read from the stream itself, any other name from its tags; a missing tag gives an
// empty string.
QStringList Field(const QList<QJsonObject>& streams, const QString& name) {
    QStringList values;
    for (const QJsonObject& stream : streams)
        values << (name == "codec_name" ? stream[name] : stream["tags"][name]).toString();
    return values;
}

// The `track`-th subtitle track of a file (from 0) as SRT text, by the ffmpeg program.
QString SubtitleText(const QString& file, int track) {
    // The track is written as SRT to standard output; a failed run gives empty text.
    return QString::fromUtf8(
        RunProgram("ffmpeg", {"-v", "error", "-nostdin", "-i", file, "-map",
                              QStringLiteral("0:s:%1").arg(track), "-f", "srt", "-"})
            .Out);
}

// The seconds at which the first cue of SRT text starts; −1 without one.
double FirstCueStart(const QString& srt) {
    // The first "start -->" in the text: "00:00:05,250 -->" gives 0 × 3600 + 0 × 60 + 5 + 250 /
    // 1000 = 5.25.
    static const QRegularExpression time("(\\d\\d):(\\d\\d):(\\d\\d),(\\d\\d\\d) -->");
    const QRegularExpressionMatch match = time.match(srt);
    if (!match.hasMatch())
        return -1;
    return match.captured(1).toInt() * 3600 + match.captured(2).toInt() * 60 +
           match.captured(3).toInt() + match.captured(4).toInt() / 1000.0;
}

// The time of the first picture of a file.
double FirstPictureAt(const QString& file) {
    // The smallest time among the first eight packets is taken, since packets come in decoding
    // order and with reordered frames the first packet need not be the first shown; with no
    // packets the result stays 1e9.
    const QJsonArray packets = FFprobePackets(file, "v:0");
    double first = 1e9;
    for (int i = 0; i < std::min<qsizetype>(packets.size(), 8); ++i)
        first = std::min(first, packets[i]["pts_time"].toString().toDouble());
    return first;
}

// Light pixels in the band at the foot of the picture where subtitles are drawn: the film of
// several tracks is a dark grey, its subtitles white.
int BrightInSubtitleBand(const QImage& frame) {
    // Rows 200 to 235 of a 320 × 240 frame; a pixel counts as bright above grey 128.
    int bright = 0;
    for (int y = 200; y <= 235; ++y)
        for (int x = 0; x < frame.width(); ++x)
            bright += qGray(frame.pixel(x, y)) > 128 ? 1 : 0;
    return bright;
}

// Both bounds are inclusive; the mean is taken over width × height pixels.
double MeanDifference(const QImage& a, const QImage& b, const QRect& area) {
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
    return sum / (area.width() * area.height());
}

} // namespace

// One sound track of two, named by its number or its language; the file's default without a
// choice. A merge takes the chosen track of each of its files.
TEST_F(ConvertCommandTest, TheSoundTrackByNumberOrLanguage) {
    const QString source = testmedia::Path(testmedia::kTracks);
    // Tone is what each sound track carries, 440 Hz for English and 880 Hz for French, so the
    // chosen track is told by its pitch. "2" and "fre" pick the same track, and "ENG" shows that
    // the language match ignores case.
    const struct {
        QStringList Arguments;
        double Tone;
        const char* Language;
    } cases[] = {
        {{}, 440, "eng"},
        {{"--audio-track", "fre"}, 880, "fre"},
        {{"--audio-track", "2"}, 880, "fre"},
        {{"--audio-track", "ENG"}, 440, "eng"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments.join(' ').toStdString());
        // -y is needed because every case writes tracks.mkv.
        const TProcessResult result =
            Convert(Encoded("mkv") + c.Arguments + QStringList{"-y", source});
        ASSERT_EQ(result.ExitCode, 0) << result.Err.toStdString();
        const QString output = Out("tracks.mkv");
        const QList<QJsonObject> sound = StreamsOfType(output, "audio");
        EXPECT_EQ(Field(sound, "language"), QStringList{c.Language});
        EXPECT_TRUE(StreamsOfType(output, "subtitle").isEmpty()) << "no subtitles unless asked";
        EXPECT_NEAR(ToneFrequency(FFmpegMonoSamples(output, 8000, 2, 2), 8000), c.Tone, 20);
    }

    // The folder is emptied so the merge's output is the only file counted.
    for (const QString& name : OutputFiles())
        QFile::remove(Out(name));
    const TProcessResult merge =
        Convert(Encoded("mkv") + QStringList{"--merge", "--audio-track", "fre", source, source});
    ASSERT_EQ(merge.ExitCode, 0) << merge.Err.toStdString();
    ASSERT_EQ(OutputFiles().size(), 1) << OutputFiles().join(' ').toStdString();
    const QString joined = Out(OutputFiles().first());
    // Two copies of the 20 s film make about 40 s. The tone at 5 s and at 25 s, one in each copy,
    // must both be the French 880 Hz.
    EXPECT_NEAR(Duration(joined), 40.0, 0.3);
    for (const double at : {5.0, 25.0})
        EXPECT_NEAR(ToneFrequency(FFmpegMonoSamples(joined, 8000, at, 2), 8000), 880, 20) << at;
}

// Every sound and subtitle track into containers that hold several: MKV takes the subtitles as
// they are, MP4 its own timed text for the text tracks; the words and their times stay.
TEST_F(ConvertCommandTest, EverySoundAndSubtitleTrackKept) {
    const QString source = testmedia::Path(testmedia::kTracks);
    const struct {
        const char* Format;
        const char* Output;
        QStringList SubtitleCodecs;
        bool Titles; // the container keeps track titles
    } cases[] = {
        {"mkv", "tracks.mkv", {"subrip", "ass", "dvd_subtitle"}, true},
        {"mp4", "tracks.mp4", {"mov_text", "mov_text", "dvd_subtitle"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Format);
        const TProcessResult result =
            Convert(Encoded(c.Format) + QStringList{"--all-audio", "--subtitles", "keep", source});
        ASSERT_EQ(result.ExitCode, 0) << result.Err.toStdString();
        const QString output = Out(c.Output);
        EXPECT_EQ(StreamsOfType(output, "video").size(), 1);

        const QList<QJsonObject> sound = StreamsOfType(output, "audio");
        EXPECT_EQ(Field(sound, "language"), (QStringList{"eng", "fre"}));
        if (c.Titles) {
            EXPECT_EQ(Field(sound, "title"), (QStringList{"English", "Français"}));
        }
        // Track 0 must carry 440 Hz and track 1 880 Hz, in the source's order.
        const double tones[] = {440, 880};
        for (int track = 0; track < 2; ++track) {
            EXPECT_NEAR(ToneFrequency(FFmpegMonoSamples(output, 8000, 2, 2, track), 8000),
                        tones[track], 20)
                << "sound track " << track + 1;
        }

        const QList<QJsonObject> subtitles = StreamsOfType(output, "subtitle");
        // MP4 turns the two text tracks, SRT and ASS, into its mov_text and keeps the picture
        // track as dvd_subtitle; MKV keeps all three as they were.
        EXPECT_EQ(Field(subtitles, "codec_name"), c.SubtitleCodecs);
        EXPECT_EQ(Field(subtitles, "language"), (QStringList{"eng", "fre", "ger"}));
        // The cues at their places in the film: 1 s, 5 s and 8 s after its first picture.
        const double film = FirstPictureAt(output);
        const QString english = SubtitleText(output, 0);
        EXPECT_TRUE(english.contains("Hello") && english.contains("Twelve"))
            << english.toStdString();
        // Cue times are measured from the first picture, because an output's timestamps need not
        // start at 0; 50 ms is allowed.
        EXPECT_NEAR(FirstCueStart(english) - film, 1.0, 0.05) << english.toStdString();
        const QString french = SubtitleText(output, 1);
        EXPECT_TRUE(french.contains("Bonjour")) << french.toStdString();
        EXPECT_NEAR(FirstCueStart(french) - film, 5.0, 0.05) << french.toStdString();
        // Picture subtitles cannot be read as text, so the time of the track's last packet is
        // taken instead, 8 s after the first picture.
        const QJsonArray pictures = FFprobePackets(output, "s:2");
        ASSERT_FALSE(pictures.isEmpty());
        EXPECT_NEAR(pictures.last()["pts_time"].toString().toDouble() - film, 8.0, 0.05);
    }
}

// A subtitle track (text, styled text or pictures) or file drawn into the picture, in the
// lower band, while its cue lasts and only then; a clip shows the cues of its own part, on its
// own clock. The picture above the band stays the film's.
TEST_F(ConvertCommandTest, SubtitlesBurntIntoThePicture) {
    const QString source = testmedia::Path(testmedia::kTracks);
    const QString external = testmedia::Path(testmedia::kTracksExternalSrt);
    // Four conversions write tracks.mkv, so each output is renamed after its run, which also
    // avoids -y; the clip writes tracks_1.mkv.
    const struct {
        const char* Name;
        QStringList Arguments;
        const char* Output;
    } conversions[] = {
        {"plain.mkv", Encoded("mkv"), "tracks.mkv"},
        {"eng.mkv", Encoded("mkv") + QStringList{"--subtitles", "burn:eng"}, "tracks.mkv"},
        {"fre.mkv", Encoded("mkv") + QStringList{"--subtitles", "burn:fre"}, "tracks.mkv"},
        {"ger.mkv", Encoded("mkv") + QStringList{"--subtitles", "burn:3"}, "tracks.mkv"},
        {"clip.mkv", Encoded("mkv") + QStringList{"--clip", "10+10", "--subtitles", "burn:1"},
         "tracks_1.mkv"},
        {"external.mp4", Encoded("mp4") + QStringList{"--subtitles", external}, "tracks.mp4"},
    };
    for (const auto& c : conversions) {
        const TProcessResult result = Convert(c.Arguments + QStringList{source});
        ASSERT_EQ(result.ExitCode, 0) << c.Name << ": " << result.Err.toStdString();
        ASSERT_TRUE(QFile::rename(Out(c.Output), Out(c.Name))) << c.Name;
    }
    // At is a time in the file and FilmAt the same moment in the whole film: the clip starts at 10
    // s, so 2.5 s into it is 12.5 s of the film, where "Twelve" shows.
    const struct {
        const char* File;
        double At;
        double FilmAt; // the same moment of the film
        bool Shown;
    } frames[] = {
        {"eng.mkv", 2.0, 2.0, true},                                     // "Hello"
        {"eng.mkv", 12.5, 12.5, true},                                   // "Twelve"
        {"eng.mkv", 15.0, 15.0, false},    {"eng.mkv", 6.0, 6.0, false}, // the French track's cue
        {"fre.mkv", 6.0, 6.0, true},                                     // "Bonjour", ASS
        {"fre.mkv", 12.5, 12.5, false},    {"ger.mkv", 9.0, 9.0, true}, // DVD pictures: a white bar
        {"ger.mkv", 11.0, 11.0, false},    {"clip.mkv", 2.5, 12.5, true},
        {"clip.mkv", 0.5, 10.5, false},    {"external.mp4", 4.0, 4.0, true},
        {"external.mp4", 6.0, 6.0, false},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(QStringLiteral("%1 at %2 s").arg(f.File).arg(f.At).toStdString());
        const QImage frame = FFmpegFrameAt(Out(f.File), f.At);
        const QImage plain = FFmpegFrameAt(Out("plain.mkv"), f.FilmAt);
        ASSERT_FALSE(frame.isNull() || plain.isNull());
        ASSERT_EQ(frame.size(), QSize(320, 240));
        ASSERT_EQ(plain.size(), frame.size());
        // The plain film has no bright pixels in the band, so any found in a burnt frame come from
        // the subtitle.
        EXPECT_EQ(BrightInSubtitleBand(plain), 0) << "the film alone";
        if (f.Shown)
            EXPECT_GT(BrightInSubtitleBand(frame), 30);
        else
            EXPECT_EQ(BrightInSubtitleBand(frame), 0);
        // QRect(0, 0, 320, 180) covers rows 0 to 179; there the frame must match the plain film
        // within a mean of 2 grey levels, so burning in changes only the lower part.
        EXPECT_LT(MeanDifference(frame, plain, QRect(0, 0, 320, 180)), 2.0);
    }
    // The picture subtitle where its picture puts it: a white bar from x 40 to 280, y 190 to 220.
    const QImage bar = FFmpegFrameAt(Out("ger.mkv"), 9.0);
    ASSERT_FALSE(bar.isNull());
    // The points lie just inside each end of the bar and in its middle; those outside lie just
    // past each edge, at x 30 and 290 and at y 180 and 230.
    for (const QPoint inside : {QPoint(45, 195), QPoint(160, 205), QPoint(275, 215)})
        EXPECT_GT(qGray(bar.pixel(inside)), 220) << inside.x() << "," << inside.y();
    for (const QPoint outside :
         {QPoint(30, 205), QPoint(290, 205), QPoint(160, 180), QPoint(160, 230)})
        EXPECT_LT(qGray(bar.pixel(outside)), 80) << outside.x() << "," << outside.y();
}

// Track choices that cannot be are refused before anything is written, naming the file and,
// for a track it lacks, the tracks it has; values that are none are usage errors.
TEST_F(ConvertCommandTest, TrackChoicesRefused) {
    const QString source = testmedia::Path(testmedia::kTracks);
    // gone.srt is never created and folder.srt is a directory, so neither can be read as a
    // subtitle file.
    const QString gone = temp.filePath("gone.srt");
    const QString folder = temp.filePath("folder.srt");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The track lists the refusals must name, in the form the program describes them.
    const QString sound = "its sound tracks: 1: eng, English (aac, 1 channel, default); "
                          "2: fre, Français (aac, 1 channel)";
    const QString subtitles = "its subtitle tracks: 1: eng (subrip, text); 2: fre (ass, text); "
                              "3: ger (dvd_subtitle, pictures)";
    const QStringList mkv = Encoded("mkv");
    const struct {
        QStringList Arguments;
        int ExitCode;
        QString Message;
    } cases[] = {
        {{"--audio-track", "3"}, 1, "tracks.mkv has no sound track 3; " + sound},
        {{"--audio-track", "ita"}, 1, "tracks.mkv has no sound track ita; " + sound},
        {mkv + QStringList{"--subtitles", "burn:4"}, 1,
         "tracks.mkv has no subtitle track 4; " + subtitles},
        {mkv + QStringList{"--subtitles", "burn:spa"}, 1,
         "tracks.mkv has no subtitle track spa; " + subtitles},
        {{"--subtitles", "keep"},
         1,
         "tracks.mkv: The FLV format cannot hold subtitles: burn one in, or choose MKV, MP4 or "
         "MOV."},
        {{"--format", "webm", "--video-codec", "libvpx-vp9", "--audio-codec", "libopus",
          "--subtitles", "keep"},
         1,
         "tracks.mkv: The WEBM format cannot hold subtitle track 3 (dvd_subtitle): choose MKV."},
        {mkv + QStringList{"--subtitles", gone}, 1,
         "tracks.mkv: Cannot read the subtitle file " + gone + "."},
        {mkv + QStringList{"--subtitles", folder}, 1,
         "tracks.mkv: Cannot read the subtitle file " + folder + "."},
        {{"--all-audio"},
         1,
         "tracks.mkv: The FLV format holds one sound track: choose one, or MKV, MP4 or MOV to "
         "keep them all."},
        {{"--format", "mkv", "--video-codec", "copy", "--subtitles", "burn:1"},
         1,
         "tracks.mkv: Copy Video keeps the picture as it is: it cannot burn in subtitles."},
        {{"--format", "mp3", "--subtitles", "burn:eng"},
         1,
         "tracks.mkv: Subtitles are burnt into the picture, and this output has none."},
        {mkv + QStringList{"--merge", "--subtitles", "keep", source}, 1,
         "A merge cannot keep subtitles."},
        {mkv + QStringList{"--merge", "--all-audio", source}, 1,
         "A merge joins one sound track of each file: choose one."},
        {{"--subtitles", "burn:"},
         2,
         "--subtitles takes none, keep, burn:N, burn:LANG or a subtitle file"},
        {{"--audio-track", "1", "--all-audio"},
         2,
         "--audio-track and --all-audio exclude each other"},
        {{"--audio-track", " "}, 2, "--audio-track takes a track number or a language"},
    };
    // Cases without the MKV arguments use the default FLV settings. Every refusal must write
    // nothing, including the merges that pass the source a second time.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments.join(' ').toStdString());
        const TProcessResult result = Convert(c.Arguments + QStringList{source});
        EXPECT_EQ(result.ExitCode, c.ExitCode) << result.Err.toStdString();
        EXPECT_TRUE(QString::fromUtf8(result.Err).contains(c.Message)) << result.Err.toStdString();
        EXPECT_TRUE(OutputFiles().isEmpty()) << "nothing written";
    }
}
