// An item's choice of sound and subtitle tracks: what each output refuses, and the engine
// records the accepted choices become.

#include "core/TrackChoice.h"
#include "core/FormatRules.h"
#include "core/U_Treelist.h"

#include "common/QtPrinting.h"
#include "common/TestMedia.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The tracks of a film as the probe lists them: two sound tracks, then subtitles as SRT, ASS
// and DVD pictures (stream 0 is the picture).
QList<TMediaTrack> FilmTracks() {
    // Number counts tracks within one kind, while StreamIndex counts across the file. That is why
    // the first subtitle is number 1 at stream 3.
    const auto audio = [](int stream, int number, const char* language, bool isDefault) {
        TMediaTrack track;
        track.Kind = TTrackKind::Audio;
        track.StreamIndex = stream;
        track.Number = number;
        track.Language = language;
        track.Codec = "aac";
        track.Channels = 2;
        track.Default = isDefault;
        return track;
    };
    const auto subtitle = [](int stream, int number, const char* language, const char* codec,
                             bool pictures) {
        TMediaTrack track;
        track.Kind = TTrackKind::Subtitle;
        track.StreamIndex = stream;
        track.Number = number;
        track.Language = language;
        track.Codec = codec;
        // Only the dvd_subtitle track is picture-based, and the WebM refusal names it.
        track.PictureBased = pictures;
        return track;
    };
    return {audio(1, 1, "eng", true), audio(2, 2, "fre", false),
            subtitle(3, 1, "eng", "subrip", false), subtitle(4, 2, "fre", "ass", false),
            subtitle(5, 3, "ger", "dvd_subtitle", true)};
}

// The film converting into `extension` with the given encoders ("" for none), its engine
// records still holding an earlier, different choice.
TFileOption Item(const QString& extension, const QString& video, const QString& audio) {
    // The records start out disagreeing with every case: sound stream 2, subtitle stream 4, every
    // sound track, an ass subtitle list and a burn file. This shows that ApplyTrackChoice
    // overwrites each of them.
    TFileOption item;
    item.InputOptions.FileName = "/films/film.mkv";
    SetItemDefaults(item, "320x240");
    item.SourceVideoCodec = "h264";
    item.SourceAudioCodec = "aac";
    item.SourceTracks = FilmTracks();
    item.OutputOptions.FileExt = "." + extension;
    item.OutputOptions.VideoCodec = video;
    // An empty encoder name disables that side, which is how the sound-only and picture-less
    // outputs are made.
    item.OutputOptions.DisableVideo = video.isEmpty();
    item.OutputOptions.AudioCodec = audio;
    item.OutputOptions.DisableAudio = audio.isEmpty();
    item.OutputOptions.AudioSampleRate = 48000;
    item.OutputOptions.FrameRate.clear();
    item.InputOptions.AudioStream = 2;
    item.InputOptions.SubtitleStream = 4;
    item.OutputOptions.AllAudioStreams = true;
    // None of the expected subtitle lists is ["ass"], so a stale value would be noticed.
    item.OutputOptions.SubtitleStreams = {"ass"};
    item.OutputOptions.BurnSubtitleFile = "/old/earlier.srt";
    return item;
}

TTrackChoice Keep() {
    TTrackChoice choice;
    // Only the subtitle use is set, so the sound fields keep the defaults of a fresh choice.
    choice.Subtitles = TSubtitleUse::Keep;
    return choice;
}

TTrackChoice Burn(int stream) {
    TTrackChoice choice;
    choice.Subtitles = TSubtitleUse::Burn;
    // SubtitleStream is a stream index, so 5 names the DVD picture track and 1 names a sound
    // track.
    choice.SubtitleStream = stream;
    return choice;
}

TTrackChoice BurnFile(const QString& file) {
    TTrackChoice choice;
    choice.Subtitles = TSubtitleUse::BurnFile;
    choice.SubtitleFile = file;
    return choice;
}

TTrackChoice Sound(int stream, bool all = false) {
    TTrackChoice choice;
    // AllAudio together with a stream index puts that stream first among all of them.
    choice.AudioStream = stream;
    choice.AllAudio = all;
    return choice;
}

} // namespace

TEST(TrackChoice, RefusalsAndEngineRecords) {
    const QString srt = testmedia::Path(testmedia::kTracksExternalSrt);
    // Accepted cases come first, then refusals. Keep gives one SubtitleStreams entry per source
    // subtitle track, in track order: copy for each into MKV, mov_text for the two text tracks and
    // copy for the DVD pictures into MP4, and webvtt for text into WebM once the picture track is
    // removed.
    const struct {
        const char* Case;
        const char* Extension;
        const char* Video;
        const char* Audio;
        TTrackChoice Choice;
        std::function<void(TFileOption&)> Change; // more of the item, when given
        QString Refusal;                          // empty: accepted
        // The records an accepted choice gives.
        int AudioStream = -1;
        bool AllAudio = false;
        int SubtitleStream = -1;
        QStringList SubtitleStreams = {};
        QString BurnFile = {};
    } cases[] = {
        {"nothing chosen", "mkv", "libx264", "aac", {}, {}, ""},
        {"the second sound track", "mp4", "libx264", "aac", Sound(2), {}, "", 2},
        {"every sound track, the second first",
         "mkv",
         "libx264",
         "aac",
         Sound(2, true),
         {},
         "",
         2,
         true},
        {"every sound track as they are into MOV",
         "mov",
         "libx264",
         "copy",
         Sound(-1, true),
         {},
         "",
         -1,
         true},
        {"keep into MKV",
         "mkv",
         "libx264",
         "aac",
         Keep(),
         {},
         "",
         -1,
         false,
         -1,
         {"copy", "copy", "copy"}},
        {"keep into MP4",
         "mp4",
         "libx264",
         "aac",
         Keep(),
         {},
         "",
         -1,
         false,
         -1,
         {"mov_text", "mov_text", "copy"}},
        {"keep text into WebM",
         "webm",
         "libvpx-vp9",
         "libopus",
         Keep(),
         [](TFileOption& item) { item.SourceTracks.removeLast(); },
         "",
         -1,
         false,
         -1,
         {"webvtt", "webvtt"}},
        {"a source without subtitles keeps none", "mkv", "libx264", "aac", Keep(),
         [](TFileOption& item) {
             // With only the sound tracks left there is nothing to keep, so the subtitle list
             // stays empty.
             item.SourceTracks = TracksOfKind(FilmTracks(), TTrackKind::Audio);
         },
         ""},
        {"burn a text track", "mp4", "libx264", "aac", Burn(4), {}, "", -1, false, 4},
        {"burn a picture track", "mkv", "libx264", "aac", Burn(5), {}, "", -1, false, 5},
        {"burn a file", "flv", "flv", "libmp3lame", BurnFile(srt), {}, "", -1, false, -1, {}, srt},

        {"a subtitle stream as the sound track",
         "mkv",
         "libx264",
         "aac",
         Sound(3),
         {},
         "The source has no such sound track."},
        {"a stream the source lacks as the sound track",
         "mkv",
         "libx264",
         "aac",
         Sound(9),
         {},
         "The source has no such sound track."},
        {"every sound track into FLV",
         "flv",
         "flv",
         "libmp3lame",
         Sound(-1, true),
         {},
         "The FLV format holds one sound track: choose one, or MKV, MP4 or MOV to keep them "
         "all."},
        {"every sound track as they are, one that MP4 cannot hold", "mp4", "libx264", "copy",
         Sound(-1, true), [](TFileOption& item) { item.SourceTracks[1].Codec = "wmav2"; },
         "The MP4 format cannot hold sound track 2 (wmav2): choose an audio encoder."},
        {"keep into FLV",
         "flv",
         "flv",
         "libmp3lame",
         Keep(),
         {},
         "The FLV format cannot hold subtitles: burn one in, or choose MKV, MP4 or MOV."},
        {"keep into AVI",
         "avi",
         "mpeg4",
         "libmp3lame",
         Keep(),
         {},
         "The AVI format cannot hold subtitles: burn one in, or choose MKV, MP4 or MOV."},
        {"keep DVD pictures into WebM",
         "webm",
         "libvpx-vp9",
         "libopus",
         Keep(),
         {},
         "The WEBM format cannot hold subtitle track 3 (dvd_subtitle): choose MKV."},
        {"a merge burns", "mkv", "libx264", "aac", Burn(3),
         [](TFileOption& item) { item.IsMerge = true; },
         "A merge cannot burn in subtitles: burn them into a file of its own."},
        {"a merge keeps", "mkv", "libx264", "aac", Keep(),
         [](TFileOption& item) { item.IsMerge = true; }, "A merge cannot keep subtitles."},
        {"a merge takes every sound track", "mkv", "libx264", "aac", Sound(-1, true),
         [](TFileOption& item) { item.IsMerge = true; },
         "A merge joins one sound track of each file: choose one."},
        {"burn into a copied picture",
         "mkv",
         "copy",
         "aac",
         Burn(3),
         {},
         "Copy Video keeps the picture as it is: it cannot burn in subtitles."},
        {"burn into a sound-only format",
         "mp3",
         "",
         "libmp3lame",
         Burn(3),
         {},
         "Subtitles are burnt into the picture, and this output has none."},
        {"burn a file into an output without video",
         "mkv",
         "",
         "aac",
         BurnFile(srt),
         {},
         "Subtitles are burnt into the picture, and this output has none."},
        {"burn into a source without a picture", "mkv", "libx264", "aac", Burn(3),
         [](TFileOption& item) { item.SourceFrameSize = "0x0"; },
         "Subtitles are burnt into the picture, and this output has none."},
        {"burn a sound track",
         "mkv",
         "libx264",
         "aac",
         Burn(1),
         {},
         "The source has no such subtitle track."},
        {"burn a file that is no subtitle file",
         "mkv",
         "libx264",
         "aac",
         BurnFile("/films/notes.txt"),
         {},
         "/films/notes.txt is no subtitle file: choose an .srt or .ass file."},
        {"burn a file that is not there",
         "mkv",
         "libx264",
         "aac",
         BurnFile("/films/none.srt"),
         {},
         "Cannot read the subtitle file /films/none.srt."},
    };
    // Each case checks that both refusal functions agree. Only if the choice is accepted does it
    // check that ApplyTrackChoice rewrote every record.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        TFileOption item = Item(c.Extension, c.Video, c.Audio);
        item.Tracks = c.Choice;
        // Change runs after the choice is set, so it can alter the item on top of it.
        if (c.Change)
            c.Change(item);
        EXPECT_EQ(TrackRefusal(item), c.Refusal);
        EXPECT_EQ(OutputRefusal(item), c.Refusal) << "the window's and the command's check";
        // Refused cases stop here, since their records are not applied.
        if (!c.Refusal.isEmpty())
            continue;
        ApplyTrackChoice(item);
        EXPECT_EQ(item.InputOptions.AudioStream, c.AudioStream);
        EXPECT_EQ(item.OutputOptions.AllAudioStreams, c.AllAudio);
        EXPECT_EQ(item.InputOptions.SubtitleStream, c.SubtitleStream);
        EXPECT_EQ(item.OutputOptions.SubtitleStreams, c.SubtitleStreams);
        EXPECT_EQ(item.OutputOptions.BurnSubtitleFile, c.BurnFile);
    }
}

// Sound that is off takes no sound track, so none is refused.
TEST(TrackChoice, SoundOffIgnoresTheSoundChoice) {
    // The encoder name is empty, so sound is off. Stream 3 is a subtitle, 9 is absent, and every
    // sound track into FLV is refused when sound is on, yet here all three are accepted.
    for (const TTrackChoice& choice : {Sound(3), Sound(9), Sound(-1, true)}) {
        TFileOption item = Item("flv", "flv", "");
        item.Tracks = choice;
        EXPECT_EQ(TrackRefusal(item), "");
    }
}
