/*
 * Turns an opened format context into a list of sound and subtitle tracks and serves a picker with
 * it. ListTracks numbers the tracks of each kind from 1 in file order while keeping each track's
 * stream index; TrackLabel names a track for display. TracksOfKind, FindTrack and TrackOfStream
 * search that list, so they see only what ListTracks built.
 */
#include "engine/probe/MediaTracks.h"

#include <QStringList>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// Unlike its namesake in FFDecode.cpp, this one trims the value, so a tag of spaces reads as
// empty.
QString Tag(const AVDictionary* tags, const char* key) {
    const AVDictionaryEntry* entry = av_dict_get(tags, key, nullptr, 0);
    return entry ? QString::fromUtf8(entry->value).trimmed() : QString();
}

// An unknown codec has no descriptor and counts as text.
bool IsPictureSubtitle(AVCodecID codec) {
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec);
    return descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_BITMAP_SUB);
}

} // namespace

QList<TMediaTrack> ListTracks(const AVFormatContext* context) {
    QList<TMediaTrack> tracks;
    if (context == nullptr)
        return tracks;
    // Separate counters number each kind on its own: streams video, audio, subtitle, audio give
    // audio tracks 1 and 2 and subtitle track 1.
    int audio = 0, subtitles = 0;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        const AVCodecParameters* parameters = stream->codecpar;
        TMediaTrack track;
        if (parameters->codec_type == AVMEDIA_TYPE_AUDIO) {
            track.Kind = TTrackKind::Audio;
            track.Number = ++audio;
            track.Channels = parameters->ch_layout.nb_channels;
        } else if (parameters->codec_type == AVMEDIA_TYPE_SUBTITLE) {
            track.Kind = TTrackKind::Subtitle;
            track.Number = ++subtitles;
            track.PictureBased = IsPictureSubtitle(parameters->codec_id);
        } else {
            // Video and every other kind are skipped without using up a number.
            continue;
        }
        track.StreamIndex = static_cast<int>(i);
        track.Language = Tag(stream->metadata, "language");
        // "und" is cleared in any case, so such a track never matches a language search.
        if (track.Language.compare(QLatin1String("und"), Qt::CaseInsensitive) == 0)
            track.Language.clear();
        track.Title = Tag(stream->metadata, "title");
        track.Codec = QString::fromLatin1(avcodec_get_name(parameters->codec_id));
        // Each flag tests one disposition bit, and the result is stored as a bool.
        track.Default = stream->disposition & AV_DISPOSITION_DEFAULT;
        track.Forced = stream->disposition & AV_DISPOSITION_FORCED;
        tracks.append(track);
    }
    return tracks;
}

// For example, track 2 in "fre" with no title, aac, 6 channels, marked default, gives "2: fre
// (aac, 6 channels, default)"; with neither language nor title it reads like "1: (subrip, text)".
QString TrackLabel(const TMediaTrack& track) {
    QStringList names;
    if (!track.Language.isEmpty())
        names << track.Language;
    if (!track.Title.isEmpty())
        names << track.Title;
    QStringList facts{track.Codec};
    if (track.Kind == TTrackKind::Audio && track.Channels > 0)
        facts << (track.Channels == 1 ? QStringLiteral("1 channel")
                                      : QStringLiteral("%1 channels").arg(track.Channels));
    if (track.Kind == TTrackKind::Subtitle)
        facts << (track.PictureBased ? QStringLiteral("pictures") : QStringLiteral("text"));
    if (track.Default)
        facts << QStringLiteral("default");
    if (track.Forced)
        facts << QStringLiteral("forced");
    QString label = QString::number(track.Number) + QStringLiteral(": ");
    if (!names.isEmpty())
        label += names.join(QStringLiteral(", ")) + QLatin1Char(' ');
    return label + QLatin1Char('(') + facts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QList<TMediaTrack> TracksOfKind(const QList<TMediaTrack>& tracks, TTrackKind kind) {
    QList<TMediaTrack> ofKind;
    for (const TMediaTrack& track : tracks) {
        if (track.Kind == kind)
            ofKind.append(track);
    }
    return ofKind;
}

const TMediaTrack* FindTrack(const QList<TMediaTrack>& tracks, TTrackKind kind,
                             const QString& text) {
    // Text that parses as a whole number is matched only against track numbers, never against a
    // language.
    bool isNumber = false;
    const int number = text.trimmed().toInt(&isNumber);
    for (const TMediaTrack& track : tracks) {
        if (track.Kind != kind)
            continue;
        // The first match in list order wins; an empty language never matches. The pointer points
        // into `tracks`, so it lasts only while that list is unchanged.
        if (isNumber ? track.Number == number
                     : !track.Language.isEmpty() &&
                           track.Language.compare(text.trimmed(), Qt::CaseInsensitive) == 0)
            return &track;
    }
    return nullptr;
}

const TMediaTrack* TrackOfStream(const QList<TMediaTrack>& tracks, int streamIndex) {
    // A video stream, or any stream not in the list, gives null.
    for (const TMediaTrack& track : tracks) {
        if (track.StreamIndex == streamIndex)
            return &track;
    }
    return nullptr;
}
