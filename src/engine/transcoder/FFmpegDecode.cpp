// Decoding one packet of an input stream (or flushing its decoder), the input hooks, and
// handing what comes out to the output streams it feeds.

#include "engine/transcoder/FFmpeg.h"

#include "engine/FFLog.h"
#include "engine/FFmpegException.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/time.h>
}

namespace {

// Samples as signed 16-bit scaled by volume/256 and clipped; other formats in their own range.
void ApplyVolume(AVFrame* frame, int volume) {
    // Volume is a factor in 256ths: 256 leaves samples as they are, 512 doubles them and 128
    // halves them. In planar formats each plane holds one channel, so each plane has nb_samples
    // values. In packed formats plane 0 holds every channel, so that single plane has nb_samples
    // times channels values.
    const int channels = frame->ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format));
    const int planes = planar ? channels : 1;
    const int perPlane = frame->nb_samples * (planar ? 1 : channels);
    for (int p = 0; p < planes; ++p) {
        uint8_t* data = frame->extended_data[p];
        // The packed equivalent is matched, so planar and packed variants of a format share one
        // loop. Example for S16 at volume 512: 20000 becomes (20000*512+128)>>8 = 40000, which is
        // clipped to 32767. Formats not listed here are left unscaled.
        switch (av_get_packed_sample_fmt(static_cast<AVSampleFormat>(frame->format))) {
        case AV_SAMPLE_FMT_S16: {
            auto* samples = reinterpret_cast<int16_t*>(data);
            for (int i = 0; i < perPlane; ++i)
                samples[i] = static_cast<int16_t>(
                    std::clamp((samples[i] * volume + 128) >> 8, -32768, 32767));
            break;
        }
        case AV_SAMPLE_FMT_S32: {
            auto* samples = reinterpret_cast<int32_t*>(data);
            for (int i = 0; i < perPlane; ++i)
                samples[i] = static_cast<int32_t>(std::clamp<int64_t>(
                    (int64_t(samples[i]) * volume + 128) >> 8, INT32_MIN, INT32_MAX));
            break;
        }
        // Float samples are clipped to the nominal -1..1 range rather than to an integer limit.
        case AV_SAMPLE_FMT_FLT: {
            auto* samples = reinterpret_cast<float*>(data);
            for (int i = 0; i < perPlane; ++i)
                samples[i] = std::clamp(samples[i] * volume / 256.0f, -1.0f, 1.0f);
            break;
        }
        case AV_SAMPLE_FMT_DBL: {
            auto* samples = reinterpret_cast<double*>(data);
            for (int i = 0; i < perPlane; ++i)
                samples[i] = std::clamp(samples[i] * volume / 256.0, -1.0, 1.0);
            break;
        }
        // Unsigned 8-bit samples are centred on 128: the offset is removed before scaling and
        // added back after, so 128 (silence) stays 128 at any volume.
        case AV_SAMPLE_FMT_U8: {
            for (int i = 0; i < perPlane; ++i)
                data[i] = static_cast<uint8_t>(
                    std::clamp(((int(data[i]) - 128) * volume + 128) / 256 + 128, 0, 255));
            break;
        }
        default: break;
        }
    }
}

} // namespace

// Times are in AV_TIME_BASE microseconds. A start time of 0 means no start was set, so every time
// counts as reached.
bool TCustomFFmpeg::StartReached(int64_t time) const {
    return FRunStartTime == 0 || time >= FRunStartTime;
}

// With ExitOnError the run stops by exception. Otherwise the failure is only logged (unless
// verbosity is negative), and the caller goes on with the next packet or frame.
void TCustomFFmpeg::DecodeFailed(const TInputStream& input) {
    const QString text = QStringLiteral("Error while decoding stream #%1.%2 (%3)")
                             .arg(input.FileIndex)
                             .arg(input.Stream->index)
                             .arg(KindName(input.Stream->codecpar->codec_type));
    if (FSettings.ExitOnError)
        throw FFmpegException(text);
    if (FSettings.Verbosity >= 0)
        Log(llVerbose, text);
}

// Keeps two clocks per input in microseconds: Pts is the time of what is handled now, and NextPts
// is the predicted time of what comes next. A null packet means end of input and flushes the
// decoder; a stream that is only copied has nothing to flush.
void TCustomFFmpeg::ProcessPacket(int inputIndex, const AVPacket* packet) {
    TInputStream& input = FInputStreams[inputIndex];
    const AVRational timeBase = input.Stream->time_base;
    // The first call seeds the prediction from Pts, so later additions start from a known time.
    if (input.NextPts == AV_NOPTS_VALUE)
        input.NextPts = input.Pts;
    // A packet dts, when present, overrides the prediction for both clocks.
    if (packet != nullptr && packet->dts != AV_NOPTS_VALUE)
        input.NextPts = input.Pts = av_rescale_q(packet->dts, timeBase, AV_TIME_BASE_Q);

    // For a copy-only stream no frames come out, so the next time is estimated from the packet
    // itself.
    if (!input.DecodingNeeded) {
        if (packet == nullptr)
            return;
        input.Pts = input.NextPts;
        const AVCodecParameters* parameters = input.Stream->codecpar;
        if (packet->duration > 0) {
            input.NextPts += av_rescale_q(packet->duration, timeBase, AV_TIME_BASE_Q);
        } else if (parameters->codec_type == AVMEDIA_TYPE_AUDIO && parameters->sample_rate > 0) {
            input.NextPts +=
                int64_t(AV_TIME_BASE) * parameters->frame_size / parameters->sample_rate;
        } else if (parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
            // Video adds one frame period from the average rate, or else from the base rate; at
            // 25/1 that is 40000 µs. With neither rate known, the prediction stays where it is.
            const AVRational rate = input.Stream->avg_frame_rate.num != 0
                                        ? input.Stream->avg_frame_rate
                                        : input.Stream->r_frame_rate;
            if (rate.num != 0 && rate.den != 0)
                input.NextPts += av_rescale_q(1, av_inv_q(rate), AV_TIME_BASE_Q);
        }
        // Packets before the start time are not passed to copying outputs.
        if (StartReached(input.Pts)) {
            for (TOutputStream& output : FOutputStreams) {
                if (output.SourceIndex == inputIndex && output.Copy)
                    CopyPacket(output, input, packet);
            }
        }
        return;
    }

    // Decoded for some outputs; those that copy the stream still get the packet as it is.
    if (packet != nullptr && StartReached(input.Pts)) {
        for (TOutputStream& output : FOutputStreams) {
            if (output.SourceIndex == inputIndex && output.Copy)
                CopyPacket(output, input, packet);
        }
    }

    // Subtitles go through their own decode call instead of the send/receive pair below.
    AVCodecContext* decoder = input.DecoderContext.get();
    if (decoder->codec_type == AVMEDIA_TYPE_SUBTITLE) {
        DecodeSubtitle(inputIndex, packet);
        return;
    }
    // Sending a null packet starts draining. AVERROR_EOF means draining has already begun, and it
    // is not treated as a failure.
    int result = avcodec_send_packet(decoder, packet);
    if (result < 0 && result != AVERROR_EOF) {
        DecodeFailed(input);
        return;
    }
    int frames = 0;
    // A packet may yield zero or more frames. The loop ends when the decoder wants more input
    // (EAGAIN) or is fully drained (EOF); a receive error is reported and also ends the loop.
    for (;;) {
        result = avcodec_receive_frame(decoder, FDecodedFrame.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            break;
        if (result < 0) {
            DecodeFailed(input);
            break;
        }
        ++frames;
        // This is logged for video only, and never while flushing: on every such packet at
        // verbosity above 1, and once per stream at verbosity 1.
        if (frames == 2 && packet != nullptr && decoder->codec_type == AVMEDIA_TYPE_VIDEO &&
            (FSettings.Verbosity > 1 || (FSettings.Verbosity > 0 && !input.MultipleFramesLogged))) {
            Log(llError, QStringLiteral("Multiple frames in a packet from stream %1")
                             .arg(input.Stream->index));
            input.MultipleFramesLogged = true;
        }
        AVFrame* frame = FDecodedFrame.get();
        // The decoder's best-effort timestamp, when present, wins over the prediction.
        const int64_t timestamp = frame->best_effort_timestamp;
        if (timestamp != AV_NOPTS_VALUE)
            input.Pts = av_rescale_q(timestamp, timeBase, AV_TIME_BASE_Q);
        else
            input.Pts = input.NextPts;
        if (decoder->codec_type == AVMEDIA_TYPE_VIDEO) {
            // The next picture is predicted from this one's duration. DecodedFrames is counted
            // before the hooks run, so the hooks see 1 for the first picture.
            input.NextPts = input.Pts + FrameDuration(input, frame);
            ++input.DecodedFrames;
            RunInputHooks(input, frame);
            OutputVideo(inputIndex, frame);
        } else {
            // Audio advances by the samples in the frame: 1024 samples at 44100 Hz add 23220 µs.
            input.NextPts =
                input.Pts + av_rescale(frame->nb_samples, AV_TIME_BASE, frame->sample_rate);
            // The hook sees the samples before volume is applied. The frame is made writable first
            // because its buffer may still be shared with the decoder; if that fails, volume is
            // skipped.
            if (OnAudioHook)
                RunAudioHook(input, frame);
            if (FSettings.AudioVolume != 256 && av_frame_make_writable(frame) >= 0)
                ApplyVolume(frame, FSettings.AudioVolume);
            for (TOutputStream& output : FOutputStreams) {
                if (output.SourceIndex == inputIndex && output.EncodingNeeded)
                    OutputAudio(output, input, frame);
            }
        }
        // The shared frame must be released before the next receive reuses it. Rate emulation then
        // paces decoding once per decoded frame.
        av_frame_unref(FDecodedFrame.get());
        RateEmulation(input);
    }
}

// Hands the frame's samples to OnAudioHook with the input's current time, always in packed layout
// and with the packed format id.
void TCustomFFmpeg::RunAudioHook(const TInputStream& input, const AVFrame* frame) {
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const int channels = frame->ch_layout.nb_channels;
    // Byte size of all channels with no alignment padding; 1024 stereo float samples give 8192.
    // Nothing is passed on for an empty or unknown frame.
    const int size = av_samples_get_buffer_size(nullptr, channels, frame->nb_samples, format, 1);
    if (size <= 0)
        return;
    // Packed data, or planar data with a single channel, is already interleaved and is passed on
    // without copying.
    if (!av_sample_fmt_is_planar(format) || channels == 1) {
        OnAudioHook(*this, input.Pts, frame->extended_data[0], size, frame->sample_rate, channels,
                    av_get_packed_sample_fmt(format));
        return;
    }
    // Decoders mostly give one plane per channel: the hook gets all channels interleaved.
    const int bytes = av_get_bytes_per_sample(format);
    // The buffer only grows and is reused across frames. The next frame overwrites it, so the
    // pointer the hook gets is valid only during the call.
    if (FAudioHookBuffer.size() < size_t(size))
        FAudioHookBuffer.resize(size_t(size));
    uint8_t* to = FAudioHookBuffer.data();
    for (int sample = 0; sample < frame->nb_samples; ++sample) {
        for (int channel = 0; channel < channels; ++channel) {
            std::memcpy(to, frame->extended_data[channel] + size_t(sample) * bytes, size_t(bytes));
            to += bytes;
        }
    }
    OnAudioHook(*this, input.Pts, FAudioHookBuffer.data(), size, frame->sample_rate, channels,
                av_get_packed_sample_fmt(format));
}

// Length of one picture in microseconds. It uses the packet duration if the decoder passed one on;
// otherwise it uses the first valid rate among the decoder's frame rate, the stream's average rate
// and its base rate. It returns 0 when none is known.
int64_t TCustomFFmpeg::FrameDuration(const TInputStream& input, const AVFrame* frame) const {
    if (frame->pkt_duration > 0)
        return av_rescale_q(frame->pkt_duration, input.Stream->time_base, AV_TIME_BASE_Q);
    AVRational rate = input.DecoderContext->framerate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = input.Stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = input.Stream->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        return 0;
    // repeat_pict counts extra half-frames, so the length is (repeat_pict+2)/2 frame periods. At
    // 25 fps, repeat_pict 0 gives 1000000*2/50 = 40000 µs and repeat_pict 1 gives 60000 µs.
    return av_rescale(int64_t(AV_TIME_BASE) * (frame->repeat_pict + 2), rate.den, 2 * rate.num);
}

// Holds decoding back so that media time does not run ahead of the wall-clock time elapsed since
// WallStart.
void TCustomFFmpeg::RateEmulation(const TInputStream& input) {
    if (!FSettings.RateEmulation)
        return;
    // In short naps: a jump in the source's times must not keep a stop waiting.
    constexpr int64_t kNap = 100000;
    for (;;) {
        // How far the stream's time is ahead of the time elapsed; being within 1 ms counts as on
        // time.
        const int64_t ahead = input.Pts - (av_gettime_relative() - input.WallStart);
        if (ahead <= 1000 || FStopRequested)
            return;
        // Sleeps in whole milliseconds, at most 100 ms per nap. At 54321 µs ahead it sleeps 54000
        // µs; at 2.3 s ahead it sleeps 100000 µs and then checks again.
        av_usleep(static_cast<unsigned>(std::min(ahead / 1000 * 1000, kNap)));
    }
}

// A null frame flushes the filter graph of each video output fed by this input.
void TCustomFFmpeg::OutputVideo(int inputIndex, AVFrame* frame) {
    TInputStream& input = FInputStreams[inputIndex];
    // Pictures decoded only to reach the start from the key picture before it end before 0:
    // they are neither shown nor counted as dropped.
    if (frame != nullptr && FInputFiles[input.FileIndex].Seeked &&
        input.Pts + std::max<int64_t>(FrameDuration(input, frame), 1) <= 0)
        return;
    // Without filters, a frame goes straight to the encoder side once the start is reached. With
    // filters, every frame the graph gives back is encoded, and its time replaces input.Pts so
    // that encoding uses the filtered time.
    for (TOutputStream& output : FOutputStreams) {
        if (output.SourceIndex != inputIndex || !output.EncodingNeeded)
            continue;
        if (!FFiltersVideo) {
            if (frame != nullptr && StartReached(input.Pts))
                OutputVideoFrame(output, input, frame);
            continue;
        }
        // Null frames still reach the graph so that it can flush.
        if (frame != nullptr && !StartReached(input.Pts))
            continue;
        if (frame != nullptr)
            frame->pts = input.Pts; // the graph counts in µs
        PushToFilter(output, frame);
        while (PullFromFilter(output, FFilteredFrame.get())) {
            AVFrame* filtered = FFilteredFrame.get();
            if (filtered->pts != AV_NOPTS_VALUE)
                input.Pts = filtered->pts;
            OutputVideoFrame(output, input, filtered);
            av_frame_unref(filtered);
        }
    }
}

// Runs the raw-frame input hook first and then the bitmap video hook. Nothing happens unless at
// least one hook is set; the video hook also needs FVideoInputHookOn.
void TCustomFFmpeg::RunInputHooks(TInputStream& input, AVFrame* frame) {
    if (!OnFrameInputHook && !(OnVideoInputHook && FVideoInputHookOn))
        return;
    // The decoder may still use the picture as a reference: work on a writable copy.
    if (av_frame_make_writable(frame) < 0) {
        Log(llError, QStringLiteral("hook buf malloc error."));
        return;
    }
    const int frameNumber = static_cast<int>(input.DecodedFrames);
    if (OnFrameInputHook) {
        TFrameHookData data{frame,         frame->format, frame->width,
                            frame->height, input.Pts,     frameNumber};
        OnFrameInputHook(*this, data);
    }
    // Once RunVideoHook returns false, the video input hook stays off for the rest of the run.
    if (OnVideoInputHook && FVideoInputHookOn)
        FVideoInputHookOn =
            RunVideoHook(OnVideoInputHook, FInputHookConverter, frame, input.Pts, frameNumber);
}

// Converts the frame to an RGB bitmap of HookBitsPixel bits, calls the hook, and writes the bitmap
// back into the frame if the hook set Update. Returns whether the hook should keep running: false
// after a conversion error or when the hook set StopHook.
bool TCustomFFmpeg::RunVideoHook(const std::function<void(TCustomFFmpeg&, TVideoHookData&)>& hook,
                                 TFormatConverter& converter, AVFrame* frame, int64_t pts,
                                 int frameNumber) {
    converter.SetBitsPixel(HookBitsPixel);
    if (!converter.ToRGB(frame, true)) {
        Log(llError, converter.LastErrMsg());
        return false;
    }
    TVideoHookData data;
    data.Bitmap = &converter.Bitmap();
    data.FrameNumber = frameNumber;
    data.PTS = pts;
    // An exception from the hook is logged and the hook stays on, but its bitmap changes are not
    // written back.
    try {
        hook(*this, data);
    } catch (const std::exception& error) {
        Log(llError, QStringLiteral("Error occurs VideoHook event: ") +
                         QString::fromLocal8Bit(error.what()));
        return true;
    }
    if (data.Update) {
        converter.CopyFromBitmap();
        // FromRGB runs only when the converter reports a conversion, and a failure there turns the
        // hook off.
        if (converter.Converted() && !converter.FromRGB(frame)) {
            Log(llError, converter.LastErrMsg());
            return false;
        }
    }
    return !data.StopHook;
}

// avcodec_decode_subtitle2 needs a packet even when flushing. A null packet is therefore replaced
// by an empty one that lives until the function returns.
void TCustomFFmpeg::DecodeSubtitle(int inputIndex, const AVPacket* packet) {
    TInputStream& input = FInputStreams[inputIndex];
    AVSubtitle subtitle{};
    int got = 0;
    ffmpeg::PacketPtr empty;
    if (packet == nullptr) {
        empty = ffmpeg::MakePacket();
        packet = empty.get();
    }
    const int result = avcodec_decode_subtitle2(input.DecoderContext.get(), &subtitle, &got,
                                                const_cast<AVPacket*>(packet));
    if (result < 0) {
        DecodeFailed(input);
        return;
    }
    if (!got)
        return;
    // From here on, the subtitle is freed on every return path when this guard goes out of scope.
    struct Release {
        AVSubtitle& Subtitle;
        ~Release() { avsubtitle_free(&Subtitle); }
    } release{subtitle};
    TInputFile& file = FInputFiles[input.FileIndex];
    // Only the stream chosen for burning in feeds the burn-in pictures; it is found as the file's
    // first stream plus its index within the file. This happens even before the start time.
    if (file.BurnPictures && inputIndex == file.FirstStream + file.BurnSubtitle)
        file.BurnPictures->Add(subtitle);
    if (StartReached(input.Pts)) {
        for (TOutputStream& output : FOutputStreams) {
            if (output.SourceIndex == inputIndex && output.EncodingNeeded)
                OutputSubtitle(output, input, subtitle);
        }
    }
}
