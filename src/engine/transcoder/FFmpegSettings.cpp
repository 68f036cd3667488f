/*
 * Resets the parts of the pending option settings that an input open, an output open or a stream
 * creation has used. Each reset copies the field from a default-constructed `fresh` object, so the
 * defaults are written only once, in the header's initialisers. Fields that a reset does not name
 * keep their values for later events. Equality compares the settings field by field.
 */
#include "engine/transcoder/FFmpegSettings.h"

// Of the per-kind settings, only the codec names are used up by an input open. Copy, Disabled,
// Tag, Language and the bitstream filters stay pending for the next output or stream.
// SampleFormat, ChannelLayout, FrameAspectRatio and BitsPerRawSample are not touched here.
void TPendingSettings::ResetAfterInputOpen() {
    const TPendingSettings fresh;
    FormatName = fresh.FormatName;
    TopFieldFirst = fresh.TopFieldFirst;
    VideoChannel = fresh.VideoChannel;
    TvStandard = fresh.TvStandard;
    FrameRate = fresh.FrameRate;
    PixelFormat = fresh.PixelFormat;
    FrameWidth = fresh.FrameWidth;
    FrameHeight = fresh.FrameHeight;
    AudioSampleRate = fresh.AudioSampleRate;
    AudioChannels = fresh.AudioChannels;
    for (TKindSettings& kind : Kinds)
        kind.CodecName.clear();
    StartTime = fresh.StartTime;
    ProgramId = fresh.ProgramId;
    InputTimestampScales = fresh.InputTimestampScales;
    InputTimeOffset = fresh.InputTimeOffset;
    LoopInput = fresh.LoopInput;
    NoAutoRotate = fresh.NoAutoRotate;
    AudioStream = fresh.AudioStream;
    BurnSubtitleStream = fresh.BurnSubtitleStream;
    VideoDiscard = fresh.VideoDiscard;
}

// PixelFormat is not reset here. Only ResetAfterStream for a video stream clears it, so a
// "pix_fmt" given before an output still reaches that output's first video stream.
void TPendingSettings::ResetAfterOutputOpen() {
    const TPendingSettings fresh;
    FormatName = fresh.FormatName;
    FrameRate = fresh.FrameRate;
    FrameWidth = fresh.FrameWidth;
    FrameHeight = fresh.FrameHeight;
    AudioSampleRate = fresh.AudioSampleRate;
    AudioChannels = fresh.AudioChannels;
    ForcedKeyFrames = fresh.ForcedKeyFrames;
    OutputMetadata = fresh.OutputMetadata;
    RecordingTimestamp = fresh.RecordingTimestamp;
    LoopOutput = fresh.LoopOutput;
    MuxPreload = fresh.MuxPreload;
    MuxMaxDelay = fresh.MuxMaxDelay;
    for (TKindSettings& kind : Kinds)
        kind.Disabled = false;
}

// `fresh` supplies only the video-only fields. The per-kind fields are cleared to literals that
// match TKindSettings' own defaults. A stream of another kind leaves the video fields pending for
// the next video stream.
void TPendingSettings::ResetAfterStream(TStreamKind kind) {
    const TPendingSettings fresh;
    TKindSettings& settings = Kind(kind);
    settings.Disabled = false;
    settings.CodecName.clear();
    settings.Copy = false;
    settings.Language.clear();
    settings.BitstreamFilters.clear();
    settings.Tag = 0;
    if (kind == TStreamKind::Video) {
        BitsPerRawSample = fresh.BitsPerRawSample;
        FrameAspectRatio = fresh.FrameAspectRatio;
        VideoFilters = fresh.VideoFilters;
        ForcedKeyFrames = fresh.ForcedKeyFrames;
        PixelFormat = fresh.PixelFormat;
    }
}

// AVRational has no operator==, so its numerator and denominator are compared one by one. As a
// result, 1/2 and 2/4 count as different.
bool TPendingSettings::operator==(const TPendingSettings& other) const {
    return FormatName == other.FormatName && FrameRate.num == other.FrameRate.num &&
           FrameRate.den == other.FrameRate.den && FrameWidth == other.FrameWidth &&
           FrameHeight == other.FrameHeight && FrameAspectRatio == other.FrameAspectRatio &&
           PixelFormat == other.PixelFormat && BitsPerRawSample == other.BitsPerRawSample &&
           AudioSampleRate == other.AudioSampleRate && AudioChannels == other.AudioChannels &&
           SampleFormat == other.SampleFormat && ChannelLayout == other.ChannelLayout &&
           Kinds == other.Kinds && VideoFilters == other.VideoFilters &&
           ForcedKeyFrames == other.ForcedKeyFrames && TopFieldFirst == other.TopFieldFirst &&
           VideoDiscard == other.VideoDiscard && VideoChannel == other.VideoChannel &&
           TvStandard == other.TvStandard && StartTime == other.StartTime &&
           InputTimeOffset == other.InputTimeOffset &&
           InputTimestampScales == other.InputTimestampScales && ProgramId == other.ProgramId &&
           LoopInput == other.LoopInput && NoAutoRotate == other.NoAutoRotate &&
           AudioStream == other.AudioStream && BurnSubtitleStream == other.BurnSubtitleStream &&
           LoopOutput == other.LoopOutput && MuxPreload == other.MuxPreload &&
           MuxMaxDelay == other.MuxMaxDelay && OutputMetadata == other.OutputMetadata &&
           RecordingTimestamp == other.RecordingTimestamp;
}
