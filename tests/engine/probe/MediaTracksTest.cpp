// The sound and subtitle tracks the probe lists, as users choose among them.

#include "engine/probe/MediaTracks.h"
#include "engine/FFLoad.h"
#include "engine/probe/FFDecode.h"

#include "common/QtPrinting.h"
#include "common/TestMedia.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

class MediaTracksTest : public ::testing::Test {
protected:
    // Every test needs the FFmpeg libraries loaded. An ASSERT in SetUp stops the test before its
    // body runs if loading fails.
    void SetUp() override { ASSERT_TRUE(FFLoader().LoadLibraries(TLibrarySet::All())); }

    // Opens the named test file with the fixture's single decoder, lists the tracks from its open
    // format context, then closes the file so the next call can reuse the decoder. A failed load
    // is recorded with the decoder's own message, but the listing still runs.
    QList<TMediaTrack> TracksOf(const char* name) {
        const QString path = testmedia::Path(name);
        EXPECT_TRUE(decoder.LoadFile(path)) << decoder.LastErrMsg().toStdString();
        QList<TMediaTrack> tracks = ListTracks(decoder.FormatContext());
        decoder.CloseFile();
        return tracks;
    }

    TFFDecoder decoder;
};

// Builds an expected track field by field, so the comparison with ListTracks goes through
// TMediaTrack's equality. Title is read with fromUtf8 so that a title such as "Français" compares
// equal.
TMediaTrack Track(TTrackKind kind, int stream, int number, const char* language, const char* title,
                  const char* codec, int channels, bool isDefault, bool pictures) {
    TMediaTrack track;
    track.Kind = kind;
    track.StreamIndex = stream;
    track.Number = number;
    track.Language = language;
    track.Title = QString::fromUtf8(title);
    track.Codec = codec;
    track.Channels = channels;
    track.Default = isDefault;
    track.PictureBased = pictures;
    return track;
}

} // namespace

// How a failure shows a track (GoogleTest finds it beside the type).
static void PrintTo(const TMediaTrack& track, std::ostream* out) {
    *out << TrackLabel(track).toStdString() << " of stream " << track.StreamIndex;
}

TEST_F(MediaTracksTest, AFilmsLanguagesAndSubtitles) {
    const TTrackKind audio = TTrackKind::Audio;
    const TTrackKind subtitle = TTrackKind::Subtitle;
    // Stream 0 of this file is the picture, so audio begins at stream 1. Each kind numbers its own
    // tracks from 1, so the first subtitle is number 1 although it sits on stream 3.
    const QList<TMediaTrack> expected = {
        Track(audio, 1, 1, "eng", "English", "aac", 1, true, false),
        Track(audio, 2, 2, "fre", "Français", "aac", 1, false, false),
        Track(subtitle, 3, 1, "eng", "", "subrip", 0, false, false),
        Track(subtitle, 4, 2, "fre", "", "ass", 0, false, false),
        Track(subtitle, 5, 3, "ger", "", "dvd_subtitle", 0, false, true),
    };
    const QList<TMediaTrack> tracks = TracksOf(testmedia::kTracks);
    EXPECT_EQ(tracks, expected);

    QStringList labels;
    for (const TMediaTrack& track : tracks)
        labels << TrackLabel(track);
    // A label is "number: language, title" followed by the codec. Sound adds its channel count ("1
    // channel" in the singular) and "default" where it applies. Subtitles add "text" or
    // "pictures".
    EXPECT_EQ(labels, (QStringList{"1: eng, English (aac, 1 channel, default)",
                                   "2: fre, Français (aac, 1 channel)", "1: eng (subrip, text)",
                                   "2: fre (ass, text)", "3: ger (dvd_subtitle, pictures)"}));

    // A track named by its number or language, among its own kind only.
    const struct {
        TTrackKind Kind;
        const char* Name;
        int Stream; // -1: none
    } names[] = {
        {audio, "2", 2},     {audio, "FRE", 2},     {audio, " eng ", 1}, {audio, "3", -1},
        {audio, "ger", -1},  {audio, "", -1},       {subtitle, "1", 3},  {subtitle, "ger", 5},
        {subtitle, "0", -1}, {subtitle, "ita", -1},
    };
    // Names match without regard to case or surrounding spaces ("FRE", " eng "). A number past the
    // kind's count, a language that only the other kind has ("ger" for audio), "0", or an empty
    // name finds nothing.
    for (const auto& n : names) {
        const TMediaTrack* track = FindTrack(tracks, n.Kind, n.Name);
        EXPECT_EQ(track ? track->StreamIndex : -1, n.Stream) << n.Name;
    }
    // TrackOfStream looks up by container stream index, not by track number. Stream 4 is subtitle
    // number 2.
    EXPECT_EQ(TrackOfStream(tracks, 0), nullptr) << "the picture is no track";
    ASSERT_NE(TrackOfStream(tracks, 4), nullptr);
    EXPECT_EQ(TrackOfStream(tracks, 4)->Codec, "ass");
}

// Untagged and "und" tracks have no language; a cover picture is no track.
TEST_F(MediaTracksTest, OtherFilesTracks) {
    const struct {
        const char* File;
        QStringList Labels;
    } cases[] = {
        {testmedia::kH264Aac, {"1: (aac, 2 channels, default)"}},
        {testmedia::kSeveralStreams,
         {"1: (aac, 2 channels, default)", "2: (mp3, 1 channel)", "1: (subrip, text)"}},
        {testmedia::kWithCover, {"1: (mp3, 1 channel)"}},
        {testmedia::kVideoOnly, {}},
    };
    // kWithCover lists only its sound, and kVideoOnly lists nothing, so an empty label list is
    // also checked.
    for (const auto& c : cases) {
        QStringList labels;
        for (const TMediaTrack& track : TracksOf(c.File))
            labels << TrackLabel(track);
        EXPECT_EQ(labels, c.Labels) << c.File;
    }
    // A null format context gives an empty list rather than a failure.
    EXPECT_TRUE(ListTracks(nullptr).isEmpty());
}
