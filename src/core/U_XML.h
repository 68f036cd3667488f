#pragma once

// The format profile file "Format.dat": row 0 lists the entries of each output setting, every
// further row is a profile giving each setting as a position in row 0's lists. Also the rules
// that turn an entry into an engine value and a value back into an entry.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QDomDocument;

struct TOOXML {
    QString Id;
    QString VFormat;
    QString Name;
    QString VEncoder;
    QString VFrameRate;
    QString VBitRate;
    QString AEncoder;
    QString AChannel;
    QString ASampleRate;
    QString ABitRate;
};

// The rows of the profile file as last read: the entry lists, then the profiles.
QList<TOOXML>& FormatProfiles();
inline constexpr int kEntryListsRow = 0;
inline constexpr int kFirstProfileRow = 1;
// The profiles of the table as last read (rows 1 … n); FormatIndex n + 1 is custom values.
int ProfileCount();
// The profile row of that name (letter case aside); 0 when there is none.
int ProfileRowNamed(const QString& name);

// Parses the file into `document`; false when it is missing, unreadable or not XML.
bool LoadFormatFile(QDomDocument& document, const QString& fileName);
void ReadFormatProfiles(const QDomDocument& document);
// Both, with the activity log lines "Load [Format.dat] successful." / "… failed.".
bool LoadFormatProfiles(const QString& fileName);

// The entries of a list text: split at commas and line breaks, empty pieces dropped, blanks
// kept as part of the entries.
QStringList FillComboFromList(const QString& text);

// "libfaac" when the libraries have that encoder, else "aac".
QString AacEncoderName();

// --- Entry to value -------------------------------------------------------------------------
// The text before the first blank; empty when there is no blank.
QString LeadingWord(const QString& entry);
// "H.264" → "libx264", "H.265" → "libx265", "VP9" → "libvpx-vp9", "AV1" → "libsvtav1",
// "Copy" → "copy" (the stream as it is), "No" → "" (no video); else lower-cased.
QString VideoCodecOfEntry(const QString& entry);
bool IsNoVideoEntry(const QString& entry); // "No Video": DisableVideo
bool IsNoAudioEntry(const QString& entry); // "No Audio": DisableAudio
// "Quality N": constant quality N (VideoQuality) instead of a bit rate.
std::optional<int> QualityOfEntry(const QString& entry);
// The entry text a user knows an encoder by ("libx265" → "H.265 Video", audio "copy" → "Copy
// Audio"); the name itself for one no entry stands for.
QString EncoderEntryName(const QString& codec, bool audio);
QString FrameRateOfEntry(const QString& entry); // "original" → ""
QString FileExtOfEntry(const QString& entry);   // "." + lower-cased entry
// "MP3 Audio" → "libmp3lame", "Opus Audio" → "libopus", "FLAC Audio" → "flac", "Copy Audio" →
// "copy", "No Audio" → ""; any other entry AAC.
QString AudioCodecOfEntry(const QString& entry);
int ChannelsOfEntry(const QString& entry); // "Stereo" → 2, else 1
// Leading word as a whole number (× 1000 for bit rates); false in `ok` when it is not one.
int BitRateOfEntry(const QString& entry, bool* ok);
int SampleRateOfEntry(const QString& entry, bool* ok);

// --- Value to entry: the position to select, −1 for no match ----------------------------------
int VideoCodecEntry(const QStringList& entries, const QString& codec); // never "No Video"
int NoVideoEntry(const QStringList& entries);
int QualityEntry(const QStringList& entries, int quality);
int BitRateEntry(const QStringList& entries, int bitsPerSecond);
int FrameRateEntry(const QStringList& entries, const QString& rate);
int AudioCodecEntry(const QStringList& entries, const QString& codec);
int ChannelsEntry(const QStringList& entries, int channels);
int SampleRateEntry(const QStringList& entries, int rate);
int FileExtEntry(const QStringList& entries, const QString& fileExt); // the last match wins
