/*
 * Decides whether an item's output settings can produce a file, and returns a sentence for the
 * user or an empty string when they can. A table of container rules lists, for each extension, the
 * video and audio encoders it accepts. RuleOf finds a rule ignoring case, and Takes lets through
 * "*" and any encoder the table does not know. OutputRefusal checks in a fixed order and returns
 * the first refusal it finds: something left to convert, encoder against container, Opus sample
 * rate, limits on copied streams (CopyRefusal), then TrackRefusal. IsSoundOnlyContainer reads the
 * same table, where a rule with an empty video list means sound only.
 */
#include "core/FormatRules.h"

#include "core/TrackChoice.h"
#include "core/U_Treelist.h"
#include "core/U_XML.h"
#include "engine/ContainerCodecs.h"

#include <QStringList>

namespace {

// The encoders a container takes; "*" for any. A copy ("copy") is checked against the source.
struct TContainerRule {
    // Without a dot; RuleOf compares it ignoring case.
    const char* Extension;
    QStringList Video; // empty: sound only
    QStringList Audio;
};

// Built once, on the first call, as a function-local static and returned by reference, so the
// pointers RuleOf hands out stay valid for the whole process.
const QList<TContainerRule>& ContainerRules() {
    // The libraries write no AV1 and no Opus into MOV (only into its MP4 form).
    static const QList<TContainerRule> rules = {
        {"flv", {"flv", "libx264"}, {"libmp3lame", "aac", "libfaac"}},
        {"mp4",
         {"libx264", "libx265", "libsvtav1", "mpeg4"},
         {"aac", "libfaac", "libmp3lame", "libopus"}},
        {"mov", {"libx264", "libx265", "mpeg4"}, {"aac", "libfaac", "libmp3lame"}},
        {"webm", {"libvpx-vp9", "libsvtav1"}, {"libopus"}},
        {"mkv", {"*"}, {"*"}},
        {"avi", {"flv", "mpeg4", "libx264"}, {"libmp3lame", "aac", "libfaac"}},
        {"m4a", {}, {"aac", "libfaac"}},
        {"mp3", {}, {"libmp3lame"}},
        {"opus", {}, {"libopus"}},
        {"flac", {}, {"flac"}},
    };
    return rules;
}

// A linear scan that returns the first match: "MP4" finds the "mp4" rule, while an extension with
// no row gives nullptr, and callers then skip the encoder checks.
const TContainerRule* RuleOf(const QString& extension) {
    for (const TContainerRule& rule : ContainerRules()) {
        if (extension.compare(QLatin1String(rule.Extension), Qt::CaseInsensitive) == 0)
            return &rule;
    }
    return nullptr;
}

// The encoders the rules speak of; any other (a user's own extra option) is left to the
// libraries, which tell precisely what they cannot do.
bool IsKnownEncoder(const QString& codec) {
    static const QStringList known = {"flv",        "mpeg4",     "libx264",    "libx265",
                                      "libvpx-vp9", "libsvtav1", "libmp3lame", "aac",
                                      "libfaac",    "libopus",   "flac"};
    return known.contains(codec);
}

// Example: "libx264" against the webm rule is known, has no "*" and is not listed, so it is
// refused; the same codec against mkv ("*") passes, and an encoder missing from IsKnownEncoder's
// list passes against any rule.
bool Takes(const QStringList& encoders, const QString& codec) {
    return !IsKnownEncoder(codec) || encoders.contains(QStringLiteral("*")) ||
           encoders.contains(codec);
}

// Why copying the item's video or sound cannot give what it asks for; empty when it can.
QString CopyRefusal(const TFileOption& item, const QString& extension, bool video) {
    const QString what = video ? QStringLiteral("Copy Video keeps the picture as it is")
                               : QStringLiteral("Copy Audio keeps the sound as it is");
    // A merge is refused before any video- or sound-specific test.
    if (item.IsMerge)
        return what + QStringLiteral(": it cannot join files.");
    if (video) {
        if (item.CropEnabled)
            return what + QStringLiteral(": it cannot crop it.");
        // An empty output size means the source size is kept, so only a different non-empty size
        // refuses, e.g. a 1280x720 output from a 1920x1080 source.
        if (!item.OutputFrameSize.isEmpty() && item.OutputFrameSize != item.SourceFrameSize)
            return what + QStringLiteral(": it cannot change its size.");
        if (item.WaterMarkType == wmPicture || item.WaterMarkType == wmText)
            return what + QStringLiteral(": it cannot put a watermark on it.");
        if (!item.OutputOptions.FrameRate.isEmpty())
            return what + QStringLiteral(": it cannot change its frame rate.");
    } else if (item.OutputOptions.AudioVolume >= 0 && item.OutputOptions.AudioVolume != 256) {
        return what + QStringLiteral(": it cannot change its volume.");
    }
    const QString& source = video ? item.SourceVideoCodec : item.SourceAudioCodec;
    // An empty source codec passes. Otherwise the message reads, for mp4, "The MP4 format cannot
    // hold the source's <codec> video: choose a video encoder."
    if (!source.isEmpty() && !ContainerHoldsCodec(extension, source))
        return QStringLiteral("The %1 format cannot hold the source's %2 %3: choose %4 encoder.")
            .arg(extension.toUpper(), source,
                 video ? QStringLiteral("video") : QStringLiteral("sound"),
                 video ? QStringLiteral("a video") : QStringLiteral("an audio"));
    return {};
}

} // namespace

bool IsSoundOnlyContainer(const QString& extension) {
    const TContainerRule* rule = RuleOf(extension);
    return rule != nullptr && rule->Video.isEmpty();
}

QString OutputRefusal(const TFileOption& item) {
    const TOutputOptions& output = item.OutputOptions;
    const QString extension = OutputExtension(item);
    const TContainerRule* rule = RuleOf(extension);
    // An extension with no rule counts as holding video, so its video is checked whenever it is
    // not disabled.
    const bool soundOnly = rule != nullptr && rule->Video.isEmpty();
    // A sound-only container drops the video without refusing it: an mp3 output with video left on
    // still passes if its sound fits.
    const bool video = !output.DisableVideo && !soundOnly;
    const bool audio = !output.DisableAudio;
    if (!video && !audio)
        return QStringLiteral("There is nothing to convert: the video and the sound are both off.");
    if (rule != nullptr) {
        // "copy" skips the encoder table and is checked later against the source codec in
        // CopyRefusal.
        if (video && output.VideoCodec != QLatin1String("copy") &&
            !Takes(rule->Video, output.VideoCodec))
            return QStringLiteral("The %1 format cannot hold %2.")
                .arg(extension.toUpper(), EncoderEntryName(output.VideoCodec, false));
        if (audio && output.AudioCodec != QLatin1String("copy") &&
            !Takes(rule->Audio, output.AudioCodec))
            return QStringLiteral("The %1 format cannot hold %2.")
                .arg(extension.toUpper(), EncoderEntryName(output.AudioCodec, true));
    }
    // A rate of zero or less is not checked; 44100 with libopus refuses.
    if (audio && output.AudioCodec == QLatin1String("libopus") && output.AudioSampleRate > 0 &&
        output.AudioSampleRate != 48000)
        return QStringLiteral("Opus Audio needs a sample rate of 48000 Hz.");
    if (video && output.VideoCodec == QLatin1String("copy")) {
        if (const QString refusal = CopyRefusal(item, extension, true); !refusal.isEmpty())
            return refusal;
    }
    if (audio && output.AudioCodec == QLatin1String("copy")) {
        if (const QString refusal = CopyRefusal(item, extension, false); !refusal.isEmpty())
            return refusal;
    }
    // Reached only when none of the checks above refused.
    return TrackRefusal(item);
}
