// reelcaster-cli run: a job list saved from the window converts as the window's Start converts
// it; what it says and returns when the list is damaged, partly gone or has nothing to do.

#include "core/AppSettings.h"
#include "core/JobListFile.h"
#include "core/U_EditWatermark.h"
#include "core/U_FormatsChoice.h"
#include "core/U_TreelistModel.h"
#include "core/U_XML.h"
#include "engine/FFLoad.h"
#include "engine/probe/FFDecode.h"

#include "common/Conversion.h"
#include "common/FakePrompts.h"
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

#include <functional>

namespace {

// Builds job lists in this process, converts them here as the window does, and runs
// `reelcaster-cli run` on the saved list as a child process. Separate temporary folders keep
// things apart: home becomes REELCASTER_HOME, out receives every output, temp is the child's
// TMPDIR, work holds this process's temporary files, and lists holds the saved lists and pictures.
class RunCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The libraries must be loaded before the decoder probes any source in Add.
        ASSERT_TRUE(FFLoader().LoadLibraries(TLibrarySet::All()));
        SetTempPath(work.path()); // the scaled pictures of conversions in this process
    }
    void TearDown() override {
        // ClipList() is shared state that CommitClipList reads, and the settings are global as
        // well; clearing both keeps one test's clips and settings out of the next.
        ClipList().clear();
        ReleaseSettings();
    }

    // REELCASTER_HOME starts empty: the profiles come with the program.
    TProcessResult Run(const QStringList& arguments) {
        // Starts from the system environment and overrides only these two entries, so the child's
        // temporary files land in temp and not in work.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("REELCASTER_HOME", home.path());
        env.insert("TMPDIR", temp.path());
        return RunProgram(QStringLiteral(REELCASTER_CLI_PATH), QStringList{"run"} + arguments, env);
    }
    TJobRow* Add(const QString& path) {
        // AddSourceFile puts the output into folder. The last top-level row is returned, which is
        // taken to be the one just added.
        EXPECT_TRUE(list.AddSourceFile(path, decoder, folder));
        return list.TopLevel(list.TopLevelCount() - 1);
    }
    TJobRow* Add(const char* media) { return Add(testmedia::Path(media)); }
    // The list as the window's Save Job List writes it.
    QString Save(const QString& name = QStringLiteral("list.json")) {
        // The default name list.json is the name the expected error lines in WhatItSaysAndReturns
        // use.
        const QString path = lists.filePath(name);
        QString error;
        EXPECT_TRUE(WriteFileWhole(path, JobListToJson(list), &error)) << error.toStdString();
        return path;
    }
    QString Out(const QString& name) const { return out.filePath(name); }
    QStringList OutputFiles() const {
        // Hidden and system files are listed too, so any leftover temporary file makes the
        // comparison fail. Sorting by name makes the lists comparable.
        return QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }
    static QByteArray Read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QStringList Codecs(const QString& file) {
        QStringList codecs;
        for (const QJsonValue& stream : FFprobe(file)["streams"].toArray())
            codecs << stream["codec_name"].toString();
        // Sorted, so this compares the set of codecs regardless of the order of the streams.
        codecs.sort();
        return codecs;
    }
    // What a player sees of each stream, in the file's order.
    static QStringList Streams(const QJsonDocument& probe) {
        QStringList streams;
        for (const QJsonValue& stream : probe["streams"].toArray()) {
            // A field a stream lacks turns into 0 or an empty text: an AAC stream gives something
            // like "audio aac 0x0 44100 Hz 2 ch".
            streams << QStringLiteral("%1 %2 %3x%4 %5 Hz %6 ch")
                           .arg(stream["codec_type"].toString(), stream["codec_name"].toString())
                           .arg(stream["width"].toInt())
                           .arg(stream["height"].toInt())
                           .arg(stream["sample_rate"].toString())
                           .arg(stream["channels"].toInt());
        }
        return streams;
    }
    static double Duration(const QString& file) {
        return FFprobe(file)["format"]["duration"].toString().toDouble();
    }
    // The mean difference of grey (0 … 255) of two pictures inside `area`.
    static double GreyDifference(const QImage& a, const QImage& b, const QRect& area) {
        double sum = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
        // QRect's right() and bottom() are inclusive, so the loops cover width() × height()
        // pixels; for textArea that is 120 × 40 = 4800.
        return sum / (area.width() * area.height());
    }

    QTemporaryDir home;
    QTemporaryDir out;
    QTemporaryDir temp;
    QTemporaryDir work;
    QTemporaryDir lists;
    // Members are built in declaration order, and out comes before folder, so out.path() is
    // already set here. The trailing slash is part of the folder text that Add and the other calls
    // are given.
    const QString folder = out.path() + "/";
    TFFDecoder decoder;
    TJobList list;
};

} // namespace

// Two formats, a crop and a line of text, a clip with a picture, a merge, and rows left
// unchecked: the saved list gives the files converting the list in the window gives, under the
// same names, and nothing for the unchecked rows.
TEST_F(RunCommandTest, ASavedListConvertsAsStartDoes) {
    // Loaded first because ProfileRowNamed looks its profile up in these profiles.
    ASSERT_TRUE(LoadFormatProfiles(QStringLiteral(REELCASTER_FORMAT_FILE)));

    // MP4 H.264 by its profile, cropped to the upper left quarter, with a line of text.
    TJobRow* mp4 = Add(testmedia::kH264Aac);
    TFormatChoice choice;
    QString error;
    ASSERT_TRUE(ProfileChoice(ProfileRowNamed("MP4 H.264 — plays everywhere"), choice, &error));
    // The choice gives a 320×240 picture; 160×120 cropped from the origin and scaled to it matches
    // the ffmpeg filter "crop=160:120:0:0,scale=320:240" used below.
    choice.Width = "320";
    choice.Height = "240";
    choice.Volume = "256";
    ASSERT_TRUE(ApplyFormatChoice(choice, list, *mp4, folder, &error)) << error.toStdString();
    const QRect textArea(100, 150, 120, 40);
    {
        TFileOption& item = mp4->Item;
        item.CropEnabled = true;
        item.CropRect = {0, 0, 160, 120};
        item.WaterMarkType = wmText;
        item.WaterMark.WaterMarkKind = wmText;
        QFont font;
        font.setPixelSize(28);
        font.setBold(true);
        item.WaterMark.TextFont = TTextFont{font, Qt::yellow};
        item.WaterMark.WaterMarkText = "WWWW";
        item.WaterMark.OutputRect = textArea;
    }

    // The new item's FLV, cut to one clip with a red picture on it; the whole file unchecked.
    TJobRow* avi = Add(testmedia::kMpeg4Mp3Avi);
    TClipFile middle;
    middle.ClipName = "middle";
    // Times are in microseconds: from 1 s to 3 s, so the clip lasts 2 s, and the FLV's duration is
    // later checked against 2.0.
    middle.StartTime = 1000000;
    middle.ClipDuration = 2000000;
    middle.EndTime = 3000000;
    SetClipDefaults(middle, avi->Item);
    ClipList() = {middle};
    // The row must be focused before CommitClipList, which turns the shared clip list into
    // children of that row.
    list.SetFocused(avi);
    list.CommitClipList(folder);
    ASSERT_EQ(avi->Children.size(), 1u);
    {
        TFileOption& clip = avi->Children[0]->Item;
        QImage logo(20, 16, QImage::Format_RGB32);
        logo.fill(Qt::red);
        const QString picture = lists.filePath("logo.png");
        ASSERT_TRUE(logo.save(picture));
        clip.WaterMarkType = wmPicture;
        clip.WaterMark.WaterMarkKind = wmPicture;
        clip.WaterMark.PictureFile = picture;
        clip.WaterMark.OutputRect = QRect(30, 40, 40, 32);
        // The scaled picture goes to the temporary path set in SetUp; an empty name means the
        // scaling failed.
        clip.WaterMark.ScaledPictureFile = SaveScaledWatermark(picture, QSize(40, 32));
        ASSERT_FALSE(clip.WaterMark.ScaledPictureFile.isEmpty());
    }

    // A merge of two items (which it unchecks), and an item unchecked by hand.
    TJobRow* first = Add(testmedia::kH264Aac);
    TJobRow* second = Add(testmedia::kMpeg4Mp3Avi);
    list.DeselectAll();
    list.SetSelected(first, true);
    list.SetSelected(second, true);
    // MergeSelected returns the new merge row, or nullptr when it could not merge.
    ASSERT_NE(list.MergeSelected(folder), nullptr);
    TJobRow* unchecked = Add(testmedia::kVideoOnly);
    list.SetChecked(unchecked, false);
    // The unchecked row's output name is taken now, so the test can check afterwards that no file
    // with that name appeared.
    const QString uncheckedOutput = unchecked->Item.OutputOptions.FileName;

    // Saved before the window's conversion runs, so the list on disk is the one the window starts
    // from.
    const QString saved = Save();

    // The window's Start on the list as it is, its outputs put aside.
    {
        // TFakePrompts answers the dialogs in place of a person and records each call.
        TFakePrompts prompts;
        ASSERT_TRUE(ConvertCheckedItems(list));
        EXPECT_EQ(prompts.Calls.filter("Information").size(), 1) << "the end is told";
    }
    const QStringList converted = OutputFiles();
    // Three files: the cropped MP4, the clip's FLV with a "_1" suffix, and the merge; the
    // unchecked rows give nothing.
    EXPECT_EQ(converted, (QStringList{"Merge.flv", "h264_aac.mp4", "mpeg4_mp3_1.flv"}));
    QTemporaryDir windowDir;
    const auto window = [&](const QString& name) { return windowDir.filePath(name); };
    // The window's outputs are moved away, so out is empty for the command-line run and equal
    // names can then be compared file by file.
    for (const QString& name : converted)
        ASSERT_TRUE(QFile::rename(Out(name), window(name)));

    const TProcessResult result = Run({"-y", saved});
    ASSERT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    EXPECT_EQ(OutputFiles(), converted) << "the same names, nothing more";
    EXPECT_FALSE(QFileInfo::exists(uncheckedOutput));
    for (const QString& name : converted) {
        SCOPED_TRACE(name.toStdString());
        const QJsonDocument fromWindow = FFprobe(window(name));
        const QJsonDocument fromList = FFprobe(Out(name));
        EXPECT_EQ(fromList["format"]["format_name"], fromWindow["format"]["format_name"]);
        EXPECT_EQ(Streams(fromList), Streams(fromWindow));
        // 0.04 s is one frame at 25 frames per second.
        EXPECT_NEAR(Duration(Out(name)), Duration(window(name)), 0.04) << "within a frame";
        EXPECT_LT(
            ThumbnailDifference(FFmpegFrameAt(Out(name), 0.5), FFmpegFrameAt(window(name), 0.5)),
            3.0)
            << "the same picture";
        // The summary on stdout names each output path followed by two spaces.
        EXPECT_TRUE(result.Out.contains(Out(name).toUtf8() + "  ")) << "the summary names it";
    }

    // And what was asked for is what came out.
    EXPECT_EQ(Codecs(Out("h264_aac.mp4")), (QStringList{"aac", "h264"}));
    EXPECT_NEAR(Duration(Out("h264_aac.mp4")), 5.0, 0.1);
    const QImage cropped = FFmpegFrameAt(Out("h264_aac.mp4"), 1.0);
    const QImage quarter =
        FFmpegFrameAt(testmedia::Path(testmedia::kH264Aac), 1.0, "crop=160:120:0:0,scale=320:240");
    ASSERT_FALSE(cropped.isNull() || quarter.isNull());
    EXPECT_LT(ThumbnailDifference(cropped, quarter), 12.0) << "the upper left quarter";
    // adjusted(0, 0, -60, -12) leaves the 60×28 left part of the text area, where the first
    // letters are drawn; it must differ clearly from the plain cropped frame.
    EXPECT_GT(GreyDifference(cropped, quarter, textArea.adjusted(0, 0, -60, -12)), 10.0)
        << "the text is there";
    // Over the whole text area, the text must match the window's own output to within 3 grey
    // levels.
    EXPECT_LT(GreyDifference(cropped, FFmpegFrameAt(window("h264_aac.mp4"), 1.0), textArea), 3.0)
        << "drawn as the window draws it";

    EXPECT_EQ(Codecs(Out("mpeg4_mp3_1.flv")), (QStringList{"flv1", "mp3"}));
    EXPECT_NEAR(Duration(Out("mpeg4_mp3_1.flv")), 2.0, 0.1);
    const QImage clipFrame = FFmpegFrameAt(Out("mpeg4_mp3_1.flv"), 1.0);
    ASSERT_FALSE(clipFrame.isNull());
    // (50, 56) lies inside the picture's rectangle (x 30 to 69, y 40 to 71), so it must be red:
    // high red and low green.
    EXPECT_GT(clipFrame.pixelColor(50, 56).red(), 180) << "the picture is at its place";
    EXPECT_LT(clipFrame.pixelColor(50, 56).green(), 90);

    EXPECT_EQ(Codecs(Out("Merge.flv")), (QStringList{"flv1", "mp3"}));
    // Ten seconds: the two merged sources play one after the other.
    EXPECT_NEAR(Duration(Out("Merge.flv")), 10.0, 0.2);
}

// Exit status 0 only when every row loaded and converted; 1 when something could not be done
// (told in a line naming the list), 2 when the command is not right.
TEST_F(RunCommandTest, WhatItSaysAndReturns) {
    const QString gone = lists.filePath("gone.mp4");
    const QString damaged = lists.filePath("damaged.json");
    // Each Prepare runs inside the loop after list.Clear(), builds its own list and returns the
    // arguments. Said holds whole stderr lines, and Outputs holds the expected sorted contents of
    // out.
    const struct {
        const char* Case;
        std::function<QStringList()> Prepare; // the arguments after "run"
        int ExitCode;
        QStringList Said; // lines of the error output, each a whole line
        QStringList Outputs;
    } cases[] = {
        {"every row converted",
         [&] {
             Add(testmedia::kAudioOnly);
             return QStringList{Save()};
         },
         0,
         {},
         {"audio_only.flv"}},
        {"a row whose source is gone",
         [&] {
             // The source is copied, added and saved, and only then deleted: adding needs a real
             // file to probe, while the run must find it gone.
             EXPECT_TRUE(QFile::copy(testmedia::Path(testmedia::kH264Aac), gone));
             Add(gone);
             // The second row shows that the other rows still convert when one source is missing,
             // even though the exit code becomes 1.
             Add(testmedia::kAudioOnly);
             const QString saved = Save();
             QFile::remove(gone);
             return QStringList{saved};
         },
         1,
         {"reelcaster-cli run: " + lists.filePath("list.json") + ": gone.mp4: the source file " +
          gone + " is gone."},
         {"audio_only.flv"}},
        {"a damaged list",
         [&] {
             Add(testmedia::kAudioOnly);
             const QByteArray document = JobListToJson(list);
             QFile file(damaged);
             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
             // Only the first half of the JSON is written, so parsing fails partway through; the
             // message is checked after the loop.
             file.write(document.left(document.size() / 2));
             return QStringList{damaged};
         },
         1,
         {},
         {}},
        {"a list that is not there",
         [&] { return QStringList{lists.filePath("none.json")}; },
         1,
         {"reelcaster-cli run: " + lists.filePath("none.json") +
          ": It cannot be read: No such file or directory."},
         {}},
        {"nothing checked",
         [&] {
             Add(testmedia::kAudioOnly);
             list.SetAllChecked(false);
             return QStringList{Save()};
         },
         1,
         {"reelcaster-cli run: " + lists.filePath("list.json") +
          ": no item is checked: nothing to convert"},
         {}},
        {"no list", [&] { return QStringList{}; }, 2, {}, {}},
        {"two lists",
         [&] {
             Add(testmedia::kAudioOnly);
             return QStringList{Save("a.json"), Save("b.json")};
         },
         2,
         {},
         {}},
        {"none at once",
         [&] {
             Add(testmedia::kAudioOnly);
             // Zero conversions at once is refused as a usage error, like the non-numeric count
             // below.
             return QStringList{"-j", "0", Save()};
         },
         2,
         {},
         {}},
        {"a count that is no number",
         [&] {
             Add(testmedia::kAudioOnly);
             return QStringList{"--parallel", "two", Save()};
         },
         2,
         {},
         {}},
        {"an option it does not have",
         [&] {
             Add(testmedia::kAudioOnly);
             return QStringList{"--bogus", Save()};
         },
         2,
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // The list and the out folder are shared by all cases, so both are emptied first.
        list.Clear();
        for (const QString& name : OutputFiles())
            QFile::remove(Out(name));
        const TProcessResult result = Run(c.Prepare());
        EXPECT_FALSE(result.Crashed);
        EXPECT_EQ(result.ExitCode, c.ExitCode) << result.Err.toStdString();
        const QStringList lines = QString::fromUtf8(result.Err).split('\n');
        for (const QString& line : c.Said)
            EXPECT_TRUE(lines.contains(line)) << result.Err.toStdString();
        // Usage errors must also say which command they concern.
        if (c.ExitCode == 2) {
            EXPECT_TRUE(result.Err.startsWith("reelcaster-cli run: ")) << result.Err.toStdString();
        }
        EXPECT_EQ(OutputFiles(), c.Outputs);
        for (const QString& name : c.Outputs)
            EXPECT_EQ(Codecs(Out(name)), QStringList{"mp3"});
    }

    // A damaged list is named with where it breaks.
    const TProcessResult result = Run({damaged});
    EXPECT_TRUE(
        result.Err.startsWith("reelcaster-cli run: " + damaged.toUtf8() + ": It is damaged: "))
        << result.Err.toStdString();
    EXPECT_TRUE(result.Err.contains(" at byte ")) << result.Err.toStdString();
}

TEST_F(RunCommandTest, ExistingOutputsAreSkippedUnlessReplaced) {
    Add(testmedia::kAudioOnly);
    const QString saved = Save();
    const QString output = Out("audio_only.flv");
    {
        QFile file(output);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("an earlier conversion");
    }
    TProcessResult result = Run({saved});
    // A skip is not a failure: the exit code stays 0 and the old bytes stay in place.
    EXPECT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    EXPECT_TRUE(result.Err.contains("skipped: " + output.toUtf8() + " exists (-y replaces it)\n"))
        << result.Err.toStdString();
    EXPECT_EQ(Read(output), "an earlier conversion");

    // With -y the file is replaced by a real 5 s conversion, and -q leaves stdout empty.
    result = Run({"-y", "-q", saved});
    EXPECT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    EXPECT_TRUE(result.Out.isEmpty()) << "quiet";
    EXPECT_FALSE(result.Err.contains("skipped"));
    EXPECT_EQ(Codecs(output), QStringList{"mp3"});
    EXPECT_NEAR(Duration(output), 5.0, 0.1);
}

TEST_F(RunCommandTest, HelpListsTheOptions) {
    // Each short and long option must be in the run command's help, together with the FILE
    // argument and an example.
    const TProcessResult help = Run({"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    for (const char* option : {"-j", "--parallel", "-y", "--overwrite", "-q", "--quiet", "FILE",
                               "Example", "reelcaster-cli run"})
        EXPECT_TRUE(help.Out.contains(option)) << option;

    const TProcessResult commands = RunProgram(QStringLiteral(REELCASTER_CLI_PATH), {"help"});
    EXPECT_EQ(commands.ExitCode, 0);
    // The general help must show run's one-line usage with the JSON file argument.
    EXPECT_TRUE(commands.Out.contains("\n  run [OPTIONS] FILE.json "))
        << commands.Out.toStdString();
}
