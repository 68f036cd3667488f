/*
 * Exercises the job list, which holds source files, their clips and merge items as a tree of rows,
 * together with the name, size, time and text-fitting helpers it uses. Before each fixture test,
 * the fixture loads the decoding libraries and routes Qt messages through RecordModelComplaints.
 * It then attaches a QAbstractItemModelTester to the list, so every insertion, removal and data
 * change the list announces is checked as it happens, and TearDown turns any recorded complaint
 * into a failure. Rows come from probing real test media with one shared decoder. Clips are made
 * by filling the global clip list and committing it to the focused row. Each fixture test also
 * starts an activity log in a temporary folder, which Log reads back.
 */
#include "core/MrvLog.h"
#include "core/U_TreelistFormat.h"
#include "core/U_TreelistModel.h"

#include "engine/FFLoad.h"
#include "engine/probe/FFDecode.h"

#include "common/TestMedia.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QFile>
#include <QFontMetrics>
#include <QLocale>
#include <QTemporaryDir>

namespace {

// Complaints of the model tester, which checks every change the model announces.
QStringList& ModelComplaints() {
    // The list is a function-local static so that the capture-less handler and the fixture share
    // it. It outlives each test, which is why TearDown clears it.
    static QStringList complaints;
    return complaints;
}

// Only messages in the qt.modeltest category are recorded, which is where the tester reports in
// Warning mode. Other messages are neither recorded nor passed on to the previous handler. The
// null check comes first because a message may carry no category.
void RecordModelComplaints(QtMsgType, const QMessageLogContext& context, const QString& text) {
    if (context.category != nullptr && QLatin1String(context.category) == "qt.modeltest")
        ModelComplaints() << text;
}

class JobListTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal assertion in SetUp skips the test body, so no test probes media when the
        // libraries failed to load.
        ASSERT_TRUE(FFLoader().LoadLibraries(TLibrarySet::All()));
        // The handler is installed before the tester is built, so complaints from the tester's
        // first checks of the list are already captured.
        previousHandler = qInstallMessageHandler(RecordModelComplaints);
        tester = std::make_unique<QAbstractItemModelTester>(
            &list, QAbstractItemModelTester::FailureReportingMode::Warning);
        // Log later reads Log/log1.txt from this same temporary folder.
        StartActivityLog(logDir.path());
    }
    void TearDown() override {
        // The tester is destroyed while the recording handler is still installed. Only then is the
        // previous handler restored.
        ReleaseActivityLog();
        tester.reset();
        qInstallMessageHandler(previousHandler);
        // The joined complaint texts become the failure message. Clearing them afterwards keeps
        // one test's complaints from failing the next.
        EXPECT_TRUE(ModelComplaints().isEmpty()) << ModelComplaints().join('\n').toStdString();
        ModelComplaints().clear();
    }

    // Adds a test file through the list's own entry point. The new row is taken to be the last
    // top-level row.
    TJobRow* Add(const char* media) {
        EXPECT_TRUE(list.AddSourceFile(testmedia::Path(media), decoder, folder));
        return list.TopLevel(list.TopLevelCount() - 1);
    }
    // A plain item with clips made through the clip list, as the clip window does.
    void CommitClips(TJobRow* owner, int count) {
        // CommitClipList reads this shared list, so it is emptied first and holds only the clips
        // built here.
        ClipList().clear();
        for (int i = 0; i < count; ++i) {
            TClipFile clip;
            clip.ClipName = QStringLiteral("clip%1").arg(i + 1);
            // Clip i spans i to i+1 seconds in microseconds. With count 3 the clips are 0–1 s, 1–2
            // s and 2–3 s, which later tests see as StartTime 1000000 and EndTime 3000000.
            clip.StartTime = i * 1000000;
            clip.ClipDuration = 1000000;
            clip.EndTime = clip.StartTime + clip.ClipDuration;
            // The remaining clip fields are filled from the owner's item before the clip is
            // queued.
            SetClipDefaults(clip, owner->Item);
            ClipList().append(clip);
        }
        // The commit goes to the owner of the focused row, so focusing the owner makes it the
        // target.
        list.SetFocused(owner);
        list.CommitClipList(folder);
    }
    QString Log() {
        // An unopened log yields an empty string, so the contains() checks on it then fail instead
        // of crashing.
        QFile file(logDir.filePath("Log/log1.txt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir logDir;
    // The trailing slash lets expected names be built as folder plus file name.
    const QString folder = QStringLiteral("/videos/out/");
    // One decoder is reused for every probe. The first test checks that it is closed again after
    // an add.
    TFFDecoder decoder;
    TJobList list;
    // Because it is declared after the list, the tester is destroyed before the model it watches,
    // even without the reset in TearDown.
    std::unique_ptr<QAbstractItemModelTester> tester;
    QtMessageHandler previousHandler = nullptr;
};

} // namespace

// Three adds of one file get names made unique with _1 and _2 suffixes. Each row is also checked
// for the defaults the probe and format give it.
TEST_F(JobListTest, AddingTheSameFileGivesUniqueNames) {
    for (int i = 0; i < 3; ++i)
        Add(testmedia::kH264Aac);
    ASSERT_EQ(list.TopLevelCount(), 3);
    const QStringList names = {"h264_aac.flv", "h264_aac_1.flv", "h264_aac_2.flv"};
    for (int i = 0; i < 3; ++i) {
        const TJobRow* row = list.TopLevel(i);
        EXPECT_EQ(row->Item.OutputOptions.FileName, folder + names[i]);
        EXPECT_TRUE(row->Checked);
        EXPECT_EQ(row->Item.SourceFrameSize, "320x240");
        EXPECT_EQ(row->Item.OutputFrameSize, "320x240");
        EXPECT_EQ(row->Item.FormatIndex, 1);
        EXPECT_EQ(row->Item.OutputOptions.VideoCodec, "flv");
        EXPECT_EQ(row->Item.OutputOptions.AudioCodec, "libmp3lame");
        EXPECT_EQ(row->Item.OutputOptions.Info.Timestamp, 0.0);
        EXPECT_EQ(row->Item.InputOptions.StartTime, kTimeNotSet);
        // Durations are in microseconds. The media runs about five seconds, and the tolerance
        // allows a small difference from exactly 5000000.
        EXPECT_NEAR(row->Item.Duration, 5000000, 50000);
    }
    // Each add selects and focuses its row; after the third add, the first row is no longer
    // selected.
    EXPECT_TRUE(list.TopLevel(2)->Selected) << "the new row is selected and focused";
    EXPECT_FALSE(list.TopLevel(0)->Selected);
    EXPECT_EQ(list.Focused(), list.TopLevel(2));
    EXPECT_EQ(decoder.FormatContext(), nullptr) << "the probe is closed again";
    // The log breaks the line with CRLF and indents the continuation by 23 spaces. The match stops
    // at the parenthesis after the codec name.
    EXPECT_TRUE(Log().contains("    Success to Load File " + testmedia::Path(testmedia::kH264Aac) +
                               "\r\n" + QString(23, ' ') + "Video Encoder: [h264("));
}

// A file of random bytes fails the probe. Nothing is added, and the log gets both the decoder's
// error text and the failure line.
TEST_F(JobListTest, AFileThatCannotBeOpenedIsNotAdded) {
    const QString path = testmedia::Path(testmedia::kRandomBytes);
    EXPECT_FALSE(list.AddSourceFile(path, decoder, folder));
    EXPECT_EQ(list.TopLevelCount(), 0);
    const QString log = Log();
    EXPECT_TRUE(log.contains("  " + path + ": Invalid data found when processing input\r\n"));
    EXPECT_TRUE(log.contains("  Failed to load File  " + path + "\r\n"));
}

// The item's size is its film's: not a cover after it, not a cover or an empty stream alone.
TEST_F(JobListTest, TheItemsSizeIsItsFilms) {
    const struct {
        const char* File;
        const char* Size;
    } cases[] = {{testmedia::kAudioOnly, "0x0"},
                 {testmedia::kCoverAfterFilm, "320x240"},
                 {testmedia::kWithCover, "0x0"},
                 {testmedia::kEmptyVideo, "0x0"},
                 {testmedia::kRotated90, "360x640"}};
    // All cases add to one list, but only the reported frame size is compared.
    for (const auto& c : cases)
        EXPECT_EQ(Add(c.File)->Item.SourceFrameSize, c.Size) << c.File;
}

TEST_F(JobListTest, ColumnsIconsAndHints) {
    std::array<QIcon, TJobList::RowIconCount> icons;
    // The icons are distinct objects, and each one's cacheKey identifies which entry the list
    // later returns.
    for (int i = 0; i < TJobList::RowIconCount; ++i) {
        QPixmap pixmap(8, 8);
        pixmap.fill(QColor(i * 80, 0, 0));
        icons[i] = QIcon(pixmap);
    }
    list.SetRowIcons(icons);
    TJobRow* plain = Add(testmedia::kH264Aac);
    // Committing a clip unchecks the plain item, which the checks on plain below rely on.
    CommitClips(plain, 1);
    Add(testmedia::kMpeg4Mp3Avi);
    // The second add already selected row 1. Row 0 is added, so MergeSelected sees two rows.
    list.SetSelected(list.TopLevel(0), true);
    list.SetSelected(list.TopLevel(1), true);
    TJobRow* merge = list.MergeSelected(folder);
    ASSERT_NE(merge, nullptr);

    auto text = [&](const TJobRow* row, int column) {
        return list.data(list.IndexOf(row, column), Qt::DisplayRole).toString();
    };
    EXPECT_EQ(text(plain, TJobList::ColInput), "h264_aac.mp4");
    EXPECT_EQ(text(plain, TJobList::ColTotalTime), "00:00:05");
    EXPECT_FALSE(plain->Checked) << "its clip is converted instead";
    EXPECT_EQ(text(plain, TJobList::ColOutputName), "") << "unchecked: no output name";
    // The output-name cell of an unchecked row is also not editable.
    EXPECT_FALSE(list.flags(list.IndexOf(plain, TJobList::ColOutputName)) & Qt::ItemIsEditable);
    const TJobRow* clip = plain->Children.front().get();
    EXPECT_EQ(text(clip, TJobList::ColInput), "clip1");
    // Clips and merges write no source file of their own, so the size column shows a dash.
    EXPECT_EQ(text(clip, TJobList::ColFileSize), "-");
    EXPECT_EQ(text(clip, TJobList::ColTotalTime), "00:00:01");
    EXPECT_EQ(text(merge, TJobList::ColFileSize), "-");
    // A merge goes by the name of the file it writes, also after a rename.
    EXPECT_EQ(text(merge, TJobList::ColInput), "Merge.flv");
    EXPECT_EQ(text(merge, TJobList::ColOutputName), "Merge.flv");
    ASSERT_TRUE(list.Rename(merge, "Holiday"));
    EXPECT_EQ(text(merge, TJobList::ColInput), "Holiday.flv");
    EXPECT_EQ(text(merge, TJobList::ColOutputName), "Holiday.flv");

    auto icon = [&](const TJobRow* row) {
        // The icon is read from the first column's index, the one IndexOf gives with no column.
        return list.data(list.IndexOf(row), Qt::DecorationRole).value<QIcon>().cacheKey();
    };
    EXPECT_EQ(icon(plain), icons[TJobList::riPlainItem].cacheKey());
    EXPECT_EQ(icon(merge), icons[TJobList::riMergeItem].cacheKey());
    EXPECT_EQ(icon(clip), icons[TJobList::riClip].cacheKey());
    // A member of a merge is shown as a plain item, not as a merge or a clip.
    EXPECT_EQ(icon(merge->Children.front().get()), icons[TJobList::riPlainItem].cacheKey())
        << "a member";

    EXPECT_EQ(list.data(list.IndexOf(clip, TJobList::ColInput), Qt::ToolTipRole), "clip1");
    // The tooltip holds the bare file name. The clip's full output name is the folder plus
    // h264_aac_1.flv.
    EXPECT_EQ(list.data(list.IndexOf(clip, TJobList::ColOutputName), Qt::ToolTipRole).toString(),
              "h264_aac_1.flv");
    // The total-time column has no tooltip, so the variant is invalid.
    EXPECT_FALSE(list.data(list.IndexOf(clip, TJobList::ColTotalTime), Qt::ToolTipRole).isValid());

    plain->Item.Duration = -1;
    EXPECT_EQ(text(plain, TJobList::ColTotalTime), "") << "an unknown length shows nothing";
    // Looking the header up by raw column number pins Output Name to the fourth column.
    EXPECT_EQ(list.headerData(3, Qt::Horizontal, Qt::DisplayRole), "Output Name");
}

TEST_F(JobListTest, RenameRule) {
    for (int i = 0; i < 3; ++i)
        Add(testmedia::kH264Aac);
    TJobRow* first = list.TopLevel(0);
    const QModelIndex cell = list.IndexOf(first, TJobList::ColOutputName);
    // The edit role gives and takes only the stem. The list adds the folder and the .flv extension
    // itself.
    EXPECT_EQ(list.data(cell, Qt::EditRole), "h264_aac") << "the editor shows no extension";

    // setData returns false when nothing changes, which covers both the same name and an empty
    // one.
    EXPECT_FALSE(list.setData(cell, "h264_aac", Qt::EditRole)) << "its own name: no change";
    EXPECT_FALSE(list.setData(cell, "", Qt::EditRole));
    // h264_aac_1 is already the second row's name, so the first row gets h264_aac_1_1.flv instead.
    EXPECT_TRUE(list.setData(cell, "h264_aac_1", Qt::EditRole));
    EXPECT_EQ(first->Item.OutputOptions.FileName, folder + "h264_aac_1_1.flv")
        << "a name another row uses gets _1";
    EXPECT_TRUE(list.setData(cell, "holiday", Qt::EditRole));
    EXPECT_EQ(first->Item.OutputOptions.FileName, folder + "holiday.flv");

    list.SetChecked(first, false);
    EXPECT_FALSE(list.Rename(first, "other")) << "unchecked rows are not renamed";
}

// Names are cut at the last dot of the file-name part only; the folder is kept as written.
TEST(OutputNames, ExtensionsAreTheFileNamesOwn) {
    TJobList list;
    const struct {
        const char* Path;
        const char* Expected;
    } cases[] = {
        {"/v.d/out/clip.mp4", "/v.d/out/clip.flv"},      {"/v.d/out/clip", "/v.d/out/clip.flv"},
        {"/v.d/out/a.b.c", "/v.d/out/a.b.flv"},          {"/v.d/out/.hidden", "/v.d/out/.flv"},
        {"/v.d/out/trailing.", "/v.d/out/trailing.flv"}, {"relative.mov", "relative.flv"},
    };
    // Only the file-name part is cut. a.b.c loses only .c, .hidden is all extension and becomes
    // .flv, and a trailing dot leaves an empty extension that .flv replaces. The dot in v.d is
    // never touched.
    for (const auto& c : cases) {
        EXPECT_EQ(list.MakeUniqueOutputName(QString::fromUtf8(c.Path), "flv", "_", nullptr),
                  c.Expected)
            << c.Path;
    }
}

TEST(Formatting, FileSizesSecondsAndFittedTexts) {
    // Sizes use the default locale's grouping and decimal separators, so a locale is pinned before
    // the checks.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const struct {
        int64_t Bytes;
        const char* Text;
    } sizes[] = {{0, "0.00 B"},
                 {1024, "1,024.00 B"},
                 {1025, "1.00 K"},
                 {1536 * 1024, "1.50 M"},
                 {1024LL * 1024 * 1024, "1,024.00 M"},
                 {3LL * 1024 * 1024 * 1024, "3.00 G"}};
    // A unit is kept up to and including 1024 of it. 1024 bytes show as 1,024.00 B, 1025 moves to
    // 1.00 K, 1 GiB still shows as 1,024.00 M, and 3 GiB shows as 3.00 G.
    for (const auto& s : sizes)
        EXPECT_EQ(FormatFileSize(s.Bytes).toStdString(), s.Text) << s.Bytes;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // German swaps the separators: a dot groups thousands and a comma marks decimals.
    EXPECT_EQ(FormatFileSize(1024), "1.024,00 B");
    // Resetting to the C locale keeps later tests in this binary from inheriting German
    // separators.
    QLocale::setDefault(QLocale::c());

    const struct {
        int64_t Seconds;
        const char* Text;
    } times[] = {{0, "00:00:00"},     {59, "00:00:59"},    {3661, "01:01:01"},
                 {86399, "23:59:59"}, {86400, "24:00:00"}, {360000, "100:00:00"},
                 {-5, "00:00:00"}};
    // Hours do not wrap at 24 and may grow past two digits, so 360000 s gives 100:00:00. A
    // negative count shows as zero.
    for (const auto& t : times) {
        EXPECT_EQ(FormatSeconds(t.Seconds).toStdString(), t.Text);
        // Only non-negative cases round-trip, since -5 formats as 00:00:00, which parses back to
        // 0.
        if (t.Seconds >= 0) {
            bool ok = false;
            EXPECT_EQ(ParseSeconds(t.Text, &ok), t.Seconds);
            EXPECT_TRUE(ok);
        }
    }
    // ok starts true, so each failing parse must clear it for the check to pass.
    bool ok = true;
    // ParseSeconds wants exactly three digit fields and whole seconds. Anything else gives 0 with
    // ok false.
    EXPECT_EQ(ParseSeconds("1:2", &ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(ParseSeconds("01:xx:03", &ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(ParseSeconds("00:00:01.5", &ok), 0) << "whole seconds only";
    EXPECT_FALSE(ok);

    const struct {
        const char* Text;
        std::optional<int64_t> Microseconds;
    } typed[] = {{"90", 90000000},
                 {"1:30", 90000000},
                 {"00:01:30", 90000000},
                 {" 1:02:03.25 ", 3723250000},
                 {"0.0000005", 1},
                 {"2.", std::nullopt},
                 {".5", std::nullopt},
                 {"-1", std::nullopt},
                 {"1:2:3:4", std::nullopt},
                 {"", std::nullopt},
                 {"1::3", std::nullopt},
                 {"+5", std::nullopt},
                 {"99999999999:00:00", std::nullopt},
                 // Exact to the µs however long (a double would be off by hundreds here).
                 {"1333333133:3331:3", INT64_C(4799999478663000000)},
                 {"2562047788:00:54.775807", INT64_MAX},
                 {"2562047788:00:54.775808", std::nullopt},
                 {"0.1234565", 123457},
                 {"0.12345649", 123456}};
    // ParseTime takes one to three fields and trims spaces. " 1:02:03.25 " is 3600+120+3.25 s =
    // 3723250000 µs. Minutes above 59 are accepted (3331 min), and the hour count is bounded only
    // by int64: 2562047788 h plus 54.775807 s is INT64_MAX µs, and one more µs is refused. The
    // seventh decimal rounds half up (0.1234565 gives 123457), while 0.12345649 gives 123456.
    // Signs, empty fields, and a dot without digits on both sides are refused.
    for (const auto& t : typed)
        EXPECT_EQ(ParseTime(t.Text), t.Microseconds) << t.Text;

    const QFontMetrics metrics{QFont()};
    // Widths are given in multiples of the default font's advance for 'a'.
    const int letter = metrics.horizontalAdvance('a');
    // Ten letters fit exactly in ten widths. With eleven, the text is cut to end in three dots.
    // With room for two letters, only the dots remain.
    EXPECT_EQ(FitLabelText(metrics, letter * 10, "abcdefghij"), "abcdefghij");
    EXPECT_EQ(FitLabelText(metrics, letter * 10, "abcdefghijk"), "abcdefg...");
    EXPECT_EQ(FitLabelText(metrics, letter * 2, "abcdefghijk"), "...");
}

// Covers which row counts as the selected item and which row receives clips.
TEST_F(JobListTest, SelectedItemAndClipOwner) {
    TJobRow* a = Add(testmedia::kH264Aac);
    TJobRow* b = Add(testmedia::kH264Aac);
    CommitClips(a, 2);
    list.DeselectAll();
    EXPECT_EQ(list.GetSelectedItem(), nullptr);
    list.SetSelected(a->Children[1].get(), true);
    EXPECT_EQ(list.GetSelectedItem(), a->Children[1].get());
    list.SetSelected(b, true);
    // Here the selected top-level row wins over the clip that was selected before it.
    EXPECT_EQ(list.GetSelectedItem(), b) << "a selected top-level row comes first";
    list.SetFocused(a->Children[0].get());
    // A focused clip gives its parent as the clip owner, and a focused top-level row gives itself.
    EXPECT_EQ(list.GetClipOwner(), a);
    list.SetFocused(b);
    EXPECT_EQ(list.GetClipOwner(), b);
}

TEST_F(JobListTest, CommittingTwoClipsOverThree) {
    TJobRow* owner = Add(testmedia::kH264Aac);
    CommitClips(owner, 3);
    ASSERT_EQ(owner->Children.size(), 3u);
    EXPECT_FALSE(owner->Checked);
    const QString firstName = owner->Children[0]->Item.OutputOptions.FileName;
    // Clip names continue the owner's stem from _1, since the owner keeps h264_aac.flv.
    EXPECT_EQ(firstName, folder + "h264_aac_1.flv");
    EXPECT_EQ(owner->Children[2]->Item.OutputOptions.FileName, folder + "h264_aac_3.flv");
    EXPECT_EQ(owner->Children[1]->Item.InputOptions.StartTime, 1000000);
    EXPECT_EQ(owner->Children[1]->Item.InputOptions.FileName, owner->Item.InputOptions.FileName);

    // The owner is checked again so the final check shows that the recommit unchecks it once more.
    list.SetChecked(owner, true);
    // LoadClipList copies the owner's clips back into the shared clip list for editing.
    list.LoadClipList(owner);
    ASSERT_EQ(ClipList().size(), 3);
    EXPECT_EQ(ClipList()[2].EndTime, 3000000);
    // The last clip is dropped, and the first is moved, lengthened and given another output file
    // name.
    ClipList().removeLast();
    ClipList()[0].StartTime = 500000;
    ClipList()[0].ClipDuration = 2000000;
    ClipList()[0].OutputOptions.FileName = "/elsewhere/x.flv";
    // Focusing a clip instead of its owner still commits to the owner.
    list.SetFocused(owner->Children[1].get());
    list.CommitClipList(folder);

    ASSERT_EQ(owner->Children.size(), 2u);
    const TFileOption& first = owner->Children[0]->Item;
    EXPECT_EQ(first.InputOptions.StartTime, 500000);
    EXPECT_EQ(first.OutputOptions.Duration, 2000000);
    EXPECT_EQ(first.Duration, 2000000);
    EXPECT_EQ(first.OutputOptions.FileName, firstName) << "an updated clip keeps its output name";
    EXPECT_EQ(first.DisplayName, "clip1");
    EXPECT_FALSE(owner->Checked);
    // The commit empties the shared clip list.
    EXPECT_TRUE(ClipList().isEmpty());
}

// Clips are cut from an item that already has its format: they start in it.
TEST_F(JobListTest, ClipsKeepTheirItemsFormat) {
    TJobRow* owner = Add(testmedia::kH264Aac);
    TFileOption& item = owner->Item;
    // The item is given another format and its own settings before the clips are made from it.
    item.FormatIndex = 3;
    item.OutputFrameSize = "640x360";
    item.OutputOptions.FileExt = ".mp4";
    item.OutputOptions.VideoCodec = "libx264";
    item.OutputOptions.VideoBitrate = 1500000;
    item.OutputOptions.AudioCodec = "aac";
    item.OutputOptions.FileName = folder + "h264_aac.mp4";
    CommitClips(owner, 2);
    ASSERT_EQ(owner->Children.size(), 2u);
    for (const auto& child : owner->Children) {
        const TFileOption& clip = child->Item;
        EXPECT_EQ(clip.FormatIndex, 3);
        EXPECT_EQ(clip.SourceFrameSize, "320x240");
        EXPECT_EQ(clip.OutputFrameSize, "640x360");
        EXPECT_EQ(clip.OutputOptions.VideoCodec, "libx264");
        EXPECT_EQ(clip.OutputOptions.VideoBitrate, 1500000);
        EXPECT_EQ(clip.OutputOptions.AudioCodec, "aac");
        EXPECT_EQ(clip.OutputOptions.Duration, 1000000);
    }
    // Clip names take the item's .mp4 extension, not .flv.
    EXPECT_EQ(owner->Children[0]->Item.OutputOptions.FileName, folder + "h264_aac_1.mp4");
    EXPECT_EQ(owner->Children[1]->Item.OutputOptions.FileName, folder + "h264_aac_2.mp4");
    EXPECT_EQ(item.OutputOptions.Duration, TOutputOptions().Duration) << "the item is not cut";
}

// An item knows its source's tracks from the probe; its clips know them too and start from
// its choice among them.
TEST_F(JobListTest, ItemsAndTheirClipsKnowTheSourcesTracks) {
    TJobRow* owner = Add(testmedia::kTracks);
    TFileOption& item = owner->Item;
    QList<int> streams;
    for (const TMediaTrack& track : item.SourceTracks)
        streams << track.StreamIndex;
    // The probe lists the sound and subtitle streams of the test file by their stream indexes.
    EXPECT_EQ(streams, (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(item.Tracks, TTrackChoice()) << "a new item takes the file's own sound, no subtitles";

    item.Tracks.AudioStream = 2;
    item.Tracks.Subtitles = TSubtitleUse::Burn;
    item.Tracks.SubtitleStream = 4;
    // The choice is set on the item before the commit, so the clips must carry this choice, not
    // the default one.
    CommitClips(owner, 2);
    ASSERT_EQ(owner->Children.size(), 2u);
    for (const auto& child : owner->Children) {
        EXPECT_EQ(child->Item.SourceTracks, item.SourceTracks);
        EXPECT_EQ(child->Item.Tracks, item.Tracks);
    }
    // The plain test file lists a single track.
    EXPECT_EQ(Add(testmedia::kH264Aac)->Item.SourceTracks.size(), 1);
}

TEST_F(JobListTest, ChangingTheOutputFolder) {
    TJobRow* a = Add(testmedia::kH264Aac);
    CommitClips(a, 1);
    Add(testmedia::kMpeg4Mp3Avi);
    list.SetSelected(list.TopLevel(0), true);
    list.SetSelected(list.TopLevel(1), true);
    TJobRow* merge = list.MergeSelected(folder);
    const QString memberName = merge->Children[0]->Item.OutputOptions.FileName;

    // Top-level items, clips and the merge move to the new folder with their file names. Members
    // of a merge keep their full path.
    list.ChangeOutputFolder("/new/");
    EXPECT_EQ(a->Item.OutputOptions.FileName, "/new/h264_aac.flv");
    EXPECT_EQ(a->Children[0]->Item.OutputOptions.FileName, "/new/h264_aac_1.flv");
    EXPECT_EQ(merge->Item.OutputOptions.FileName, "/new/Merge.flv");
    EXPECT_EQ(merge->Children[0]->Item.OutputOptions.FileName, memberName) << "members keep theirs";
}

TEST_F(JobListTest, MergingSelectedRows) {
    TJobRow* a = Add(testmedia::kH264Aac);
    CommitClips(a, 2);
    TJobRow* b = Add(testmedia::kMpeg4Mp3Avi);
    list.DeselectAll();
    EXPECT_EQ(list.MergeSelected(folder), nullptr) << "fewer than two rows";
    list.SetSelected(b, true);
    // A single selected row is not enough to merge either.
    EXPECT_EQ(list.MergeSelected(folder), nullptr);

    // A clip can join a merge together with a top-level row.
    list.SetSelected(a->Children[1].get(), true);
    TJobRow* merge = list.MergeSelected(folder);
    ASSERT_NE(merge, nullptr);
    EXPECT_EQ(merge->Item.DisplayName, "Merge.flv");
    EXPECT_TRUE(merge->Item.IsMerge);
    EXPECT_TRUE(merge->Item.OutputOptions.Join);
    EXPECT_TRUE(merge->Checked);
    EXPECT_TRUE(merge->Selected);
    EXPECT_EQ(list.SelectedCount(), 1);
    ASSERT_EQ(merge->Children.size(), 2u);
    // Members follow the list's order, not the selection order. The clip under a comes first
    // although it was selected after b.
    EXPECT_EQ(merge->Children[0]->Item.InputOptions.StartTime, 1000000) << "the clip first";
    EXPECT_EQ(merge->Children[1]->Item.InputOptions.FileName, b->Item.InputOptions.FileName);
    EXPECT_FALSE(b->Checked) << "a plain item taken whole is unchecked";
    EXPECT_TRUE(a->Children[1]->Checked) << "a clip keeps its check box";
    // The merge lasts as long as its members together: the 1 s clip plus all of b.
    EXPECT_EQ(merge->Item.Duration, 1000000 + b->Item.Duration);
    // The merge's start is its first member's start.
    EXPECT_EQ(merge->Item.InputOptions.StartTime, 1000000);
    EXPECT_EQ(merge->Item.SourceFrameSize, "320x240");
    // A member converts its source with the source's settings, at the source's size, but does
    // not take its name in the list or its profile.
    const TFileOption& member = merge->Children[0]->Item;
    const TFileOption& clip = a->Children[1]->Item;
    EXPECT_EQ(member.OutputOptions, clip.OutputOptions);
    EXPECT_EQ(member.InputOptions, clip.InputOptions);
    EXPECT_EQ(member.WaterMark, clip.WaterMark);
    EXPECT_EQ(member.Duration, clip.Duration);
    EXPECT_EQ(member.OutputFrameSize, clip.SourceFrameSize);
    EXPECT_TRUE(member.DisplayName.isEmpty());
    EXPECT_FALSE(member.IsMerge);
    EXPECT_EQ(member.FormatIndex, 0);

    // A merge of the merge and a plain item copies the old members.
    list.DeselectAll();
    list.SetSelected(merge, true);
    list.SetSelected(a, true);
    // Selecting the old merge and a gives three members: the two copied members plus a.
    TJobRow* second = list.MergeSelected(folder);
    ASSERT_EQ(second->Children.size(), 3u);
    // The name Merge.flv is taken by the first merge, so the new one gets _1.
    EXPECT_EQ(second->Item.DisplayName, "Merge_1.flv") << "the file it writes";
    EXPECT_EQ(second->Item.OutputOptions.FileName, folder + "Merge_1.flv");
    EXPECT_TRUE(merge->Checked) << "the old merge item stays as it was";
}

// A merge that begins with sound alone takes its picture size from its first picture.
TEST_F(JobListTest, AMergeIsAsLargeAsItsFirstPicture) {
    TJobRow* sound = Add(testmedia::kAudioOnly);
    Add(testmedia::kRotated90); // selected as it is added
    list.SetSelected(sound, true);
    TJobRow* merge = list.MergeSelected(folder);
    ASSERT_NE(merge, nullptr);
    EXPECT_EQ(merge->Item.SourceFrameSize, "360x640");
    EXPECT_EQ(merge->Item.OutputFrameSize, "360x640");
    // The merge's input is still its first member's file, the sound file, even though its size
    // comes from the picture.
    EXPECT_EQ(merge->Item.InputOptions.FileName, testmedia::Path(testmedia::kAudioOnly));
}

TEST_F(JobListTest, RemovingMembersKeepsMergeItemsRight) {
    TJobRow* a = Add(testmedia::kH264Aac);
    TJobRow* b = Add(testmedia::kMpeg4Mp3Avi);
    TJobRow* c = Add(testmedia::kVideoOnly);
    for (TJobRow* row : {a, b, c})
        list.SetSelected(row, true);
    TJobRow* merge = list.MergeSelected(folder);
    // These lengths are taken before the removal, to check the merge's length after it.
    const int64_t total = merge->Item.Duration;
    const int64_t firstLength = merge->Children[0]->Item.Duration;

    list.DeselectAll();
    list.SetSelected(merge->Children[0].get(), true);
    // Removing a member shortens the merge and makes the next member its source.
    list.RemoveSelectedItems();
    ASSERT_EQ(merge->Children.size(), 2u);
    EXPECT_EQ(merge->Item.Duration, total - firstLength);
    EXPECT_EQ(merge->Item.InputOptions.FileName, b->Item.InputOptions.FileName)
        << "the next member becomes its source";

    for (const auto& member : merge->Children)
        list.SetSelected(member.get(), true);
    // Removing every member also removes the merge row, leaving a, b and c.
    list.RemoveSelectedItems();
    EXPECT_EQ(list.TopLevelCount(), 3) << "the merge item went with all its members";

    // The checks below use the three remaining top-level rows.
    list.SetAllChecked(false);
    EXPECT_FALSE(list.HasCheckedItem());
    list.SetChecked(list.TopLevel(2), true);
    EXPECT_TRUE(list.HasCheckedItem());
    list.SetAllChecked(true);
    // AllRows includes any child rows, and each must now be checked.
    for (const TJobRow* row : list.AllRows())
        EXPECT_TRUE(row->Checked);
}

TEST_F(JobListTest, DeletingChildrenFromAClip) {
    TJobRow* owner = Add(testmedia::kH264Aac);
    CommitClips(owner, 4);
    // With four clips, false keeps clips 0 and 1 and removes the ones after the given clip. true
    // then also removes the given clip, so starting from clip 0 leaves none.
    list.DeleteChildrenFrom(owner->Children[1].get(), false);
    EXPECT_EQ(owner->Children.size(), 2u);
    list.DeleteChildrenFrom(owner->Children[0].get(), true);
    EXPECT_TRUE(owner->Children.empty());
}
