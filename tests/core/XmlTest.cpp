/*
 * Tests for reading format profile files, splitting their comma lists, turning list entries into
 * encoder values and back, and applying a chosen profile to a job item. LoadFormatProfiles fills
 * one shared list that FormatProfiles, ProfileCount, ProfileRowNamed and ProfileChoice all read,
 * so each test loads the file it needs before anything else. Row 0 of that list holds the combo
 * lists and rows 1 to ProfileCount are the profiles. A profile is applied in three steps:
 * ProfileChoice fills a TFormatChoice, the caller sets Width, Height and Volume, and then
 * ApplyFormatChoice writes the choice into a TJobRow.
 */
#include "core/U_FormatsChoice.h"
#include "core/U_XML.h"

#include "core/U_TreelistModel.h"

#include <gtest/gtest.h>

#include <QDomDocument>

#include <QFile>
#include <QTemporaryDir>
#include <tuple>

namespace {

// Path of the shipped profile file, taken from the REELCASTER_FORMAT_FILE macro at compile time.
const QString kShippedFile = QStringLiteral(REELCASTER_FORMAT_FILE);

// Every call writes to the same Format.dat in the folder, so a later call replaces the earlier
// file. A failed open is reported but the path is still returned.
QString Write(QTemporaryDir& dir, const QByteArray& text) {
    QFile file(dir.filePath("Format.dat"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return file.fileName();
}

// A new item of a 640x360 source, converting to /out/talk.flv.
void MakeTalkItem(TFileOption& item) {
    item.InputOptions.FileName = "/src/talk.mkv";
    // The output name is set after the defaults, so the item ends up with the test's name whatever
    // SetItemDefaults put there.
    SetItemDefaults(item, "640x360");
    item.OutputOptions.FileName = "/out/talk.flv";
}

} // namespace

// The shipped file keeps the conventions every profile file follows, its row 1 is the settings
// of a new item, and every profile it ships converts (no refusal) on a plain source.
TEST(FormatProfiles, TheShippedFileFollowsTheConventions) {
    ASSERT_TRUE(LoadFormatProfiles(kShippedFile));
    const QList<TOOXML>& rows = FormatProfiles();
    // At least five rows are expected: the list row plus at least four profiles.
    ASSERT_GE(rows.size(), 5) << "the list row and the profiles";
    // ProfileCount leaves out row 0, the list row.
    EXPECT_EQ(ProfileCount(), rows.size() - 1);
    const TOOXML& lists = rows[0];
    EXPECT_EQ(FillComboFromList(lists.VFormat).value(0), "FLV");
    // Position 1 of the encoder list is expected to be the entry that maps to libx264.
    EXPECT_EQ(VideoCodecOfEntry(FillComboFromList(lists.VEncoder).value(1)), "libx264");
    EXPECT_EQ(FillComboFromList(lists.AChannel), (QStringList{"Mono", "Stereo"}));
    for (const char* entry :
         {"MP3 Audio", "AAC Audio", "Opus Audio", "FLAC Audio", "Copy Audio", "No Audio"})
        EXPECT_TRUE(FillComboFromList(lists.AEncoder).contains(entry)) << entry;
    for (const char* entry : {"H.265 Video", "VP9 Video", "AV1 Video", "Copy Video", "No Video"})
        EXPECT_TRUE(FillComboFromList(lists.VEncoder).contains(entry)) << entry;
    for (const char* entry : {"MP4", "MKV", "WEBM", "MOV", "M4A", "MP3", "OPUS", "FLAC", "AVI"})
        EXPECT_TRUE(FillComboFromList(lists.VFormat).contains(entry)) << entry;

    TJobList list;
    // Profile rows are 1 to ProfileCount inclusive, because row 0 is not a profile.
    for (int row = 1; row <= ProfileCount(); ++row) {
        TFormatChoice choice;
        QString error;
        ASSERT_TRUE(ProfileChoice(row, choice, &error)) << error.toStdString();
        EXPECT_FALSE(rows[row].Name.isEmpty());
        // The lookup ignores case: the upper-cased name still finds its own row.
        EXPECT_EQ(ProfileRowNamed(rows[row].Name.toUpper()), row);
        TJobRow item;
        MakeTalkItem(item.Item);
        // The source codecs are given so that ApplyFormatChoice has something to check each
        // profile against.
        item.Item.SourceVideoCodec = "h264";
        item.Item.SourceAudioCodec = "aac";
        // These three fields are set by the caller after ProfileChoice, the same way in every test
        // here.
        choice.Width = "640";
        choice.Height = "360";
        choice.Volume = "256";
        EXPECT_TRUE(ApplyFormatChoice(choice, list, item, "/out/", &error))
            << rows[row].Name.toStdString() << ": " << error.toStdString();
    }

    // Row 1 is what a new item starts with.
    TFormatChoice first;
    QString error;
    ASSERT_TRUE(ProfileChoice(1, first, &error));
    // fresh keeps the defaults and profiled gets row 1, so the tuple check shows that row 1
    // changes none of these output fields.
    TJobRow fresh, profiled;
    MakeTalkItem(fresh.Item);
    MakeTalkItem(profiled.Item);
    first.Width = "640";
    first.Height = "360";
    first.Volume = "256";
    ASSERT_TRUE(ApplyFormatChoice(first, list, profiled, "/out/", &error));
    const TOutputOptions& a = fresh.Item.OutputOptions;
    const TOutputOptions& b = profiled.Item.OutputOptions;
    EXPECT_EQ(std::tuple(a.VideoCodec, a.FrameRate, a.VideoBitrate, a.AudioCodec, a.AudioChannels,
                         a.AudioSampleRate, a.AudioBitrate, a.FileName),
              std::tuple(b.VideoCodec, b.FrameRate, b.VideoBitrate, b.AudioCodec, b.AudioChannels,
                         b.AudioSampleRate, b.AudioBitrate, b.FileName));
    // Not found is 0, a value that can never be a profile row.
    EXPECT_EQ(ProfileRowNamed("no such profile"), 0);
}

TEST(FormatProfiles, ReadingRowsAndBadFiles) {
    QTemporaryDir dir;
    // The root and row element names play no part: the second element is named "other" and is
    // still read as a row. Id comes from the id attribute, and a SampleRate element is not read.
    const QString file = Write(dir, R"(<?xml version="1.0"?>
<any><row id="x"><Name>ignored</Name>
  <Video><Encoder>FLV Video</Encoder><FrameRate>original,25 fps</FrameRate><BitRate>512 Kbps</BitRate><Format>FLV</Format></Video>
  <Audio><Encoder>MP3 Audio</Encoder><Channel>Mono,Stereo</Channel><SampleRate>44100 Hz</SampleRate><BitRate>96 Kbps</BitRate></Audio></row>
<other id="1"><Name>First</Name><Video><Encoder>0</Encoder></Video></other></any>)");
    ASSERT_TRUE(LoadFormatProfiles(file));
    const QList<TOOXML>& rows = FormatProfiles();
    // One row for each child element of the root.
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].Id, "x");
    EXPECT_EQ(rows[0].VFrameRate, "original,25 fps");
    EXPECT_EQ(rows[0].ASampleRate, "") << "only \"SmapleRate\" is read";
    EXPECT_EQ(rows[1].Name, "First");
    EXPECT_EQ(rows[1].VEncoder, "0");
    EXPECT_EQ(rows[1].ABitRate, "") << "missing elements read as empty";

    // A hand-edited name with blanks or line breaks around it is found by the name itself
    // (a chosen default profile is looked up that way at every added file; found by fuzzing).
    ASSERT_TRUE(LoadFormatProfiles(
        Write(dir, "<any><row/><row><Name>\n  MP4 for me \n</Name></row></any>")));
    // A name stored with blanks and line breaks around it is found by its trimmed text.
    EXPECT_EQ(ProfileRowNamed("MP4 for me"), 1);
    // Looking up the name exactly as stored finds the same row.
    EXPECT_EQ(ProfileRowNamed(FormatProfiles()[1].Name), 1);

    // Both a missing file and malformed XML make loading fail.
    EXPECT_FALSE(LoadFormatProfiles(dir.filePath("missing.dat")));
    EXPECT_FALSE(LoadFormatProfiles(Write(dir, "<not xml")));
}

TEST(FormatProfiles, SplittingLists) {
    // The text is split at commas and line breaks, empty pieces are dropped, and spaces inside a
    // piece are kept. For example "a,,b , c\nd\r\n" gives a, "b ", " c", d.
    EXPECT_EQ(FillComboFromList("a,,b , c\nd\r\n"), (QStringList{"a", "b ", " c", "d"}));
    EXPECT_TRUE(FillComboFromList("").isEmpty());
}

// In this table, Rate is the entry without its trailing Video or Audio word, Ext is "." plus the
// entry in lower case, Audio falls back to aac for anything that is not an audio encoder, and
// Channels is 2 only for Stereo.
TEST(FormatProfiles, EntryToValue) {
    const struct {
        QString Entry;
        QString Codec, Rate, Ext, Audio;
        int Channels;
    } cases[] = {
        {"H.264 Video", "libx264", "H.264", ".h.264 video", "aac", 1},
        {"FLV Video", "flv", "FLV", ".flv video", "aac", 1},
        {"H.265 Video", "libx265", "H.265", ".h.265 video", "aac", 1},
        {"VP9 Video", "libvpx-vp9", "VP9", ".vp9 video", "aac", 1},
        {"AV1 Video", "libsvtav1", "AV1", ".av1 video", "aac", 1},
        {"Copy Video", "copy", "Copy", ".copy video", "aac", 1},
        {"No Video", "", "No", ".no video", "aac", 1},
        {"Video", "", "", ".video", "aac", 1},
        {"original", "", "", ".original", "aac", 1},
        {"MP3 Audio", "mp3", "MP3", ".mp3 audio", "libmp3lame", 1},
        {"Opus Audio", "opus", "Opus", ".opus audio", "libopus", 1},
        {"FLAC Audio", "flac", "FLAC", ".flac audio", "flac", 1},
        {"Copy Audio", "copy", "Copy", ".copy audio", "copy", 1},
        {"No Audio", "", "No", ".no audio", "", 1},
        {"Stereo", "", "", ".stereo", "aac", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VideoCodecOfEntry(c.Entry), c.Codec) << c.Entry.toStdString();
        EXPECT_EQ(FrameRateOfEntry(c.Entry), c.Rate) << c.Entry.toStdString();
        EXPECT_EQ(FileExtOfEntry(c.Entry), c.Ext) << c.Entry.toStdString();
        EXPECT_EQ(AudioCodecOfEntry(c.Entry), c.Audio) << c.Entry.toStdString();
        EXPECT_EQ(ChannelsOfEntry(c.Entry), c.Channels) << c.Entry.toStdString();
    }
    bool ok = false;
    // The number before Kbps is multiplied by 1000: 512 gives 512000.
    EXPECT_EQ(BitRateOfEntry("512 Kbps", &ok), 512000);
    EXPECT_TRUE(ok);
    EXPECT_EQ(SampleRateOfEntry("44100 Hz", &ok), 44100);
    EXPECT_TRUE(ok);
    // When the leading word is not a number, ok is set to false.
    BitRateOfEntry("fast Kbps", &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(AacEncoderName(), "aac");
    // QualityOfEntry only accepts "Quality" followed by a non-negative whole number, so "Quality
    // -1", a bare "Quality" and a Kbps entry all give no value.
    const std::pair<QString, std::optional<int>> qualities[] = {
        {"Quality 23", 23},        {"Quality 0", 0},          {"Quality high", std::nullopt},
        {"Quality", std::nullopt}, {"23 Kbps", std::nullopt}, {"Quality -1", std::nullopt}};
    for (const auto& [entry, quality] : qualities)
        EXPECT_EQ(QualityOfEntry(entry), quality) << entry.toStdString();
    EXPECT_TRUE(IsNoVideoEntry("No Video") && IsNoAudioEntry("No Audio"));
    EXPECT_FALSE(IsNoVideoEntry("No Audio") || IsNoAudioEntry("No Video"));
}

TEST(FormatProfiles, ValueToEntry) {
    const QStringList encoders = {"FLV Video", "H.264 Video", "MPEG4 Video", "H.265 Video",
                                  "VP9 Video", "AV1 Video",   "Copy Video",  "No Video"};
    // The result is the position in the given list, or -1 when no entry maps to the codec; this
    // happens for vp8 and for an empty codec.
    const std::pair<QString, int> videoCases[] = {
        {"libx264", 1},   {"mpeg4", 2}, {"libx265", 3}, {"libvpx-vp9", 4},
        {"libsvtav1", 5}, {"copy", 6},  {"vp8", -1},    {"", -1}};
    for (const auto& [codec, position] : videoCases)
        EXPECT_EQ(VideoCodecEntry(encoders, codec), position) << codec.toStdString();
    EXPECT_EQ(NoVideoEntry(encoders), 7);
    const QStringList rates = {"original", "25 fps", "30 fps"};
    // "30" finds "30 fps", which is position 2.
    EXPECT_EQ(FrameRateEntry(rates, ""), 0) << "an empty rate finds \"original\"";
    EXPECT_EQ(FrameRateEntry(rates, "30"), 2);
    const QStringList bitRates = {"256 Kbps", "512 Kbps", "Quality 18", "Quality 23"};
    // 512000 is turned back into "512 Kbps", which is position 1.
    EXPECT_EQ(BitRateEntry(bitRates, 512000), 1);
    EXPECT_EQ(QualityEntry(bitRates, 23), 3);
    EXPECT_EQ(QualityEntry(bitRates, 30), -1);
    const QStringList audio = {"MP3 Audio",  "AAC Audio",  "Opus Audio",
                               "FLAC Audio", "Copy Audio", "No Audio"};
    // libfaac is matched to the AAC entry, just like aac.
    const std::pair<QString, int> audioCases[] = {{"libmp3lame", 0}, {"aac", 1},  {"libfaac", 1},
                                                  {"libopus", 2},    {"flac", 3}, {"copy", 4}};
    for (const auto& [codec, position] : audioCases)
        EXPECT_EQ(AudioCodecEntry(audio, codec), position) << codec.toStdString();
    EXPECT_EQ(AudioCodecEntry({"MP3 Audio", "AAC Audio"}, "libopus"), -1) << "a file without it";
    // The channel count picks the entry at position count − 1, so 6 falls outside a two-entry list
    // and gives -1.
    EXPECT_EQ(ChannelsEntry({"One", "Two"}, 2), 1) << "by position, whatever the text";
    EXPECT_EQ(ChannelsEntry({"One", "Two"}, 6), -1);
    EXPECT_EQ(SampleRateEntry({"22050 Hz", "44100 Hz"}, 44100), 1);
    // FLV and flv both match ".flv", so the match ignores case, and the later position, 2, is
    // returned.
    EXPECT_EQ(FileExtEntry({"FLV", "MP4", "flv"}, ".flv"), 2) << "the last match wins";
    // The names the refusals use.
    EXPECT_EQ(EncoderEntryName("libx265", false), "H.265 Video");
    EXPECT_EQ(EncoderEntryName("mpeg4", false), "MPEG4 Video");
    EXPECT_EQ(EncoderEntryName("copy", false), "Copy Video");
    EXPECT_EQ(EncoderEntryName("copy", true), "Copy Audio");
    EXPECT_EQ(EncoderEntryName("aac", true), "AAC Audio");
    // A codec with no entry name is returned unchanged.
    EXPECT_EQ(EncoderEntryName("pcm_s16le", true), "pcm_s16le");
}

TEST(FormatProfiles, ApplyingAProfileToAnItem) {
    ASSERT_TRUE(LoadFormatProfiles(kShippedFile));
    TJobList list;
    TJobRow row;
    MakeTalkItem(row.Item);
    TFormatChoice choice;
    QString error;
    // The row is found by name, so the test does not depend on where the profile sits in the file.
    const int mpeg4 = ProfileRowNamed("MP4 MPEG-4 for phones and tablets");
    ASSERT_TRUE(ProfileChoice(mpeg4, choice, &error));
    choice.Width = "640";
    choice.Height = "360";
    choice.Volume = "200";
    ASSERT_TRUE(ApplyFormatChoice(choice, list, row, "/out/", &error)) << error.toStdString();
    const TOutputOptions& output = row.Item.OutputOptions;
    EXPECT_EQ(row.Item.FormatIndex, mpeg4);
    EXPECT_EQ(output.FileExt, ".mp4");
    // The output folder, the input base name "talk" and the profile's extension ".mp4" are joined
    // into the new name.
    EXPECT_EQ(output.FileName, "/out/talk.mp4");
    EXPECT_EQ(output.VideoCodec, "mpeg4");
    EXPECT_EQ(output.AudioCodec, "aac");
    EXPECT_EQ(output.AudioVolume, 200);
    // The frame size is Width and Height joined by "x".
    EXPECT_EQ(row.Item.OutputFrameSize, "640x360");

    // Profile 1 on a new item (profile 1 already): extension and name stay.
    TJobRow fresh;
    // This item has no input file name and already uses profile 1 after SetItemDefaults.
    SetItemDefaults(fresh.Item, "320x240");
    fresh.Item.OutputOptions.FileName = "/out/a.flv";
    ASSERT_TRUE(ProfileChoice(1, choice, &error));
    ASSERT_TRUE(ApplyFormatChoice(choice, list, fresh, "/out/", &error));
    EXPECT_EQ(fresh.Item.OutputOptions.FileName, "/out/a.flv");
    EXPECT_EQ(fresh.Item.OutputOptions.FrameRate, "30");
}

TEST(FormatProfiles, ABadNumberEntryLeavesTheItemAsItWas) {
    ASSERT_TRUE(LoadFormatProfiles(kShippedFile));
    TJobList list;
    TJobRow row;
    MakeTalkItem(row.Item);
    const TFileOption before = row.Item;
    TFormatChoice choice;
    QString error;
    ASSERT_TRUE(ProfileChoice(2, choice, &error));
    choice.Width = "320";
    choice.Height = "180";
    choice.Volume = "100";
    // Each number entry is broken in turn and then restored, so every pass has only one bad field.
    for (QString* entry : {&choice.AudioBitRate, &choice.SampleRate, &choice.VideoBitRate}) {
        const QString good = *entry;
        *entry = "many Kbps";
        EXPECT_FALSE(ApplyFormatChoice(choice, list, row, "/out/", &error));
        // The message quotes the word that could not be read as a number.
        EXPECT_EQ(error, "'many' is not a valid integer value");
        // None of these fields change, which shows a refused choice leaves nothing half applied.
        EXPECT_EQ(row.Item.FormatIndex, before.FormatIndex);
        EXPECT_EQ(row.Item.OutputFrameSize, before.OutputFrameSize);
        EXPECT_EQ(row.Item.OutputOptions.FileName, before.OutputOptions.FileName);
        EXPECT_EQ(row.Item.OutputOptions.VideoCodec, before.OutputOptions.VideoCodec);
        EXPECT_EQ(row.Item.OutputOptions.AudioCodec, before.OutputOptions.AudioCodec);
        EXPECT_EQ(row.Item.OutputOptions.AudioVolume, before.OutputOptions.AudioVolume);
        *entry = good;
    }
    // With audio off its entries are not read: they are not applied either.
    choice.EnableAudio = false;
    choice.AudioBitRate = "many Kbps";
    EXPECT_TRUE(ApplyFormatChoice(choice, list, row, "/out/", &error)) << error.toStdString();
    EXPECT_TRUE(row.Item.OutputOptions.DisableAudio);
    EXPECT_EQ(row.Item.OutputOptions.AudioBitrate, before.OutputOptions.AudioBitrate);
}
