// The job list as a file: every kind of row written and read back as it was, documents that are
// damaged, older or newer, files written whole, and the keeper that saves the list as it changes.

#include "core/JobListFile.h"
#include "core/JobListKeeper.h"

#include "core/AppSettings.h"
#include "core/MrvLog.h"
#include "core/U_EditWatermark.h"
#include "core/U_FormatsChoice.h"
#include "core/U_TreelistModel.h"
#include "core/U_XML.h"
#include "core/WorkFolders.h"
#include "engine/FFLoad.h"
#include "engine/probe/FFDecode.h"

#include "common/Process.h"
#include "common/TestMedia.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>
#include <span>
#include <thread>
#include <variant>

#include <unistd.h>

namespace {

// One list shared by the message handler and TearDown, which fails the test if any model complaint
// came in.
QStringList& ModelComplaints() {
    static QStringList complaints;
    return complaints;
}

// Only messages of the qt.modeltest category are kept; every other message is dropped, not passed
// on.
void RecordModelComplaints(QtMsgType, const QMessageLogContext& context, const QString& text) {
    if (context.category != nullptr && QLatin1String(context.category) == "qt.modeltest")
        ModelComplaints() << text;
}

// A file that cannot be opened reads as empty, the same as an empty file.
QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only if the file opened and every byte was written.
bool Write(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QStringList FilesIn(const QString& folder) {
    // Hidden and system entries are listed too, so a temporary file left beside a saved file shows
    // up.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A place in a JSON document: keys of objects and positions in arrays.
using TStep = std::variant<int, const char*>;

// `node` with the value at `path` replaced by `value` (removed when it is undefined).
QJsonValue Replaced(const QJsonValue& node, std::span<const TStep> path, const QJsonValue& value) {
    // Walks `path` one step at a time and rebuilds each object or array on the way back up; an
    // undefined result removes the key or array entry instead of storing it.
    if (path.empty())
        return value;
    if (const int* position = std::get_if<int>(&path.front())) {
        QJsonArray array = node.toArray();
        const QJsonValue inner = Replaced(array.at(*position), path.subspan(1), value);
        if (inner.isUndefined())
            array.removeAt(*position);
        else
            array.replace(*position, inner);
        return array;
    }
    const QString key = QString::fromLatin1(std::get<const char*>(path.front()));
    QJsonObject object = node.toObject();
    const QJsonValue inner = Replaced(object.value(key), path.subspan(1), value);
    if (inner.isUndefined())
        object.remove(key);
    else
        object.insert(key, inner);
    return object;
}

// For example {"Rows", 1, "Checked"} with "no" replaces the check of the second row; a document
// that is not a JSON object becomes an empty object first.
QByteArray Changed(const QByteArray& document, std::initializer_list<TStep> path,
                   const QJsonValue& value) {
    const QJsonValue root = QJsonDocument::fromJson(document).object();
    return QJsonDocument(Replaced(root, std::span(path.begin(), path.size()), value).toObject())
        .toJson();
}

const QJsonValue kRemoved{QJsonValue::Undefined};

// The rows of a list as names, each with its children's: "h264_aac.mp4 [clip1, clip2]".
QStringList Shape(const TJobList& list) {
    QStringList rows;
    for (int t = 0; t < list.TopLevelCount(); ++t) {
        const TJobRow* row = list.TopLevel(t);
        QString text = ItemName(row->Item);
        QStringList children;
        for (const auto& child : row->Children)
            children << ItemName(child->Item);
        if (!children.isEmpty())
            text += " [" + children.join(", ") + "]";
        rows << text;
    }
    return rows;
}

class JobListFileTest : public ::testing::Test {
protected:
    // Scaled watermark copies go to a temporary folder of their own, and the activity log goes
    // under the test folder, where Log reads it.
    void SetUp() override {
        ASSERT_TRUE(FFLoader().LoadLibraries(TLibrarySet::All()));
        ASSERT_TRUE(dir.isValid());
        SetTempPath(temp.path());
        StartActivityLog(folder);
        // The tester reports model errors as warnings, which the installed handler collects
        // instead of stopping the test.
        previousHandler = qInstallMessageHandler(RecordModelComplaints);
        tester = std::make_unique<QAbstractItemModelTester>(
            &restored, QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    void TearDown() override {
        // The tester goes first, so anything it reports while going is still collected before the
        // old handler returns.
        tester.reset();
        qInstallMessageHandler(previousHandler);
        EXPECT_TRUE(ModelComplaints().isEmpty()) << ModelComplaints().join('\n').toStdString();
        ModelComplaints().clear();
        // The clip list is shared by every list, so a test's clips must not reach the next test.
        ClipList().clear();
        ReleaseActivityLog();
        ReleaseSettings();
    }

    TJobRow* Add(const char* media) {
        EXPECT_TRUE(list.AddSourceFile(testmedia::Path(media), decoder, folder));
        return list.TopLevel(list.TopLevelCount() - 1);
    }
    // Clips as the clip window commits them: {start, length} in µs.
    void CommitClips(TJobRow* owner, const QList<QPair<int64_t, int64_t>>& pieces) {
        // Clips are numbered clip1, clip2, ... in the order given, with each end time as start
        // plus length.
        ClipList().clear();
        int number = 0;
        for (const auto& [start, length] : pieces) {
            TClipFile clip;
            clip.ClipName = QStringLiteral("clip%1").arg(++number);
            clip.StartTime = start;
            clip.ClipDuration = length;
            clip.EndTime = start + length;
            SetClipDefaults(clip, owner->Item);
            ClipList().append(clip);
        }
        list.SetFocused(owner);
        list.CommitClipList(folder);
    }
    TJobRow* Merge(std::initializer_list<TJobRow*> rows) {
        // Deselecting first makes the merge hold just the rows given.
        list.DeselectAll();
        for (TJobRow* row : rows)
            list.SetSelected(row, true);
        return list.MergeSelected(folder);
    }
    QString Picture(const QString& name, const QSize& size, const QColor& colour) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(colour);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(picture.save(path));
        return path;
    }
    static void SetPictureWatermark(TFileOption& item, const QString& picture, const QRect& at) {
        item.WaterMarkType = wmPicture;
        item.WaterMark.WaterMarkKind = wmPicture;
        item.WaterMark.PictureFile = picture;
        item.WaterMark.OutputRect = at;
        // The view rectangle is put 33 pixels to the right so that mixing it up with the output
        // rectangle would show after a round trip.
        item.WaterMark.PictureViewRect = QRect(at.x() + 33, at.y(), at.width(), at.height());
        // A scaled copy at the output size, as the watermark window leaves it; an empty path means
        // it could not be made.
        item.WaterMark.ScaledPictureFile = SaveScaledWatermark(picture, at.size());
        EXPECT_FALSE(item.WaterMark.ScaledPictureFile.isEmpty());
    }
    // The first log file the activity log writes in the test folder.
    QString Log() { return QString::fromUtf8(Read(folder + "Log/log1.txt")); }

    // A list of each kind of row: a plain item with three clips (the item unchecked, as the
    // clip window leaves it), an item with a picture watermark, and a merge of two items
    // (both unchecked, as a merge leaves them):
    // h264_aac.mp4 [clip1, clip2, clip3], mpeg4_mp3.avi, audio_only.mp3, video_only.mp4,
    // Merge.flv [audio_only.mp3, video_only.mp4].
    QByteArray SmallList() {
        // The third clip lasts only 500 µs.
        CommitClips(Add(testmedia::kH264Aac), {{0, 1000000}, {1000000, 1000000}, {2000000, 500}});
        SetPictureWatermark(Add(testmedia::kMpeg4Mp3Avi)->Item,
                            Picture("logo.png", {24, 16}, Qt::red), QRect(100, 60, 48, 32));
        TJobRow* sound = Add(testmedia::kAudioOnly);
        TJobRow* film = Add(testmedia::kVideoOnly);
        EXPECT_NE(Merge({sound, film}), nullptr);
        return JobListToJson(list);
    }

    QTemporaryDir dir;
    QTemporaryDir temp;
    const QString folder = dir.path() + "/";
    TFFDecoder decoder;
    TJobList list;
    TJobList restored;
    std::unique_ptr<QAbstractItemModelTester> tester;
    QtMessageHandler previousHandler = nullptr;
};

} // namespace

// Every setting of every kind of row comes back as it was: the same items, checks and tree,
// and the same document when written again. The scaled copy of a picture watermark is made
// anew for this run, at the watermark's size.
TEST_F(JobListFileTest, EveryKindOfRowComesBackAsItWas) {
    ASSERT_TRUE(LoadFormatProfiles(QStringLiteral(REELCASTER_FORMAT_FILE)));

    // A profile at another size, a crop and a text watermark with its own font.
    TJobRow* profiled = Add(testmedia::kH264Aac);
    TFormatChoice choice;
    QString error;
    // A stored profile at 640x360 with the volume raised to 300.
    ASSERT_TRUE(ProfileChoice(ProfileRowNamed("MP4 H.264 — plays everywhere"), choice, &error));
    choice.Width = "640";
    choice.Height = "360";
    choice.Volume = "300";
    ASSERT_TRUE(ApplyFormatChoice(choice, list, *profiled, folder, &error)) << error.toStdString();
    {
        TFileOption& item = profiled->Item;
        // An index above 1 shows that a stored profile was chosen, not the first entry.
        ASSERT_GT(item.FormatIndex, 1);
        item.CropEnabled = true;
        item.CropRect = {16, 8, 304, 232};
        item.CropViewRect = {40, 6, 320, 214};
        item.WaterMarkType = wmText;
        item.WaterMark.WaterMarkKind = wmText;
        QFont font(QStringLiteral("DejaVu Serif"));
        font.setPointSize(27);
        font.setBold(true);
        font.setItalic(true);
        item.WaterMark.TextFont = TTextFont{font, QColor(255, 200, 0, 180)};
        // Text with non-ASCII characters, typographic quotes and a line break, to see that none is
        // lost.
        item.WaterMark.WaterMarkText = "© Sommer „2024“\nzweite Zeile";
        item.WaterMark.OutputRect = QRect(20, 30, 200, 40);
        item.WaterMark.TextViewRect = QRect(53, 18, 110, 22);
        item.InputOptions.ExtOptions = "probesize=5000000<CRLF>analyzeduration=1000000";
        // Quotes and a comma inside the options text, which the document must keep as they are.
        item.OutputOptions.ExtOptions = "vf=hue=s=0<CRLF>metadata=comment=\"a, b\"";
        TStreamInfo& info = item.OutputOptions.Info;
        info.Timestamp = 45291.753125;
        info.Year = 2024;
        info.Track = 3;
        info.Title = "Café – Zürich";
        info.Author = "Ana";
        info.Copyright = "(c) nobody";
        info.Comment = "line 1\r\nline 2 \"quoted\" \\ back";
        info.Album = "Sommer";
        info.Genre = "Home video";
        item.OutputOptions.MuxDelay = 0.7f;
        item.OutputOptions.MuxPreload = 0.1f;
        item.FileSize = (int64_t(1) << 53) + 1; // beyond what a JSON number holds exactly
        item.DisplayName = "Sommerfest";
    }

    // Custom settings, a picture watermark and clips, one of them unchecked and one with a
    // watermark of its own.
    TJobRow* pictured = Add(testmedia::kMpeg4Mp3Avi);
    {
        TFileOption& item = pictured->Item;
        const QString logo = Picture("logo.png", {24, 16}, Qt::red);
        SetPictureWatermark(item, logo, QRect(100, 60, 48, 32));
        // The index after all profiles marks the row's settings as custom.
        item.FormatIndex = ProfileCount() + 1;
        item.OutputFrameSize = "480x270";
        TOutputOptions& out = item.OutputOptions;
        out.FileName = folder + "mpeg4_mp3.mkv";
        out.FileExt = ".mkv";
        out.FileFormat = "matroska";
        out.VideoCodec = "libx265";
        out.VideoQuality = 28;
        out.AudioCodec = "libopus";
        out.AudioBitrate = 96000;
        out.AudioChannels = 1;
        out.AudioSampleRate = 48000;
        out.AudioVolume = 512;
        out.FrameRate = "24000/1001";
        out.FrameAspectRatio = "16:9";
        out.GopSize = 48;
        out.FrameSize = "480x270";
        out.VideoFilters = "scale=480:270";
        out.Target = 3;
        out.TargetNorm = 2;
        out.CopyTimestamps = true;
    }
    CommitClips(pictured, {{500000, 1000000}, {2000000, 1500000}});
    // The second clip is unchecked; it is also taken into the merge further down.
    list.SetChecked(pictured->Children[1].get(), false);
    // The first clip gets a watermark picture of its own, apart from its item's.
    SetPictureWatermark(pictured->Children[0]->Item, Picture("dot.png", {8, 8}, Qt::green),
                        QRect(10, 10, 16, 16));

    // The tracks of a film with several, every choice among them, a watermark switched off
    // and a length that is unknown.
    TJobRow* tracks = Add(testmedia::kTracks);
    {
        TFileOption& item = tracks->Item;
        // The several-track film has five source tracks to choose among.
        ASSERT_EQ(item.SourceTracks.size(), 5);
        item.Tracks.AudioStream = 2;
        item.Tracks.AllAudio = true;
        item.Tracks.Subtitles = TSubtitleUse::BurnFile;
        item.Tracks.SubtitleStream = 4;
        item.Tracks.SubtitleFile = testmedia::Path(testmedia::kTracksExternalSrt);
        item.InputOptions.AudioStream = 2;
        item.InputOptions.SubtitleStream = 5;
        item.InputOptions.ProgramId = 7;
        item.InputOptions.FileFormat = "matroska";
        item.OutputOptions.AllAudioStreams = true;
        item.OutputOptions.SubtitleStreams = {"copy", "mov_text"};
        item.OutputOptions.BurnSubtitleFile = item.Tracks.SubtitleFile;
        // The watermark is off while its kind and text stay set, and both must survive.
        item.WaterMarkType = wmOff;
        item.WaterMark.WaterMarkKind = wmText;
        item.WaterMark.WaterMarkText = "off for now";
        // -1 stands for an unknown length here.
        item.Duration = -1;
        // Every other output setting away from its default, so that none is left out of the
        // document unnoticed.
        TOutputOptions& out = item.OutputOptions;
        out.PacketSize = 2048;
        out.MuxRate = 10080000;
        out.DisableAudio = true;
        out.AudioBitrateTolerance = 4000;
        out.AudioLanguage = "fre";
        out.AudioSync = 1;
        out.AudioTag = "mp4a";
        out.DisableVideo = true;
        out.VideoBitrate = 800000;
        out.VideoMaxRate = 1000000;
        out.VideoMinRate = 100000;
        out.VideoBitrateTolerance = 50000;
        out.VideoBufSize = 2000000;
        out.VideoSync = 2;
        out.VideoTag = "avc1";
        out.VideoLanguage = "eng";
        out.SubtitleCodec = "ass";
        out.DisableSubtitle = true;
        out.SubtitleLanguage = "ger";
        out.DataCodec = "copy";
        out.PresetFile = "/presets/slow.ffpreset";
        out.InputSync = true;
        out.StartTime = 1500000;
        out.TargetFallbackNorm = 2;
        out.AudioHook = true;
        out.VideoInputHook = true;
        out.VideoOutputHook = true;
        out.HookBitsPixel = 32;
        out.FrameInputHook = true;
        out.FrameOutputHook = true;
        out.Overwrite = true;
    }

    // A merge of a clip and two items, renamed; and a row unchecked by hand.
    TJobRow* sound = Add(testmedia::kAudioOnly);
    TJobRow* film = Add(testmedia::kVideoOnly);
    // The merge takes the unchecked clip as well as two plain items.
    TJobRow* merge = Merge({pictured->Children[1].get(), sound, film});
    ASSERT_NE(merge, nullptr);
    ASSERT_TRUE(list.Rename(merge, "Abend"));
    Add(testmedia::kH264Aac);
    // The last row is a plain item unchecked by hand, not by a clip or a merge.
    list.SetChecked(list.TopLevel(list.TopLevelCount() - 1), false);

    const QByteArray document = JobListToJson(list);
    const QJsonObject root = QJsonDocument::fromJson(document).object();
    EXPECT_EQ(root["Format"].toString(), "Reelcaster job list");
    // Version 1 is the version this build writes.
    EXPECT_EQ(root["Version"].toInt(), 1);
    EXPECT_EQ(root["Rows"].toArray().size(), list.TopLevelCount());
    // The engine's "not set" and a size beyond 2^53 are no JSON numbers: they are written as
    // text, which any reader keeps exact.
    EXPECT_TRUE(document.contains("\"StartTime\": \"-9223372036854775808\""));
    EXPECT_TRUE(document.contains("\"FileSize\": \"9007199254740993\""));
    // SavedJobListRows counts the rows of a document without loading them.
    EXPECT_EQ(SavedJobListRows(document), list.TopLevelCount());

    // Reading into `restored`, the model under the tester, so every insertion is checked as a
    // model change.
    const TJobListReading reading = ReadJobList(document, restored);
    EXPECT_FALSE(reading.Damaged);
    EXPECT_EQ(reading.Problems, QStringList());
    EXPECT_EQ(reading.Rows, list.TopLevelCount());

    // Both lists give their rows in the same order, so rows are compared pairwise.
    const std::vector<TJobRow*> before = list.AllRows();
    const std::vector<TJobRow*> after = restored.AllRows();
    ASSERT_EQ(after.size(), before.size());
    // Parents are compared by position; a parent not in the list, as for a row with none, gives
    // the vector's size in both lists, whose sizes are equal.
    const auto position = [](const std::vector<TJobRow*>& rows, const TJobRow* row) {
        return std::find(rows.begin(), rows.end(), row) - rows.begin();
    };
    int scaledPictures = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        const TJobRow& was = *before[i];
        const TJobRow& is = *after[i];
        SCOPED_TRACE(ItemName(was.Item).toStdString());
        EXPECT_EQ(is.Checked, was.Checked);
        EXPECT_EQ(is.Children.size(), was.Children.size());
        EXPECT_EQ(is.IsClip(), was.IsClip());
        EXPECT_EQ(is.IsMergeMember(), was.IsMergeMember());
        EXPECT_EQ(position(after, is.Parent), position(before, was.Parent));
        EXPECT_EQ(restored.rowCount(restored.IndexOf(&is)), int(was.Children.size()))
            << "the model shows the children";

        // Copies with the scaled picture path cleared, as that path is made anew on reading and is
        // checked separately above.
        TFileOption expected = was.Item;
        TFileOption actual = is.Item;
        const QString scaled = actual.WaterMark.ScaledPictureFile;
        if (expected.WaterMarkType == wmPicture) {
            ++scaledPictures;
            EXPECT_NE(scaled, expected.WaterMark.ScaledPictureFile) << "made anew";
            EXPECT_TRUE(scaled.startsWith(ScaledWatermarkFolder())) << scaled.toStdString();
            EXPECT_EQ(QImage(scaled).size(), expected.WaterMark.OutputRect.size())
                << scaled.toStdString();
        } else {
            EXPECT_EQ(scaled, "");
        }
        expected.WaterMark.ScaledPictureFile.clear();
        actual.WaterMark.ScaledPictureFile.clear();
        EXPECT_EQ(actual.InputOptions, expected.InputOptions);
        EXPECT_EQ(actual.OutputOptions, expected.OutputOptions);
        EXPECT_EQ(actual.OutputOptions.Info, expected.OutputOptions.Info);
        EXPECT_EQ(actual.WaterMark, expected.WaterMark);
        EXPECT_EQ(actual.WaterMark.TextFont, expected.WaterMark.TextFont);
        EXPECT_EQ(actual.Tracks, expected.Tracks);
        EXPECT_EQ(actual.SourceTracks, expected.SourceTracks);
        EXPECT_TRUE(actual == expected) << "the whole item";
    }
    EXPECT_EQ(scaledPictures, 2) << "the item's and its first clip's";
    // Writing the restored list gives the same bytes as the first document.
    EXPECT_EQ(JobListToJson(restored), document) << "written again, the same document";

    // Reading appends to what the list holds.
    const TJobListReading again = ReadJobList(document, restored);
    EXPECT_EQ(again.Rows, list.TopLevelCount());
    EXPECT_EQ(restored.TopLevelCount(), 2 * list.TopLevelCount());
}

// What cannot be loaded is left out with the reason, and the rest loads; a document that is no
// job list loads nothing. Never half an item, and never a crash.
TEST_F(JobListFileTest, DamagedOldAndNewDocuments) {
    // The small list has five top-level rows; `all` holds their shapes, and cases expect that list
    // or some of its rows.
    const QByteArray base = SmallList();
    const QStringList all = {"h264_aac.mp4 [clip1, clip2, clip3]", "mpeg4_mp3.avi",
                             "audio_only.mp3", "video_only.mp4",
                             "Merge.flv [audio_only.mp3, video_only.mp4]"};
    const QString gone = dir.filePath("gone.mp4");
    const QString gonePicture = dir.filePath("gone.png");
    const struct {
        const char* Case;
        QByteArray Document;
        bool Damaged;
        // -1 when the document is damaged or no job list, 0 for a job list without rows.
        int Counted; // SavedJobListRows
        QStringList Problems;
        QStringList Loaded;
    } cases[] = {
        {"cut short",
         R"({"Format": "Reelcaster job list", "Version": 1, "Rows": [)",
         true,
         -1,
         {"It is damaged: unterminated array at byte 57."},
         {}},
        {"no JSON", "\x89PNG\r\n", true, -1, {"It is damaged: illegal value at byte 1."}, {}},
        {"an empty file", "", true, -1, {"It is damaged: illegal value at byte 0."}, {}},
        {"a JSON array", "[1, 2]", true, -1, {"It is no job list."}, {}},
        {"no format", Changed(base, {"Format"}, kRemoved), true, -1, {"It is no job list."}, {}},
        {"another format",
         Changed(base, {"Format"}, "Reelcaster settings"),
         true,
         -1,
         {"It is no job list."},
         {}},
        {"rows that are no list", Changed(base, {"Rows"}, 5), true, -1, {"It is no job list."}, {}},
        {"no rows", Changed(base, {"Rows"}, QJsonArray()), false, 0, {}, {}},
        {"a newer version with fields this one does not know",
         Changed(Changed(Changed(Changed(base, {"Version"}, 2), {"Folders"}, QJsonArray{"a"}),
                         {"Rows", 1, "Colour"}, "red"),
                 {"Rows", 1, "Item", "OutputOptions", "Loudness"}, -23),
         false,
         5,
         {"It was saved by a newer Reelcaster (job list version 2; this one reads version 1): "
          "what it adds is left out."},
         all},
        {"no version",
         Changed(base, {"Version"}, kRemoved),
         false,
         5,
         {"Its version is unknown: read as version 1."},
         all},
        {"a row that is no object",
         Changed(base, {"Rows", 1}, 42),
         false,
         5,
         {"Item 2: not a job item."},
         {all[0], all[2], all[3], all[4]}},
        {"a field of the wrong type",
         Changed(base, {"Rows", 1, "Item", "CropEnabled"}, "yes"),
         false,
         5,
         {"mpeg4_mp3.avi: its \"CropEnabled\" cannot be read."},
         {all[0], all[2], all[3], all[4]}},
        {"a field of a setting of the wrong type",
         Changed(base, {"Rows", 1, "Item", "OutputOptions", "AudioChannels"}, 2.5),
         false,
         5,
         {"mpeg4_mp3.avi: its \"OutputOptions\" cannot be read."},
         {all[0], all[2], all[3], all[4]}},
        // Found by the job_list fuzzer: numbers beyond a field's range were converted first.
        {"a time beyond any time",
         Changed(base, {"Rows", 1, "Item", "Duration"}, 5.33333e+66),
         false,
         5,
         {"mpeg4_mp3.avi: its \"Duration\" cannot be read."},
         {all[0], all[2], all[3], all[4]}},
        {"a number beyond a whole number's range",
         Changed(base, {"Rows", 1, "Item", "FormatIndex"}, -1e12),
         false,
         5,
         {"mpeg4_mp3.avi: its \"FormatIndex\" cannot be read."},
         {all[0], all[2], all[3], all[4]}},
        {"a check that is no yes or no",
         Changed(base, {"Rows", 1, "Checked"}, "no"),
         false,
         5,
         {"mpeg4_mp3.avi: its \"Checked\" cannot be read."},
         {all[0], all[2], all[3], all[4]}},
        {"a source that is gone",
         Changed(base, {"Rows", 1, "Item", "InputOptions", "FileName"}, gone),
         false,
         5,
         {"gone.mp4: the source file " + gone + " is gone."},
         {all[0], all[2], all[3], all[4]}},
        {"a damaged clip",
         Changed(base, {"Rows", 0, "Children", 1, "Item", "FormatIndex"}, "three"),
         false,
         5,
         {"clip2: its \"FormatIndex\" cannot be read."},
         {"h264_aac.mp4 [clip1, clip3]", all[1], all[2], all[3], all[4]}},
        {"a merge with a member that is gone",
         Changed(base, {"Rows", 4, "Children", 1, "Item", "InputOptions", "FileName"}, gone),
         false,
         5,
         {"gone.mp4: the source file " + gone + " is gone.",
          "Merge.flv: left out, as one of its members is."},
         {all[0], all[1], all[2], all[3]}},
        {"a merge without members",
         Changed(base, {"Rows", 4, "Children"}, kRemoved),
         false,
         5,
         {"Merge.flv: a merge without members."},
         {all[0], all[1], all[2], all[3]}},
        {"a watermark picture that is gone",
         Changed(base, {"Rows", 1, "Item", "WaterMark", "PictureFile"}, gonePicture),
         false,
         5,
         {"mpeg4_mp3.avi: the watermark picture " + gonePicture +
          " cannot be read; the watermark is off."},
         all},
    };
    // A fresh list per case, as reading appends to what a list holds.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        TJobList read;
        const TJobListReading reading = ReadJobList(c.Document, read);
        EXPECT_EQ(reading.Damaged, c.Damaged);
        EXPECT_EQ(reading.Problems, c.Problems);
        EXPECT_EQ(reading.Rows, c.Loaded.size());
        EXPECT_EQ(Shape(read), c.Loaded);
        EXPECT_EQ(SavedJobListRows(c.Document), c.Counted);
    }

    // The item whose picture is gone keeps its watermark's settings, switched off.
    TJobList read;
    ReadJobList(Changed(base, {"Rows", 1, "Item", "WaterMark", "PictureFile"}, gonePicture), read);
    ASSERT_EQ(read.TopLevelCount(), 5);
    const TFileOption& item = read.TopLevel(1)->Item;
    EXPECT_EQ(item.WaterMarkType, wmOff);
    EXPECT_EQ(item.WaterMark.WaterMarkKind, wmPicture);
    EXPECT_EQ(item.WaterMark.PictureFile, gonePicture);
    EXPECT_EQ(item.WaterMark.ScaledPictureFile, "");

    // A list has two levels: rows below a clip or a member are not loaded as such (the list
    // and its views know no third level), and the reading says so.
    const QJsonValue row = QJsonDocument::fromJson(base).object()["Rows"][1];
    // Row 0 owns clips and row 4 is a merge, so the extra row is put below a clip and below a
    // member.
    for (const auto& [owner, where] : {std::pair(0, "below a clip"), {4, "below a member"}}) {
        SCOPED_TRACE(where);
        TJobList deep;
        const TJobListReading reading = ReadJobList(
            Changed(base, {"Rows", owner, "Children", 0, "Children"}, QJsonArray{row}), deep);
        for (const TJobRow* loaded : deep.AllRows())
            EXPECT_TRUE(loaded->IsTopLevel() || loaded->Children.empty())
                << ItemName(loaded->Item).toStdString() << " has rows of its own";
        EXPECT_FALSE(reading.Problems.isEmpty());
    }

    // A document cut anywhere (a disk that filled up, a copy that stopped) loads nothing.
    for (qsizetype size = 0; size < base.trimmed().size(); size += 11) {
        TJobList cut;
        const TJobListReading reading = ReadJobList(base.left(size), cut);
        EXPECT_TRUE(reading.Damaged) << size;
        EXPECT_EQ(cut.TopLevelCount(), 0) << size;
    }
}

// Each field of an item that holds a value of the wrong kind leaves its row out, and the
// sentence names the field and the item as the list names it.
TEST_F(JobListFileTest, EveryUnreadableFieldIsNamed) {
    const QByteArray base = SmallList();
    // The second row's item object, whose every field is tried in turn below.
    const QJsonObject item =
        QJsonDocument::fromJson(base).object()["Rows"][1].toObject()["Item"].toObject();
    // More than 15 fields, so the loop covers a good share of the item's settings.
    ASSERT_GT(item.size(), 15);
    QStringList wrong;
    for (const QString& field : item.keys()) {
        // An array holding an array is no value of any field's kind.
        const QByteArray key = field.toLatin1();
        const QByteArray document =
            Changed(base, {"Rows", 1, "Item", key.constData()}, QJsonArray{QJsonArray()});
        TJobList read;
        const TJobListReading reading = ReadJobList(document, read);
        // Without its input record the item has no name but its place.
        const QString name = field == "InputOptions" ? "Item 2" : "mpeg4_mp3.avi";
        const QStringList expected = {name + ": its \"" + field + "\" cannot be read."};
        // Mismatches are collected so one failure lists every field that went wrong at once.
        if (reading.Problems != expected || reading.Rows != 4)
            wrong << field + ": " + reading.Problems.join(" | ");
    }
    EXPECT_EQ(wrong, QStringList());
}

TEST_F(JobListFileTest, FilesAreWrittenWholeAndReadBack) {
    const QByteArray document = SmallList();
    const QString path = dir.filePath("lists/holiday.json");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("lists")));
    // An old file far longer than the document, so a write that did not replace it whole would
    // leave trailing bytes.
    ASSERT_TRUE(Write(path, QByteArray(100000, 'x')));
    QString error;
    ASSERT_TRUE(WriteFileWhole(path, document, &error)) << error.toStdString();
    EXPECT_EQ(Read(path), document) << "the longer old file is replaced whole";
    EXPECT_EQ(FilesIn(dir.filePath("lists")), QStringList{"holiday.json"}) << "nothing beside it";
    // The error argument may be null.
    ASSERT_TRUE(WriteFileWhole(dir.filePath("lists/new.json"), "{}", nullptr));
    EXPECT_EQ(Read(dir.filePath("lists/new.json")), "{}");

    const TJobListReading reading = ReadJobListFile(path, restored);
    EXPECT_FALSE(reading.Damaged);
    EXPECT_EQ(Shape(restored), Shape(list));
    const TJobListReading missing = ReadJobListFile(dir.filePath("none.json"), restored);
    EXPECT_TRUE(missing.Damaged);
    // A file that cannot be opened counts as damaged, with the system's reason in the sentence.
    EXPECT_EQ(missing.Problems, QStringList{"It cannot be read: No such file or directory."});
}

// A write that cannot be done fails with the system's reason and leaves the old file as it
// was, with nothing beside it.
TEST_F(JobListFileTest, AWriteThatFailsLeavesTheOldFile) {
    const QByteArray old = "{\"the old list\": true}";

    // The name of a folder.
    const QString folderName = dir.filePath("taken");
    ASSERT_TRUE(QDir().mkpath(folderName + "/inside"));
    QString error;
    // A folder cannot be replaced by a file; the folder and its contents must stay.
    EXPECT_FALSE(WriteFileWhole(folderName, old, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(folderName + "/inside").isDir());
    // Only the log folder and the taken folder, so the failed write left no temporary file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"Log", "taken"}))
        << "no temporary left";

    // A folder that takes no writes, and a disk that is full. Root writes anywhere: a small
    // file system of its own then (which only root may mount), read-only or full.
    const bool root = ::geteuid() == 0;
    // Unmounts when the test leaves by any path, including a failed assertion, so no file system
    // stays mounted.
    struct Unmount {
        QString Folder;
        ~Unmount() {
            if (!Folder.isEmpty())
                RunProgram("umount", {Folder});
        }
    };
    // A tmpfs of the given size mounted on `folder`, which is created first.
    const auto mount = [](const QString& folder, const QString& size) {
        return QDir().mkpath(folder) &&
               RunProgram("mount", {"-t", "tmpfs", "-o", "size=" + size, "tmpfs", folder})
                       .ExitCode == 0;
    };
    const QString locked = dir.filePath("locked");
    Unmount lockedMount;
    if (root) {
        if (!mount(locked, "1m"))
            GTEST_SKIP() << "root cannot mount a file system here";
        lockedMount.Folder = locked;
        ASSERT_TRUE(Write(locked + "/list.json", old));
        // The file is written before the remount, so a read-only file system still holds the old
        // list.
        ASSERT_EQ(RunProgram("mount", {"-o", "remount,ro", locked}).ExitCode, 0);
    } else {
        ASSERT_TRUE(QDir().mkpath(locked));
        ASSERT_TRUE(Write(locked + "/list.json", old));
        // Read and search but no write for the owner, so no file can be created or replaced in the
        // folder.
        ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    error.clear();
    EXPECT_FALSE(WriteFileWhole(locked + "/list.json", "{}", &error));
    EXPECT_TRUE(error.contains(root ? "Read-only file system" : "Permission denied"))
        << error.toStdString();
    EXPECT_EQ(Read(locked + "/list.json"), old);
    EXPECT_EQ(FilesIn(locked), QStringList{"list.json"});
    if (!root) {
        // Write permission comes back so the temporary folder can be deleted.
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
        GTEST_SKIP() << "a full disk needs a file system of its own, which only root may mount";
    }

    const QString small = dir.filePath("small");
    ASSERT_TRUE(mount(small, "64k"));
    Unmount smallMount{small};
    ASSERT_TRUE(Write(small + "/list.json", old));
    error.clear();
    // 256 KiB does not fit in 64 KiB, so the write fails for lack of space.
    EXPECT_FALSE(WriteFileWhole(small + "/list.json", QByteArray(256 * 1024, ' '), &error));
    EXPECT_TRUE(error.contains("No space left on device")) << error.toStdString();
    EXPECT_EQ(Read(small + "/list.json"), old);
    EXPECT_EQ(FilesIn(small), QStringList{"list.json"});
}

// Each change of the list reaches the file by itself, soon after it is made; the file is a
// whole document whenever it is read.
TEST_F(JobListFileTest, TheKeeperSavesEveryChange) {
    const QString path = folder + "JobList.json";
    TJobListKeeper keeper(list, path);
    // A turn of the event loop; the keeper has had no change to save yet.
    QCoreApplication::processEvents();
    EXPECT_FALSE(QFileInfo::exists(path)) << "nothing is written before the first change";
    // The file must match a fresh write of the list as it is now.
    const auto saved = [&] { return Read(path) == JobListToJson(list); };

    TJobRow* first = nullptr;
    TJobRow* second = nullptr;
    const struct {
        const char* Change;
        std::function<void()> Make;
    } changes[] = {
        {"a file added", [&] { first = Add(testmedia::kH264Aac); }},
        {"another", [&] { second = Add(testmedia::kMpeg4Mp3Avi); }},
        {"unchecked", [&] { list.SetChecked(first, false); }},
        {"renamed", [&] { ASSERT_TRUE(list.Rename(second, "Abend")); }},
        {"clips committed",
         [&] {
             CommitClips(second, {{0, 1000000}, {2000000, 1000000}});
         }},
        {"a clip changed",
         [&] {
             // The clip window's cycle: load the row's clips, change the first, commit them again.
             list.LoadClipList(second);
             ClipList()[0].ClipDuration = 1500000;
             list.SetFocused(second);
             list.CommitClipList(folder);
         }},
        {"an item changed by a window",
         [&] {
             first->Item.CropEnabled = true;
             first->Item.CropRect = {0, 0, 160, 120};
             list.ItemChanged(first);
         }},
        {"a change told with Touch",
         [&] {
             second->Item.OutputOptions.Info.Title = "told";
             // Touch tells the keeper of a change no list signal reports.
             keeper.Touch();
         }},
        {"merged",
         [&] {
             ASSERT_NE(Merge({first, second->Children[1].get()}), nullptr);
         }},
        {"all checked", [&] { list.SetAllChecked(true); }},
        {"removed",
         [&] {
             list.DeselectAll();
             list.SetSelected(first, true);
             list.RemoveSelectedItems();
         }},
        {"cleared", [&] { list.Clear(); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.Change);
        const QByteArray previous = Read(path);
        c.Make();
        // Each change must alter the document, so the wait below proves a new save and not an old
        // one.
        ASSERT_NE(JobListToJson(list), previous) << "a change the file does not have yet";
        EXPECT_TRUE(QTest::qWaitFor(saved, 10000));
        // The saved file holds as many rows as the list at that moment.
        EXPECT_EQ(SavedJobListRows(Read(path)), list.TopLevelCount());
    }
    EXPECT_EQ(keeper.LastError(), "");
    EXPECT_EQ(FilesIn(folder), QStringList{"JobList.json"}) << "no temporary left";

    // Flush saves at once, also what no signal told.
    Add(testmedia::kAudioOnly)->Item.DisplayName = "unsignalled";
    keeper.Flush();
    EXPECT_EQ(Read(path), JobListToJson(list));
}

// A burst of changes while another program reads the file: each read is a whole list.
TEST_F(JobListFileTest, TheKeptFileIsAlwaysWhole) {
    const QString path = folder + "JobList.json";
    TJobListKeeper keeper(list, path);
    for (int i = 0; i < 8; ++i)
        Add(testmedia::kAudioOnly);
    // The first save of eight rows is on disk before the reader starts, so every read should count
    // eight.
    keeper.Flush();
    std::atomic<bool> stop = false;
    std::atomic<int> reads = 0;
    std::atomic<int> broken = 0;
    std::thread reader([&] {
        while (!stop) {
            QFile file(path);
            // A moment when the file cannot be opened counts as broken too.
            if (!file.open(QIODevice::ReadOnly)) {
                ++broken;
                continue;
            }
            ++reads;
            if (SavedJobListRows(file.readAll()) != 8)
                ++broken;
        }
    });
    // Renames change no row count, so any read that does not count eight rows was caught
    // mid-write.
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(list.Rename(list.TopLevel(i % 8), QStringLiteral("name %1").arg(i)));
        QCoreApplication::processEvents();
    }
    keeper.Flush();
    // The reader must have read often enough during the burst for the check to mean something.
    EXPECT_TRUE(QTest::qWaitFor([&] { return reads > 50; }, 10000));
    stop = true;
    reader.join();
    EXPECT_EQ(broken, 0) << "of " << reads << " reads";
    EXPECT_EQ(Read(path), JobListToJson(list));
    EXPECT_EQ(FilesIn(folder), QStringList{"JobList.json"});
}

// A keeper that goes writes what it had not written yet.
TEST_F(JobListFileTest, TheKeeperWritesWhatIsPendingAsItGoes) {
    const QString path = folder + "JobList.json";
    {
        // The keeper goes at the end of this scope, before any event loop turn could have saved.
        TJobListKeeper keeper(list, path);
        Add(testmedia::kH264Aac);
        Add(testmedia::kAudioOnly);
        list.SetChecked(list.TopLevel(0), false);
        EXPECT_FALSE(QFileInfo::exists(path)) << "no turn of the event loop yet";
    }
    EXPECT_EQ(Read(path), JobListToJson(list));
}

// A place that cannot be written: the reason, logged once, and the list saved once it can be.
TEST_F(JobListFileTest, AKeeperThatCannotWriteSaysWhy) {
    // The folder does not exist, so every save fails until it is made.
    const QString missing = folder + "missing";
    const QString path = missing + "/JobList.json";
    TJobListKeeper keeper(list, path);
    Add(testmedia::kH264Aac);
    keeper.Flush();
    const QString reason = keeper.LastError();
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));
    // The log line has two spaces in front and ends with CRLF.
    const QString line = "  Job list not saved to " + path + ": " + reason + "\r\n";
    EXPECT_TRUE(QTest::qWaitFor([&] { return Log().contains(line); }, 5000)) << Log().toStdString();

    Add(testmedia::kAudioOnly);
    keeper.Flush();
    // The second failure has the same reason, which must not be logged again.
    QCoreApplication::processEvents();
    EXPECT_EQ(keeper.LastError(), reason);
    EXPECT_EQ(Log().count(line), 1) << "once, not for every change";

    ASSERT_TRUE(QDir().mkpath(missing));
    // Once the folder exists a Flush saves the list and clears the error.
    keeper.Flush();
    EXPECT_EQ(keeper.LastError(), "");
    EXPECT_EQ(Read(path), JobListToJson(list));
}
