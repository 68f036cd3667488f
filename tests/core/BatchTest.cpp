/*
 * Checks how a conversion batch is built from a job list and how it reports a run, against the
 * real encoding libraries loaded in SetUp. Each test fills a TJobList through the fixture, builds
 * a TConversionBatch over a fresh TFFEncoder, and answers its overwrite questions with a
 * FakeQuestion. The tests then read what Build queued (tasks, attempted outputs, failures, log
 * lines, text watermarks) or run the queued tasks through Run. Build must come before Attempted,
 * Progress or Terminated are read. The fixture's log collects every line the batch's logger is
 * given, each marked "E " for an error or "I " otherwise.
 */
#include "core/U_ConvertingBatch.h"

#include "core/U_FormatsChoice.h"
#include "core/U_TreelistModel.h"
#include "core/U_XML.h"
#include "engine/FFLoad.h"

#include "common/Process.h"
#include "common/TestMedia.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Stands in for the window's replace prompt: it records each path it is asked about and plays back
// the given answers in order.
class FakeQuestion : public IReplaceQuestion {
public:
    explicit FakeQuestion(QList<TReplaceAnswer> answers) : Answers(std::move(answers)) {}
    // Once the scripted answers run out every further question gets No, so an empty list declines
    // every replacement.
    TReplaceAnswer AskReplace(const QString& path) override {
        Asked << path;
        return Answers.isEmpty() ? TReplaceAnswer::No : Answers.takeFirst();
    }
    QList<TReplaceAnswer> Answers;
    QStringList Asked;
};

class BatchTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FFLoader().LoadLibraries(TLibrarySet::All())); }

    // Adds a source probed by the fixture's own encoder, with its output in the test folder, and
    // returns the new row, which is always the last top-level row.
    TJobRow* Add(const QString& path) {
        EXPECT_TRUE(list.AddSourceFile(path, prober.Decoder(), folder));
        return list.TopLevel(list.TopLevelCount() - 1);
    }
    // Creates an empty file at `path`, enough for the batch to see an existing output.
    void Touch(const QString& path) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Runs the batch's tasks one at a time and collects what the window would be told.
    std::vector<TBatchEndView> Run(TFFEncoder& encoder, TConversionBatch& batch) {
        // Each task's end gives one view; the batch reports the end of the whole run as a view
        // with RunEnded set.
        std::vector<TBatchEndView> ends;
        // The handler captures `ends` and `batch` by reference, so the views land in the vector
        // this call returns.
        encoder.OnTerminate = [&](QObject*, const TTerminateInfo& info) {
            ends.push_back(batch.Terminated(info));
        };
        encoder.StartTask(1);
        // Two minutes allows for real conversions; the wait stops at the first view that marks the
        // run as ended.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !ends.empty() && ends.back().RunEnded; }, 120000));
        return ends;
    }

    // Every output and picture of a test goes under this folder, which is deleted with the
    // fixture.
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    TFFEncoder prober;
    TJobList list;
    QStringList log;
    // Records the batch's log lines in the order they are written, so tests can compare whole
    // blocks.
    TBatchLog logger = [this](bool error, const QString& line) {
        log << QString(error ? "E " : "I ") + line;
    };
};

} // namespace

// Checks that tasks follow the list: a row converts as a whole only if checked, its clips come
// right after it, and a merge comes where its row is.
TEST_F(BatchTest, ListOrderClipsAfterTheirItemAndMerges) {
    TJobRow* a = Add(testmedia::Path(testmedia::kH264Aac));
    TJobRow* b = Add(testmedia::Path(testmedia::kMpeg4Mp3Avi));
    for (TJobRow* owner : {a, b}) {
        // CommitClipList reads this shared clip list for the focused row, so each owner gets one
        // one-second clip named "c".
        ClipList() = {TClipFile{"c", 0, 1000000, 1000000, "320x240", "320x240", 1, {}, {}}};
        list.SetFocused(owner);
        list.CommitClipList(folder);
    }
    list.SetChecked(a, true); // a converts whole and as a clip; b only as a clip
    TJobRow* c = Add(testmedia::Path(testmedia::kVideoOnly));
    TJobRow* d = Add(testmedia::Path(testmedia::kAudioOnly));
    list.DeselectAll();
    list.SetSelected(c, true);
    list.SetSelected(d, true);
    // Merging c and d adds one merge row; the members themselves do not convert on their own.
    TJobRow* merge = list.MergeSelected(folder);

    TFFEncoder encoder;
    TConversionBatch batch(encoder, logger);
    FakeQuestion question({});
    // No output exists yet, so the batch has nothing to ask about.
    batch.Build(list, question);
    EXPECT_TRUE(question.Asked.isEmpty());
    // Order a whole, a's clip, b's clip, the merge: b converts only through its clip.
    EXPECT_EQ(batch.Attempted(), (QStringList{a->Item.OutputOptions.FileName,
                                              a->Children[0]->Item.OutputOptions.FileName,
                                              b->Children[0]->Item.OutputOptions.FileName,
                                              merge->Item.OutputOptions.FileName}));
    ASSERT_EQ(encoder.TaskCount(), 4);
    EXPECT_EQ(encoder.Task(3)->InputFileCount(), 2) << "the merge task reads both members";
    EXPECT_TRUE(encoder.Task(3)->Joining());
    // Whole items count their full duration and each clip its one second, so the total is a's
    // length plus two seconds plus the merge's length.
    EXPECT_EQ(batch.BatchTotal(), a->Item.Duration + 1000000 + 1000000 + merge->Item.Duration);
    // No task has started yet, so the counter shows zero of the four tasks.
    EXPECT_EQ(batch.InitialCounter(), "[ 0 / 4 ]");
    EXPECT_EQ(log.count("I [Merge Video]"), 2);
    // Loading the merge's members is logged under the first member's input name.
    EXPECT_TRUE(log.contains("I Success to Load File: " + c->Item.InputOptions.FileName));
}

// Fixes the exact log block Build writes for one plain item, from the opening marker to the
// closing one.
TEST_F(BatchTest, ItemLogBlock) {
    TJobRow* a = Add(testmedia::Path(testmedia::kH264Aac));
    TFFEncoder encoder;
    TConversionBatch batch(encoder, logger);
    FakeQuestion question({});
    batch.Build(list, question);
    // The second line of the format entry is indented with 23 spaces after a CRLF, so the batch
    // writes one log line across two text lines.
    const QStringList expected = {
        "I [SetEncodeParam]",
        "I Success to Load File: " + a->Item.InputOptions.FileName,
        "I File Format[.flv]  VideoCodec[flv]  [320x240]  30 fps ,512000 bps\r\n" +
            QString(23, ' ') + "AudioCodec[libmp3lame] 44100 Hz, 2 Channels, 96000 bps",
        "I TimeStart: -9223372036854.77539, TimeLength: -9223372036854.77539",
        "I OutPutName: " + a->Item.OutputOptions.FileName,
        "I [SetEncodeParam]"};
    EXPECT_EQ(log, expected);
    // Build also fills in the scale filter for the output size, 320x240 here.
    EXPECT_EQ(a->Item.OutputOptions.VideoFilters, "scale=320:240");
}

// Each case gives four outputs, marks which already exist, and names the rows expected to convert;
// a row whose output is missing converts without a question.
TEST_F(BatchTest, OverwriteAnswers) {
    const struct {
        const char* Case;
        QList<TReplaceAnswer> Answers;
        QList<bool> Exists; // of the four outputs
        int Asked;
        QList<int> Converted; // rows that got a task
    } cases[] = {
        {"yes then no",
         {TReplaceAnswer::Yes, TReplaceAnswer::No},
         {true, true, false, true},
         3,
         {0, 2}},
        {"no to all", {TReplaceAnswer::NoToAll}, {true, false, true, false}, 1, {1, 3}},
        {"yes to all", {TReplaceAnswer::YesToAll}, {true, true, false, true}, 1, {0, 1, 2, 3}},
        {"cancel", {TReplaceAnswer::Cancel}, {false, true, false, false}, 1, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // The fixture's list is shared by all cases, so each case starts from an empty list.
        list.Clear();
        // A folder per case keeps one case's outputs from existing in the next.
        QTemporaryDir outputs;
        for (int i = 0; i < 4; ++i) {
            TJobRow* row = Add(testmedia::Path(testmedia::kAudioOnly));
            row->Item.OutputOptions.FileName = outputs.filePath(QStringLiteral("out%1.flv").arg(i));
            if (c.Exists[i])
                Touch(row->Item.OutputOptions.FileName);
        }
        TFFEncoder encoder;
        TConversionBatch batch(encoder, logger);
        FakeQuestion question(c.Answers);
        batch.Build(list, question);
        EXPECT_EQ(question.Asked.size(), c.Asked);
        QStringList expected;
        for (int row : c.Converted)
            expected << list.TopLevel(row)->Item.OutputOptions.FileName;
        EXPECT_EQ(batch.Attempted(), expected);
    }
}

// Rows 1 and 2 fail inside Build (a missing input, an unknown encoder); rows 0 and 3 still get
// tasks.
TEST_F(BatchTest, FailuresWhileBuilding) {
    Add(testmedia::Path(testmedia::kH264Aac));
    TJobRow* gone = Add(testmedia::Path(testmedia::kH264Aac));
    TJobRow* badCodec = Add(testmedia::Path(testmedia::kH264Aac));
    Add(testmedia::Path(testmedia::kH264Aac));
    gone->Item.InputOptions.FileName = dir.filePath("vanished.mp4");
    badCodec->Item.OutputOptions.VideoCodec = "nosuchcodec";
    // The failing row also carries a text watermark, to show its entry goes when its task is
    // dropped.
    badCodec->Item.WaterMarkType = wmText;
    TJobRow* last = list.TopLevel(3);
    last->Item.WaterMarkType = wmText;
    last->Item.WaterMark.WaterMarkText = "last";

    TFFEncoder encoder;
    TConversionBatch batch(encoder, logger);
    FakeQuestion question({});
    batch.Build(list, question);
    // Attempted counts all four rows, while only two tasks are queued.
    EXPECT_EQ(batch.AttemptedCount(), 4) << "failed items count as attempted";
    EXPECT_EQ(encoder.TaskCount(), 2);
    EXPECT_TRUE(log.contains("E File open Error: " + dir.filePath("vanished.mp4") +
                             ": No such file or directory"));
    EXPECT_TRUE(log.contains("E SetOutput Error: new_video_stream fail: Unknown encoder "
                             "'nosuchcodec'"));
    ASSERT_EQ(batch.TextWaterMarks().size(), 1) << "the removed task's watermark went with it";
    // Row 3's task is the second queued task, so its watermark points at task index 1, not at its
    // row.
    EXPECT_EQ(batch.TextWaterMarks()[0].TaskIndex, 1);
    EXPECT_EQ(batch.TextWaterMarks()[0].WaterMark.WaterMarkText, "last");
    EXPECT_EQ(batch.TaskOutputName(1), last->Item.OutputOptions.FileName);
}

// Worked progress numbers for two tasks of five seconds each, ten seconds in all.
TEST_F(BatchTest, ProgressArithmetic) {
    for (int i = 0; i < 2; ++i)
        Add(testmedia::Path(testmedia::kH264Aac))->Item.Duration = 5000000;
    TFFEncoder encoder;
    TConversionBatch batch(encoder, logger);
    FakeQuestion question({});
    batch.Build(list, question);
    ASSERT_EQ(batch.BatchTotal(), 10000000);

    TProgressInfo info;
    info.TaskIndex = 0;
    info.TotalDuration = 5000000;
    info.CurrentDuration = 2500000;
    // Task 0 halfway: file 2.5 of 5 s is 50%, batch 2.5 of 10 s is 25%, counter one of two.
    TBatchProgressView view = batch.Progress(info);
    EXPECT_TRUE(view.FileChanged);
    EXPECT_EQ(view.FileName, "h264_aac.flv");
    EXPECT_EQ(view.FilePercent, 50);
    EXPECT_EQ(view.TotalPercent, 25);
    EXPECT_EQ(view.Counter, "[ 1 / 2 ]");

    info.CurrentDuration = 5000000; // the final report: the bars stay
    // A second report for the same task does not change the file shown, and -1 leaves the file bar
    // as it was.
    view = batch.Progress(info);
    EXPECT_FALSE(view.FileChanged);
    EXPECT_EQ(view.FilePercent, -1);

    info.TaskIndex = 1;
    info.CurrentDuration = 1000000;
    // Task 1 at one second: file 1 of 5 s is 20%, batch 5 + 1 of 10 s is 60%.
    view = batch.Progress(info);
    EXPECT_TRUE(view.FileChanged);
    EXPECT_EQ(view.FileName, "h264_aac_1.flv");
    EXPECT_EQ(view.FilePercent, 20);
    EXPECT_EQ(view.TotalPercent, 60);
    EXPECT_EQ(view.Counter, "[ 2 / 2 ]");
}

// With no known durations the batch total is zero, so progress counts tasks instead of time.
TEST_F(BatchTest, ABatchWithoutDurationsCountsTasks) {
    for (int i = 0; i < 4; ++i)
        Add(testmedia::Path(testmedia::kH264Aac))->Item.Duration = -1;
    TFFEncoder encoder;
    TConversionBatch batch(encoder, logger);
    FakeQuestion question({});
    batch.Build(list, question);
    ASSERT_EQ(batch.BatchTotal(), 0);
    TProgressInfo info;
    info.TaskIndex = 2;
    info.TotalDuration = 5000000;
    info.CurrentDuration = 2500000;
    // Task 2 halfway means two tasks done plus half of one: 2.5 of 4 is 0.625, which the percent
    // truncates to 62.
    const TBatchProgressView view = batch.Progress(info);
    EXPECT_EQ(view.TotalPercent, 62) << "two and a half of four tasks";
    EXPECT_DOUBLE_EQ(view.TotalDone, 0.625) << "the estimate of the time left is not rounded";
}

// A missing watermark picture is not checked while building, so all three tasks queue and the
// second fails when it runs.
TEST_F(BatchTest, AFailingTaskDoesNotEndTheBatch) {
    Add(testmedia::Path(testmedia::kH264Aac))->Item.OutputFrameSize = "320x240";
    TJobRow* failing = Add(testmedia::Path(testmedia::kH264Aac));
    Add(testmedia::Path(testmedia::kMpeg4Mp3Avi));
    // A text the filter graph rejects fails the task when it runs.
    failing->Item.WaterMarkType = wmPicture;
    failing->Item.WaterMark.PictureFile = dir.filePath("no-such-picture.png");

    TFFEncoder encoder;
    TConversionBatch batch(encoder, logger);
    FakeQuestion question({});
    batch.Build(list, question);
    ASSERT_EQ(encoder.TaskCount(), 3);
    const std::vector<TBatchEndView> ends = Run(encoder, batch);
    // Three tasks give four views: one per task and a last one for the end of the run.
    ASSERT_EQ(ends.size(), 4u);
    // The first task finished, so its file bar is shown full.
    EXPECT_TRUE(ends[0].FileBarFull);
    // The error line is the engine's filter-graph error for the picture that could not be opened.
    EXPECT_TRUE(ends[1].ErrorLine.startsWith("Error opening filters: movie="))
        << ends[1].ErrorLine.toStdString();
    EXPECT_TRUE(ends[3].RunEnded);
    EXPECT_FALSE(ends[3].AllConverted);
    EXPECT_EQ(batch.FailedCount(), 1);
    // The third output has content, so the run went on past the failure.
    EXPECT_TRUE(QFileInfo(list.TopLevel(2)->Item.OutputOptions.FileName).size() > 0)
        << "the task after the failure still ran";
}

// Converts one second of the same source with four stored profiles and probes each output's
// container and codecs.
TEST_F(BatchTest, EveryProfileConvertsIntoItsContainer) {
    ASSERT_TRUE(LoadFormatProfiles(QStringLiteral(REELCASTER_FORMAT_FILE)));
    const struct {
        const char* Profile;
        const char* Format;
        const char* Video;
        const char* Audio;
    } cases[] = {{"FLV for the web, 512 Kbps", "flv", "flv1", "mp3"},
                 {"MP4 MPEG-4 for phones and tablets", "mov,mp4,m4a,3gp,3g2,mj2", "mpeg4", "aac"},
                 {"AVI MPEG-4 for DVD players", "avi", "mpeg4", "mp3"},
                 {"FLV H.264 high quality", "flv", "h264", "aac"}};
    for (const auto& c : cases) {
        TJobRow* row = Add(testmedia::Path(testmedia::kH264Aac));
        TFormatChoice choice;
        QString error;
        // Each profile is found by its name, then given a small size and a volume of 256.
        ASSERT_TRUE(ProfileChoice(ProfileRowNamed(c.Profile), choice, &error));
        choice.Width = "320";
        choice.Height = "240";
        choice.Volume = "256";
        ASSERT_TRUE(ApplyFormatChoice(choice, list, *row, folder, &error)) << error.toStdString();
        row->Item.OutputOptions.Duration = 1000000; // a second is enough
    }
    TFFEncoder encoder;
    TConversionBatch batch(encoder, logger);
    FakeQuestion question({});
    batch.Build(list, question);
    ASSERT_EQ(encoder.TaskCount(), 4);
    const std::vector<TBatchEndView> ends = Run(encoder, batch);
    ASSERT_TRUE(!ends.empty() && ends.back().AllConverted) << log.join('\n').toStdString();
    for (int i = 0; i < 4; ++i) {
        const QJsonDocument probe = FFprobe(batch.TaskOutputName(i));
        // Outputs are probed in task order, which follows the order the rows were added, so task i
        // belongs to case i.
        EXPECT_EQ(probe["format"]["format_name"].toString(), cases[i].Format) << cases[i].Profile;
        QStringList codecs;
        for (const QJsonValue& stream : probe["streams"].toArray())
            codecs << stream["codec_name"].toString();
        // Sorting both lists makes the check independent of the order of streams in the file.
        codecs.sort();
        QStringList expected{cases[i].Video, cases[i].Audio};
        expected.sort();
        EXPECT_EQ(codecs, expected) << cases[i].Profile;
    }
}

// A watermark picture whose name holds characters with meaning in a filter graph (comma, brackets,
// semicolon, quote, colon, equals) must still be found and drawn.
TEST_F(BatchTest, APictureWithAwkwardCharactersStillConverts) {
    QImage logo(32, 24, QImage::Format_RGB32);
    logo.fill(Qt::red);
    const QString picture = dir.filePath("logo, [v2]; it's: a=b best.png");
    ASSERT_TRUE(logo.save(picture));
    TJobRow* row = Add(testmedia::Path(testmedia::kH264Aac));
    row->Item.WaterMarkType = wmPicture;
    row->Item.WaterMark.PictureFile = picture;
    // The picture covers x 100..131 and y 50..73 of the output frame.
    row->Item.WaterMark.OutputRect = QRect(100, 50, 32, 24);
    row->Item.OutputOptions.Duration = 1000000;
    TFFEncoder encoder;
    TConversionBatch batch(encoder, logger);
    FakeQuestion question({});
    batch.Build(list, question);
    const std::vector<TBatchEndView> ends = Run(encoder, batch);
    ASSERT_TRUE(!ends.empty() && ends.back().AllConverted) << ends.front().ErrorLine.toStdString();
    // A frame half a second in, after the watermark is on.
    const QImage frame = FFmpegFrameAt(batch.TaskOutputName(0), 0.5);
    ASSERT_FALSE(frame.isNull());
    // (116, 62) lies inside the rectangle; the loose thresholds allow for colour lost in encoding
    // while still telling red from the video behind it.
    EXPECT_GT(frame.pixelColor(116, 62).red(), 180);
    EXPECT_LT(frame.pixelColor(116, 62).green(), 90);
}

// Building the batch writes nothing: earlier outputs stay as they were until their task has
// converted, and a new output does not exist before its task ends.
TEST_F(BatchTest, BuildingTouchesNoFile) {
    TJobRow* replaced = Add(testmedia::Path(testmedia::kH264Aac));
    TJobRow* fresh = Add(testmedia::Path(testmedia::kMpeg4Mp3Avi));
    const QString earlier = replaced->Item.OutputOptions.FileName;
    {
        QFile file(earlier);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("an earlier conversion");
    }
    TFFEncoder encoder;
    TConversionBatch batch(encoder, logger);
    FakeQuestion question({TReplaceAnswer::Yes});
    batch.Build(list, question);
    ASSERT_EQ(encoder.TaskCount(), 2);
    // Build records the user's Yes on the row's output options instead of deleting the file.
    EXPECT_TRUE(replaced->Item.OutputOptions.Overwrite) << "the user agreed";
    EXPECT_FALSE(fresh->Item.OutputOptions.Overwrite) << "nothing was there to replace";
    QFile file(earlier);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "an earlier conversion");
    EXPECT_FALSE(QFileInfo::exists(fresh->Item.OutputOptions.FileName));

    const std::vector<TBatchEndView> ends = Run(encoder, batch);
    ASSERT_FALSE(ends.empty());
    EXPECT_TRUE(ends.back().AllConverted);
    // After the run the replaced output holds the new conversion of the roughly five-second
    // source, not the earlier text.
    EXPECT_NEAR(FFprobe(earlier)["format"]["duration"].toString().toDouble(), 5.0, 0.1);
}

// An item whose output is a file the batch reads (its own source, another item's, under any
// name) is refused with the reason; the others convert and no input changes.
TEST_F(BatchTest, AnOutputThatIsAnInputIsRefused) {
    const QString source = dir.filePath("clip.flv");
    ASSERT_TRUE(QFile::copy(testmedia::Path(testmedia::kH264Aac), source));
    TJobRow* self = Add(source);
    TJobRow* other = Add(testmedia::Path(testmedia::kMpeg4Mp3Avi));
    TJobRow* fine = Add(testmedia::Path(testmedia::kAudioOnly));
    // A newly added item's output name differs from its source even when both are in the same
    // folder with the same extension.
    EXPECT_NE(self->Item.OutputOptions.FileName, source) << "a new item's name avoids its source";
    self->Item.OutputOptions.FileName = source;
    // The same file under another spelling, reached through "./", must be recognised as well.
    other->Item.OutputOptions.FileName = dir.path() + "/./clip.flv";
    const QByteArray before = [&] {
        QFile file(source);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    TFFEncoder encoder;
    TConversionBatch batch(encoder, logger);
    // YesToAll is offered but never used: an input is refused before any question.
    FakeQuestion question({TReplaceAnswer::YesToAll});
    batch.Build(list, question);
    EXPECT_TRUE(question.Asked.isEmpty()) << "an input is not offered for replacing";
    // Only the audio item gets a task; both other rows are refused.
    EXPECT_EQ(encoder.TaskCount(), 1);
    // Each failure starts with the item's name followed by the output path exactly as it was
    // written.
    EXPECT_EQ(batch.Failures(),
              QStringList({"clip.flv: " + source + " is one of the files being converted",
                           "clip.flv: " + dir.path() +
                               "/./clip.flv is one of the files being "
                               "converted"}));
    const std::vector<TBatchEndView> ends = Run(encoder, batch);
    EXPECT_FALSE(ends.back().AllConverted);
    EXPECT_TRUE(QFileInfo::exists(fine->Item.OutputOptions.FileName));
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compares against bytes read before the build, so any write to the source during the run
    // would show.
    EXPECT_EQ(file.readAll(), before) << "the source is byte for byte what it was";
}

// A merge converts all of its members or nothing.
TEST_F(BatchTest, AMergeThatCannotTakeEveryMemberFails) {
    // One more source than the encoder accepts as inputs, so the merge cannot take all of them.
    for (int i = 0; i < TCustomEncoder::kMaxFiles + 1; ++i)
        Add(testmedia::Path(testmedia::kAudioOnly));
    for (int i = 0; i < list.TopLevelCount(); ++i)
        list.SetSelected(list.TopLevel(i), true);
    TJobRow* merge = list.MergeSelected(folder);
    ASSERT_NE(merge, nullptr);
    // Every row but the last, the merge, is unchecked so that only the merge is attempted.
    for (int i = 0; i < list.TopLevelCount() - 1; ++i)
        list.SetChecked(list.TopLevel(i), false);

    TFFEncoder encoder;
    TConversionBatch batch(encoder, logger);
    FakeQuestion question({});
    batch.Build(list, question);
    // The merge gets no task at all rather than one with 20 inputs.
    EXPECT_EQ(encoder.TaskCount(), 0);
    EXPECT_EQ(batch.Failures(), QStringList{"Merge.flv: Merge failed: max input files 20 reached"});
    // Running with no task still ends the run with a last view.
    const std::vector<TBatchEndView> ends = Run(encoder, batch);
    ASSERT_FALSE(ends.empty());
    EXPECT_FALSE(ends.back().AllConverted) << "never a completed merge with parts missing";
    EXPECT_FALSE(QFileInfo::exists(merge->Item.OutputOptions.FileName));
}

// A merge joins one sound track of each member; a member's subtitles it cannot carry fail it
// with the reason instead of going unheeded.
TEST_F(BatchTest, AMergeHeedsItsMembersTrackChoices) {
    TJobRow* first = Add(testmedia::Path(testmedia::kTracks));
    TJobRow* second = Add(testmedia::Path(testmedia::kTracks));
    // The second member burns in a subtitle stream, which a merge cannot do.
    second->Item.Tracks.Subtitles = TSubtitleUse::Burn;
    second->Item.Tracks.SubtitleStream = 3;
    list.SetSelected(first, true);
    list.SetSelected(second, true);
    TJobRow* merge = list.MergeSelected(folder);
    ASSERT_NE(merge, nullptr);

    TFFEncoder encoder;
    TConversionBatch batch(encoder, logger);
    FakeQuestion question({});
    batch.Build(list, question);
    // The refusal comes from the member and is reported under the merge's name, and nothing is
    // queued.
    EXPECT_EQ(encoder.TaskCount(), 0);
    EXPECT_EQ(batch.Failures(),
              QStringList{"Merge.flv: Merge failed: tracks.mkv: A merge cannot burn in subtitles: "
                          "burn them into a file of its own."});
    EXPECT_FALSE(QFileInfo::exists(merge->Item.OutputOptions.FileName));
}

TEST_F(BatchTest, AnOutputThatIsNoRegularFileIsRefused) {
    TJobRow* row = Add(testmedia::Path(testmedia::kAudioOnly));
    row->Item.OutputOptions.FileName = dir.filePath("fifo.flv");
    // mkfifo creates a named pipe at the output path, a file that exists but is not a regular
    // file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(row->Item.OutputOptions.FileName).constData(), 0600), 0);
    TFFEncoder encoder;
    TConversionBatch batch(encoder, logger);
    FakeQuestion question({TReplaceAnswer::Yes});
    batch.Build(list, question);
    // A pipe is refused outright, so even with Yes ready no replace question is asked.
    EXPECT_TRUE(question.Asked.isEmpty());
    EXPECT_EQ(encoder.TaskCount(), 0);
    EXPECT_EQ(batch.Failures(), QStringList{"fifo.flv: " + row->Item.OutputOptions.FileName +
                                            ": Not a regular file"});
}

// Settings that cannot give what they ask (a copied picture cropped after the copy was chosen)
// fail while building, with the formats window's words, and nothing is written for them.
TEST_F(BatchTest, AnItemThatCannotConvertIsRefusedBeforeAnythingIsWritten) {
    TJobRow* cropped = Add(testmedia::Path(testmedia::kH264Aac));
    // Copied video with the frame rate cleared and an MKV container, so the crop is the only
    // setting a copy cannot give.
    cropped->Item.OutputOptions.VideoCodec = "copy";
    cropped->Item.OutputOptions.FrameRate.clear();
    cropped->Item.OutputOptions.FileExt = ".mkv";
    cropped->Item.CropEnabled = true;
    Add(testmedia::Path(testmedia::kH264Aac));
    TFFEncoder encoder;
    TConversionBatch batch(encoder, logger);
    FakeQuestion question({});
    batch.Build(list, question);
    EXPECT_EQ(encoder.TaskCount(), 1);
    // The refused item counts as attempted, beside the one item that got a task.
    EXPECT_EQ(batch.AttemptedCount(), 2);
    const QString refusal = "Copy Video keeps the picture as it is: it cannot crop it.";
    // The log names the item by its source name, while the failure list uses the output's file
    // name.
    EXPECT_TRUE(log.contains("E h264_aac.mp4: " + refusal)) << log.join('\n').toStdString();
    EXPECT_EQ(
        batch.Failures(),
        QStringList{QFileInfo(cropped->Item.OutputOptions.FileName).fileName() + ": " + refusal});
}
