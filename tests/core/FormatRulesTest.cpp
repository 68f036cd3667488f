// Which outputs can convert: containers against encoders, sound-only containers, copies.

#include "core/FormatRules.h"
#include "core/U_FormatsChoice.h"
#include "core/U_TreelistModel.h"
#include "core/U_XML.h"

#include "common/QtPrinting.h"

#include <gtest/gtest.h>

namespace {

// A plain 640x360 H.264/AAC source converting to `extension` with the given encoders ("" for
// none).
TFileOption Item(const QString& extension, const QString& video, const QString& audio) {
    TFileOption item;
    item.InputOptions.FileName = "/src/talk.mp4";
    SetItemDefaults(item, "640x360");
    item.SourceVideoCodec = "h264";
    item.SourceAudioCodec = "aac";
    item.OutputOptions.FileExt = "." + extension;
    item.OutputOptions.VideoCodec = video;
    // An empty encoder name switches that stream off, so "" means no video or no sound.
    item.OutputOptions.DisableVideo = video.isEmpty();
    item.OutputOptions.AudioCodec = audio;
    item.OutputOptions.DisableAudio = audio.isEmpty();
    // 48000 Hz keeps the Opus cases clear of the sample-rate rule checked at the end of the first
    // test.
    item.OutputOptions.AudioSampleRate = 48000;
    item.OutputOptions.FrameRate.clear(); // the source's
    return item;
}

} // namespace

// Each row gives container, video encoder and sound encoder with the sentence OutputRefusal must
// return; an empty sentence means the output converts.
TEST(FormatRules, EachContainerTakesWhatItCanHold) {
    const struct {
        const char* Extension;
        const char* Video;
        const char* Audio;
        const char* Refusal; // empty: it converts
    } cases[] = {
        // clang-format off
        {"webm", "libvpx-vp9", "libopus",    ""},
        {"webm", "libsvtav1",  "libopus",    ""},
        {"webm", "libx264",    "libopus",    "The WEBM format cannot hold H.264 Video."},
        {"webm", "libvpx-vp9", "aac",        "The WEBM format cannot hold AAC Audio."},
        {"mp4",  "libx265",    "aac",        ""},
        {"mp4",  "libsvtav1",  "libopus",    ""},
        {"mp4",  "mpeg4",      "libmp3lame", ""},
        {"mp4",  "libvpx-vp9", "aac",        "The MP4 format cannot hold VP9 Video."},
        {"mp4",  "flv",        "aac",        "The MP4 format cannot hold FLV Video."},
        {"mp4",  "libx264",    "flac",       "The MP4 format cannot hold FLAC Audio."},
        {"mov",  "libx264",    "aac",        ""},
        {"flv",  "flv",        "libmp3lame", ""},
        {"flv",  "libx264",    "aac",        ""},
        {"flv",  "libx265",    "aac",        "The FLV format cannot hold H.265 Video."},
        {"flv",  "libx264",    "libopus",    "The FLV format cannot hold Opus Audio."},
        {"mkv",  "libvpx-vp9", "flac",       ""},
        {"mkv",  "mpeg4",      "libopus",    ""},
        {"avi",  "mpeg4",      "libmp3lame", ""},
        {"avi",  "libsvtav1",  "libmp3lame", "The AVI format cannot hold AV1 Video."},
        // Sound-only containers drop the video by themselves.
        {"mp3",  "flv",        "libmp3lame", ""},
        {"m4a",  "",           "aac",        ""},
        {"m4a",  "",           "libmp3lame", "The M4A format cannot hold MP3 Audio."},
        {"opus", "",           "libopus",    ""},
        {"flac", "",           "flac",       ""},
        {"flac", "",           "aac",        "The FLAC format cannot hold AAC Audio."},
        {"mp4",  "",           "aac",        ""},
        {"mp4",  "libx264",    "",           ""},
        {"mp4",  "",           "",           "There is nothing to convert: the video and the sound are both off."},
        {"mp3",  "libx264",    "",           "There is nothing to convert: the video and the sound are both off."},
        // A container or an encoder these rules do not know is left to the libraries.
        {"mpg",  "libx265",    "libopus",    ""},
        {"webm", "libvpx",     "libvorbis",  ""},
        // clang-format on
    };
    // The streamed triple names the failing row, since many rows share a container.
    for (const auto& c : cases)
        EXPECT_EQ(OutputRefusal(Item(c.Extension, c.Video, c.Audio)), c.Refusal)
            << c.Extension << " " << c.Video << " " << c.Audio;

    // The same WEBM output that converts at 48000 Hz is refused at 44100 Hz.
    TFileOption opus = Item("webm", "libvpx-vp9", "libopus");
    opus.OutputOptions.AudioSampleRate = 44100;
    EXPECT_EQ(OutputRefusal(opus), "Opus Audio needs a sample rate of 48000 Hz.");
}

// A copy keeps a stream as it is: nothing may change it, and the container must hold its codec.
TEST(FormatRules, ACopyIsRefusedWhereItCannotGiveWhatIsAsked) {
    // A copy of H.264 and AAC converts into MKV and into MP4, which hold both.
    EXPECT_EQ(OutputRefusal(Item("mkv", "copy", "copy")), "");
    EXPECT_EQ(OutputRefusal(Item("mp4", "copy", "copy")), "");
    const struct {
        const char* Name;
        std::function<void(TFileOption&)> Change;
        const char* Refusal;
    } cases[] = {
        {"crop", [](TFileOption& i) { i.CropEnabled = true; },
         "Copy Video keeps the picture as it is: it cannot crop it."},
        {"size", [](TFileOption& i) { i.OutputFrameSize = "320x180"; },
         "Copy Video keeps the picture as it is: it cannot change its size."},
        {"watermark", [](TFileOption& i) { i.WaterMarkType = wmText; },
         "Copy Video keeps the picture as it is: it cannot put a watermark on it."},
        {"frame rate", [](TFileOption& i) { i.OutputOptions.FrameRate = "25"; },
         "Copy Video keeps the picture as it is: it cannot change its frame rate."},
        {"volume", [](TFileOption& i) { i.OutputOptions.AudioVolume = 128; },
         "Copy Audio keeps the sound as it is: it cannot change its volume."},
        {"merge", [](TFileOption& i) { i.IsMerge = true; },
         "Copy Video keeps the picture as it is: it cannot join files."},
        {"vp8 into MP4",
         [](TFileOption& i) {
             // VP8 from the source cannot go into MP4 when the video is copied, so the refusal
             // asks for an encoder.
             i.SourceVideoCodec = "vp8";
             i.OutputOptions.FileExt = ".mp4";
         },
         "The MP4 format cannot hold the source's vp8 video: choose a video encoder."},
        {"pcm into WEBM",
         [](TFileOption& i) {
             // The VP9 video is allowed in WEBM, so the refusal is about the PCM sound alone.
             i.SourceVideoCodec = "vp9";
             i.SourceAudioCodec = "pcm_s16le";
             i.OutputOptions.FileExt = ".webm";
         },
         "The WEBM format cannot hold the source's pcm_s16le sound: choose an audio encoder."},
    };
    for (const auto& c : cases) {
        // Every case starts from the MKV double copy, which converts, and changes one setting.
        TFileOption item = Item("mkv", "copy", "copy");
        c.Change(item);
        EXPECT_EQ(OutputRefusal(item), c.Refusal) << c.Name;
    }
    // What is not copied may change as it likes.
    TFileOption encodedSound = Item("mkv", "copy", "libopus");
    // A volume change refused for copied sound is fine once the sound is encoded.
    encodedSound.OutputOptions.AudioVolume = 128;
    EXPECT_EQ(OutputRefusal(encodedSound), "");
}

// The window's and the command line's choices: "Quality", "No Video", sound-only containers and
// refusals, which leave the item as it was.
TEST(FormatRules, ChoicesOfTheNewEntries) {
    // Runs the window's and the command line's choices through ApplyFormatChoice, one after
    // another, on the same row.
    ASSERT_TRUE(LoadFormatProfiles(QStringLiteral(REELCASTER_FORMAT_FILE)));
    TJobList list;
    TJobRow row;
    row.Item = Item("flv", "flv", "libmp3lame");
    row.Item.OutputOptions.FileName = "/out/talk.flv";
    TFormatChoice choice;
    QString error;
    // Profile 1 fills the choice's other fields before the entries below are changed.
    ASSERT_TRUE(ProfileChoice(1, choice, &error));
    choice.Width = "640";
    choice.Height = "360";
    choice.Volume = "256";

    // With profile 0 and encoders chosen by hand, the item gets the index that follows all the
    // profiles.
    choice.Profile = 0;
    choice.VideoEncoder = "H.265 Video";
    // "Quality 28" sets the quality and leaves the bit rate of the earlier profile in place.
    choice.VideoBitRate = "Quality 28";
    choice.Container = "MKV";
    ASSERT_TRUE(ApplyFormatChoice(choice, list, row, "/out/", &error)) << error.toStdString();
    EXPECT_EQ(row.Item.FormatIndex, ProfileCount() + 1) << "custom values";
    EXPECT_EQ(row.Item.OutputOptions.VideoCodec, "libx265");
    EXPECT_EQ(row.Item.OutputOptions.VideoQuality, 28);
    EXPECT_EQ(row.Item.OutputOptions.VideoBitrate, 512000) << "kept for a bit-rate entry";
    // The output name follows the chosen container, in the folder given.
    EXPECT_EQ(row.Item.OutputOptions.FileName, "/out/talk.mkv");

    // A bit-rate entry sets the rate and turns quality off with -1.
    choice.VideoBitRate = "768 Kbps";
    ASSERT_TRUE(ApplyFormatChoice(choice, list, row, "/out/", &error));
    EXPECT_EQ(row.Item.OutputOptions.VideoQuality, -1);
    EXPECT_EQ(row.Item.OutputOptions.VideoBitrate, 768000);

    choice.VideoEncoder = "No Video";
    choice.Container = "MP4";
    ASSERT_TRUE(ApplyFormatChoice(choice, list, row, "/out/", &error));
    // "No Video" only disables the stream; the encoder stays for when video is turned back on.
    EXPECT_TRUE(row.Item.OutputOptions.DisableVideo);
    EXPECT_EQ(row.Item.OutputOptions.VideoCodec, "libx265") << "kept for later";

    choice.VideoEncoder = "H.264 Video";
    // M4A holds sound only, so video stays off although an H.264 encoder is chosen.
    choice.Container = "M4A";
    choice.AudioEncoder = "AAC Audio";
    ASSERT_TRUE(ApplyFormatChoice(choice, list, row, "/out/", &error));
    EXPECT_TRUE(row.Item.OutputOptions.DisableVideo) << "sound only";
    EXPECT_EQ(row.Item.OutputOptions.FileName, "/out/talk.m4a");

    choice.AudioEncoder = "No Audio";
    choice.Container = "MKV";
    // MKV holds video again, so choosing "No Audio" turns the sound off and the video back on.
    ASSERT_TRUE(ApplyFormatChoice(choice, list, row, "/out/", &error));
    EXPECT_TRUE(row.Item.OutputOptions.DisableAudio);
    EXPECT_FALSE(row.Item.OutputOptions.DisableVideo);
    EXPECT_EQ(row.Item.OutputOptions.AudioCodec, "aac") << "kept for later";

    // H.264 video and AAC sound both cannot go into WEBM; the error names the video, and the row
    // is compared with this copy afterwards.
    const TFileOption before = row.Item;
    choice.AudioEncoder = "AAC Audio";
    choice.Container = "WEBM";
    EXPECT_FALSE(CheckFormatChoice(choice, row.Item, &error));
    EXPECT_FALSE(ApplyFormatChoice(choice, list, row, "/out/", &error));
    EXPECT_EQ(error, "The WEBM format cannot hold H.264 Video.");
    EXPECT_EQ(row.Item.OutputOptions.FileName, before.OutputOptions.FileName);
    EXPECT_EQ(row.Item.OutputOptions.FileExt, before.OutputOptions.FileExt);
    EXPECT_EQ(row.Item.OutputOptions.DisableAudio, before.OutputOptions.DisableAudio);
}
