/*
 * Sets up the job items that the job list starts from: new items get fixed FLV and MP3 output
 * defaults, and a new clip copies its owner item's output settings except for its output name and
 * duration. Also gives the name an item is shown by and the frame-size helpers that read "WxH"
 * text and keep sides even.
 */
#include "core/U_Treelist.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace {

void SetOutputDefaults(TOutputOptions& options) {
    options.FileExt = QStringLiteral(".flv");
    options.VideoCodec = QStringLiteral("flv");
    options.FrameRate = QStringLiteral("30");
    options.VideoBitrate = 512000;
    options.AudioCodec = QStringLiteral("libmp3lame");
    options.AudioVolume = 256;
    options.AudioChannels = 2;
    options.AudioBitrate = 96000;
    options.AudioSampleRate = 44100;
    options.DisableSubtitle = true;
    // 0 here means the time of conversion, not a fixed timestamp.
    options.Info.Timestamp = 0; // stamp with the time of conversion
}

} // namespace

QList<TClipFile>& ClipList() {
    // There is one list for the whole process; it is created on the first call and every caller
    // gets the same list.
    static QList<TClipFile> list;
    return list;
}

void SetItemDefaults(TFileOption& item, const QString& frameSize) {
    item.FormatIndex = 1;
    item.SourceFrameSize = frameSize;
    item.OutputFrameSize = frameSize;
    item.IsMerge = false;
    SetOutputDefaults(item.OutputOptions);
}

void SetClipDefaults(TClipFile& clip, const TFileOption& owner) {
    clip.FormatIndex = owner.FormatIndex;
    clip.SourceFrameSize = owner.SourceFrameSize;
    clip.OutputFrameSize = owner.OutputFrameSize;
    clip.OutputOptions = owner.OutputOptions;
    clip.Tracks = owner.Tracks;
    // The output name is cleared so that a clip never writes to its owner's file; the duration
    // goes back to its default-constructed value for the same reason.
    clip.OutputOptions.FileName.clear();
    clip.OutputOptions.Duration = TOutputOptions().Duration;
}

QString ItemName(const TFileOption& item) {
    if (item.IsMerge)
        return QFileInfo(item.OutputOptions.FileName).fileName();
    return item.DisplayName.isEmpty() ? QFileInfo(item.InputOptions.FileName).fileName()
                                      : item.DisplayName;
}

int EvenNearest(double value) {
    // std::llround rounds halves away from zero, so the result is always even: 639 gives 319.5,
    // rounded to 320, then 640; 1 gives 2; zero and negative values give 0.
    return value <= 0 ? 0 : 2 * int(std::llround(value / 2));
}

bool ParseFrameSize(const QString& text, int* width, int* height) {
    // The pattern is anchored at both ends, so extra blanks or a sign make the whole text fail.
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)x(\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(text);
    *width = match.hasMatch() ? match.captured(1).toInt() : 0;
    *height = match.hasMatch() ? match.captured(2).toInt() : 0;
    return match.hasMatch();
}
