/*
 * Reads the format profile XML file into one process-wide list of TOOXML rows, and converts the
 * entries of its setting lists into engine values and back. LoadFormatProfiles parses the file
 * with LoadFormatFile, then ReadFormatProfiles replaces the shared list that FormatProfiles
 * returns, and ProfileCount and ProfileRowNamed read that list. The entry-to-value functions work
 * on an entry's leading word or on the fixed encoder tables. The value-to-entry functions search
 * an entry list with the same rules and return the position to select, or −1.
 */
#include "core/U_XML.h"

#include "core/MrvLog.h"

#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// A null `parent` (a missing Video or Audio element) or a missing child gives a null element,
// whose text is empty, so absent fields read as "".
QString ChildText(const QDomElement& parent, const char* name) {
    return parent.firstChildElement(QLatin1String(name)).text();
}

// The position of the first entry that `matches`; −1 when none does.
template <typename TPredicate> int FirstEntry(const QStringList& entries, TPredicate matches) {
    const auto found = std::find_if(entries.begin(), entries.end(), matches);
    // The iterator distance is the index, e.g. a match at the third entry gives 2.
    return found == entries.end() ? -1 : static_cast<int>(found - entries.begin());
}

} // namespace

QList<TOOXML>& FormatProfiles() {
    // A function-local static: every caller shares this one list, and each ReadFormatProfiles call
    // refills it.
    static QList<TOOXML> profiles;
    return profiles;
}

int ProfileCount() {
    // Row 0 holds the entry lists, so 4 rows give 3 profiles; max keeps an empty table at 0
    // instead of −1.
    return std::max<int>(0, int(FormatProfiles().size()) - 1);
}

int ProfileRowNamed(const QString& name) {
    const QList<TOOXML>& rows = FormatProfiles();
    // Starting at kFirstProfileRow means the entry-list row is never matched by name, which frees
    // 0 to mean "not found".
    for (int row = kFirstProfileRow; row < rows.size(); ++row) {
        // A hand-edited file may put blanks or line breaks around a name.
        if (rows[row].Name.trimmed().compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return row;
    }
    return 0;
}

bool LoadFormatFile(QDomDocument& document, const QString& fileName) {
    // Cleared first, so a file that cannot be opened leaves an empty document rather than the
    // previous one's content.
    document.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // A parse failure (not XML) converts to false.
    return static_cast<bool>(document.setContent(&file));
}

void ReadFormatProfiles(const QDomDocument& document) {
    QList<TOOXML>& profiles = FormatProfiles();
    // Earlier rows are dropped even when the new document has no rows. Each child of the root
    // becomes one row in document order, the entry-list row included.
    profiles.clear();
    for (QDomElement row = document.documentElement().firstChildElement(); !row.isNull();
         row = row.nextSiblingElement()) {
        TOOXML profile;
        profile.Id = row.attribute(QStringLiteral("id"));
        profile.Name = ChildText(row, "Name");
        const QDomElement video = row.firstChildElement(QStringLiteral("Video"));
        profile.VEncoder = ChildText(video, "Encoder");
        profile.VFrameRate = ChildText(video, "FrameRate");
        profile.VBitRate = ChildText(video, "BitRate");
        profile.VFormat = ChildText(video, "Format");
        const QDomElement audio = row.firstChildElement(QStringLiteral("Audio"));
        profile.AEncoder = ChildText(audio, "Encoder");
        profile.AChannel = ChildText(audio, "Channel");
        profile.ASampleRate = ChildText(audio, "SmapleRate");
        profile.ABitRate = ChildText(audio, "BitRate");
        profiles.append(profile);
    }
}

bool LoadFormatProfiles(const QString& fileName) {
    QDomDocument document;
    if (!LoadFormatFile(document, fileName)) {
        // Written before returning, so FormatProfiles keeps whatever it last held.
        ActivityLog().WriteError(QStringLiteral("Load [Format.dat] failed."));
        return false;
    }
    ReadFormatProfiles(document);
    ActivityLog().WriteInfo(QStringLiteral("Load [Format.dat] successful."));
    return true;
}

QStringList FillComboFromList(const QString& text) {
    // Compiled once. "a, b\r\nc" splits into "a", " b", "", "c", and the empty piece between \r
    // and \n is dropped.
    static const QRegularExpression separators(QStringLiteral("[,\\r\\n]"));
    return text.split(separators, Qt::SkipEmptyParts);
}

QString AacEncoderName() {
    // Asked of libavcodec at run time, so the answer follows the libraries actually loaded.
    return avcodec_find_encoder_by_name("libfaac") != nullptr ? QStringLiteral("libfaac")
                                                              : QStringLiteral("aac");
}

QString LeadingWord(const QString& entry) {
    // "128 kbps" gives "128"; "Stereo" has no blank and gives "".
    const qsizetype blank = entry.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : entry.left(blank);
}

namespace {

// Entries whose leading word is not the encoder's name; any other leading word, lower-cased, is.
struct TNamedEncoder {
    // The text an entry begins with (video) or the whole entry (audio).
    const char* Word;
    // The encoder name, where "" means the stream is left out.
    const char* Codec;
};
constexpr TNamedEncoder kVideoEncoders[] = {{"H.264", "libx264"},  {"H.265", "libx265"},
                                            {"VP9", "libvpx-vp9"}, {"AV1", "libsvtav1"},
                                            {"Copy", "copy"},      {"No", ""}};

} // namespace

QString VideoCodecOfEntry(const QString& entry) {
    // "H.264 Video" gives word "H.264" and so "libx264"; "MPEG4 Video" is not in the table and
    // gives "mpeg4"; an entry without a blank gives "".
    const QString word = LeadingWord(entry);
    for (const TNamedEncoder& named : kVideoEncoders) {
        if (word == QLatin1String(named.Word))
            return QLatin1String(named.Codec);
    }
    return word.toLower();
}

bool IsNoVideoEntry(const QString& entry) {
    // An exact, case-sensitive match on the whole entry.
    return entry == QLatin1String("No Video");
}

bool IsNoAudioEntry(const QString& entry) {
    return entry == QLatin1String("No Audio");
}

std::optional<int> QualityOfEntry(const QString& entry) {
    if (LeadingWord(entry) != QLatin1String("Quality"))
        return std::nullopt;
    bool ok = false;
    // "Quality 23" yields "23" after the first blank, so 23. "Quality x" fails to parse and a
    // negative number is refused, both giving nullopt.
    const int quality = entry.mid(entry.indexOf(QLatin1Char(' ')) + 1).toInt(&ok);
    return ok && quality >= 0 ? std::optional(quality) : std::nullopt;
}

QString FrameRateOfEntry(const QString& entry) {
    // Any other entry without a blank also yields "", for example "29.97 fps" gives "29.97" but
    // "30" alone gives "".
    return entry == QLatin1String("original") ? QString() : LeadingWord(entry);
}

QString FileExtOfEntry(const QString& entry) {
    // "MP4" gives ".mp4".
    return QLatin1Char('.') + entry.toLower();
}

namespace {

// The audio entries and their encoders; any other entry is AAC (AacEncoderName).
constexpr TNamedEncoder kAudioEncoders[] = {{"MP3 Audio", "libmp3lame"},
                                            {"Opus Audio", "libopus"},
                                            {"FLAC Audio", "flac"},
                                            {"Copy Audio", "copy"},
                                            {"No Audio", ""}};

} // namespace

QString AudioCodecOfEntry(const QString& entry) {
    // The whole entry is compared, so "AAC Audio" and any unknown entry fall through to the AAC
    // encoder.
    for (const TNamedEncoder& named : kAudioEncoders) {
        if (entry == QLatin1String(named.Word))
            return QLatin1String(named.Codec);
    }
    return AacEncoderName();
}

QString EncoderEntryName(const QString& codec, bool audio) {
    if (audio) {
        for (const TNamedEncoder& named : kAudioEncoders) {
            // The empty-codec check keeps "" from matching "No Audio"; such a codec falls through
            // and is returned as it is.
            if (codec == QLatin1String(named.Codec) && *named.Codec != 0)
                return QLatin1String(named.Word);
        }
        // Both AAC encoder names map back to one entry.
        if (codec == QLatin1String("aac") || codec == QLatin1String("libfaac"))
            return QStringLiteral("AAC Audio");
        return codec;
    }
    for (const TNamedEncoder& named : kVideoEncoders) {
        // "libx265" gives "H.265 Video", and "copy" gives "Copy Video".
        if (codec == QLatin1String(named.Codec) && *named.Codec != 0)
            return QLatin1String(named.Word) + QStringLiteral(" Video");
    }
    if (codec == QLatin1String("flv") || codec == QLatin1String("mpeg4"))
        return codec.toUpper() + QStringLiteral(" Video");
    return codec;
}

int ChannelsOfEntry(const QString& entry) {
    // Anything other than exactly "Stereo", "Mono" included, counts as one channel.
    return entry == QLatin1String("Stereo") ? 2 : 1;
}

int BitRateOfEntry(const QString& entry, bool* ok) {
    // "128 kbps" gives 128000. With no blank the word is empty, so toInt fails, sets `ok` to false
    // and returns 0.
    return LeadingWord(entry).toInt(ok) * 1000;
}

int SampleRateOfEntry(const QString& entry, bool* ok) {
    return LeadingWord(entry).toInt(ok);
}

int VideoCodecEntry(const QStringList& entries, const QString& codec) {
    return FirstEntry(entries, [&](const QString& e) {
        // "No Video" is skipped here: its codec "" would otherwise match an empty codec.
        return !IsNoVideoEntry(e) && VideoCodecOfEntry(e) == codec;
    });
}

int NoVideoEntry(const QStringList& entries) {
    return FirstEntry(entries, IsNoVideoEntry);
}

int QualityEntry(const QStringList& entries, int quality) {
    // A nullopt from a non-quality entry never equals an int, so only "Quality N" entries can
    // match.
    return FirstEntry(entries, [&](const QString& e) { return QualityOfEntry(e) == quality; });
}

int BitRateEntry(const QStringList& entries, int bitsPerSecond) {
    return FirstEntry(entries, [&](const QString& e) {
        bool ok = false;
        // The `ok` check keeps an unparsable entry, read as 0, from matching a request for 0.
        return BitRateOfEntry(e, &ok) == bitsPerSecond && ok;
    });
}

int FrameRateEntry(const QStringList& entries, const QString& rate) {
    // The raw leading word is compared, so an empty rate (the "original" setting) finds the first
    // entry with no blank.
    return FirstEntry(entries, [&](const QString& e) { return LeadingWord(e) == rate; });
}

int AudioCodecEntry(const QStringList& entries, const QString& codec) {
    for (const TNamedEncoder& named : kAudioEncoders) {
        if (codec == QLatin1String(named.Codec) && *named.Codec != 0)
            return static_cast<int>(entries.indexOf(QLatin1String(named.Word)));
    }
    // Any codec not in the table, both AAC names included, looks up "AAC Audio".
    return static_cast<int>(entries.indexOf(QStringLiteral("AAC Audio")));
}

int ChannelsEntry(const QStringList& entries, int channels) {
    // Position is taken from the count alone: 2 channels select index 1. Counts beyond the list,
    // or below 1, give −1.
    return channels >= 1 && channels <= entries.size() ? channels - 1 : -1;
}

int SampleRateEntry(const QStringList& entries, int rate) {
    return FirstEntry(entries, [&](const QString& e) {
        bool ok = false;
        // As in BitRateEntry, the `ok` check stops a failed parse from matching 0.
        return SampleRateOfEntry(e, &ok) == rate && ok;
    });
}

int FileExtEntry(const QStringList& entries, const QString& fileExt) {
    const auto last = std::find_if(entries.rbegin(), entries.rend(),
                                   [&](const QString& e) { return FileExtOfEntry(e) == fileExt; });
    // A reverse search finds the last match. For ["MP4","AVI","mp4"] and ".mp4" it stops at the
    // first reverse step, giving 3 − 0 − 1 = 2. With no match, last == rend gives −1.
    return static_cast<int>(entries.rend() - last) - 1;
}
