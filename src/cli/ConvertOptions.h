#pragma once

// The options of `reelcaster-cli convert`, read and checked.

#include "cli/TrackRequest.h"
#include "core/U_Treelist.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <optional>

// Output settings given one by one, over the profile's (or a new item's); unset ones stay.
struct TCustomOutput {
    QString VideoCodec; // the engine's encoder name, or "copy"
    QString AudioCodec;
    QString Format; // the container's extension, lower case
    std::optional<int> Quality;
    std::optional<int> VideoBitrate;  // kbit/s
    std::optional<QString> FrameRate; // "" for the source's
    std::optional<int> AudioBitrate;  // kbit/s
    std::optional<int> Channels;
    std::optional<int> SampleRate;
    std::optional<int> Volume;
    bool NoVideo = false;
    bool NoAudio = false;
    bool Any() const {
        return !VideoCodec.isEmpty() || !AudioCodec.isEmpty() || !Format.isEmpty() || Quality ||
               VideoBitrate || FrameRate || AudioBitrate || Channels || SampleRate || Volume ||
               NoVideo || NoAudio;
    }
};

struct TConvertOptions {
    QStringList Files;
    QString OutputDir;
    QString Profile; // a profile's number or name; empty: the new-item settings
    TCustomOutput Custom;
    QString Size;                                    // "WxH"
    std::optional<std::pair<int64_t, int64_t>> Clip; // start and length, µs
    std::optional<TEdgeRect> Crop;
    QString WatermarkImage;
    QPoint WatermarkAt;
    QString WatermarkText;
    QPoint WatermarkTextAt;
    TTrackRequest Tracks;
    QStringList OutputOptions; // "name=value" transcoder options added to every item
    bool Merge = false;
    int Parallel = 1;
    bool Overwrite = false;
    bool Quiet = false;
};

// False with a message for the user when the command line is not usable; `help` is set when
// the help text was asked for.
bool ParseConvertOptions(const QStringList& arguments, TConvertOptions& options, QString* error,
                         bool* help);
QString ConvertHelpText();
