#pragma once

// The sound and subtitle tracks of a file, as a user picks among them: films carry several
// languages, commentaries, 5.1 beside stereo, and subtitles as text or as pictures.

#include <QList>
#include <QString>

struct AVFormatContext;

enum class TTrackKind { Audio, Subtitle };

struct TMediaTrack {
    TTrackKind Kind = TTrackKind::Audio;
    int StreamIndex = -1; // in the file
    int Number = 0;       // 1, 2, … among the file's tracks of its kind, in file order
    QString Language;     // the file's code ("fre", "eng"); empty when untagged or "und"
    QString Title;
    QString Codec;    // "aac", "subrip", "dvd_subtitle"
    int Channels = 0; // sound only
    bool Default = false;
    bool Forced = false;
    bool PictureBased = false; // subtitles stored as pictures (DVD, Blu-ray, DVB)

    bool operator==(const TMediaTrack&) const = default;
};

// Every sound and subtitle stream of an opened file, in file order. A cover picture is no
// track, nor is a stream the libraries cannot name.
QList<TMediaTrack> ListTracks(const AVFormatContext* context);

// "2: fre, Français (aac, 6 channels, default)": how lists and logs name a track.
QString TrackLabel(const TMediaTrack& track);

// The tracks of one kind.
QList<TMediaTrack> TracksOfKind(const QList<TMediaTrack>& tracks, TTrackKind kind);

// The track of `kind` named by `text`: its number ("2") or its language code ("fre", any
// case); null when the file has none such. A language names its file's first track in it.
const TMediaTrack* FindTrack(const QList<TMediaTrack>& tracks, TTrackKind kind,
                             const QString& text);
// The track of the stream `streamIndex`, when it is one.
const TMediaTrack* TrackOfStream(const QList<TMediaTrack>& tracks, int streamIndex);
