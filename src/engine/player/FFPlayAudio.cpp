// The player's sound: SDL's audio device and its callback, which decodes the sound, converts it
// to signed 16-bit samples, mixes it at the player's volume and keeps the sound's clock.

#include "engine/player/FFPlayback.h"

#include "engine/FFLoad.h"
#include "engine/FFLog.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

// Sample frames per device buffer asked of SDL.
constexpr int kDeviceSamples = 1024;
// Bytes of silence played when no decoded sound is ready: 256 sample frames of 16-bit stereo.
constexpr int kSilenceBytes = 1024;
constexpr size_t kSoundRingSamples = 4096; // mono, for the picture of the sound

} // namespace

bool TPlayback::OpenAudio() {
    // The SDL start lock serialises starting and quitting the subsystem with other SDL users.
    std::lock_guard start(TSDLLoader::StartLock());
    if (!FPlayer.AudioDriver.isEmpty())
        qputenv("SDL_AUDIODRIVER", FPlayer.AudioDriver.toUtf8());
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        GetLogger()->Log(&FPlayer, llError,
                         QStringLiteral("Could not initialize SDL with ScreenHandle(%1): %2")
                             .arg(0)
                             .arg(QString::fromUtf8(SDL_GetError())));
        return false;
    }
    FSdlAudioStarted = true;
    GetLogger()->Log(&FPlayer, llDebug,
                     QStringLiteral("using audio driver: %1")
                         .arg(QString::fromUtf8(SDL_GetCurrentAudioDriver())));
    // The device is asked for the decoder's rate, signed 16-bit samples and at most two channels
    // (a 6-channel file asks for stereo); SDL may change the rate and channel count, and
    // FAudioSpec receives what it granted.
    SDL_AudioSpec wanted{};
    wanted.freq = FAudioDecoder->sample_rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(std::min(FAudioDecoder->ch_layout.nb_channels, 2));
    wanted.samples = kDeviceSamples;
    wanted.callback = &TPlayback::AudioCallback;
    wanted.userdata = this;
    FAudioDevice =
        SDL_OpenAudioDevice(nullptr, 0, &wanted, &FAudioSpec,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    // A granted channel count other than 1 or 2 counts as failure; the device and subsystem are
    // released here, so CloseAudio finds nothing open.
    if (FAudioDevice == 0 || FAudioSpec.channels < 1 || FAudioSpec.channels > 2) {
        GetLogger()->Log(&FPlayer, llError,
                         QStringLiteral("SDL_OpenAudio() failed: ") +
                             QString::fromUtf8(SDL_GetError()));
        if (FAudioDevice != 0)
            SDL_CloseAudioDevice(FAudioDevice);
        FAudioDevice = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        FSdlAudioStarted = false;
        return false;
    }
    FAudioFrame = ffmpeg::MakeFrame();
    FAudioPacket = ffmpeg::MakePacket();
    {
        std::lock_guard lock(FSoundLock);
        // KeepSoundForDisplay takes the same lock, so the ring is never rewritten while it is
        // being filled.
        FSoundRing.assign(kSoundRingSamples, 0);
    }
    // A paused playback leaves the device paused; otherwise the callback starts running at once.
    SDL_PauseAudioDevice(FAudioDevice, FPaused.load() ? 1 : 0);
    return true;
}

void TPlayback::CloseAudio() {
    std::lock_guard start(TSDLLoader::StartLock());
    // Closing waits for a callback in progress: after it nothing plays any more.
    if (FAudioDevice != 0)
        SDL_CloseAudioDevice(FAudioDevice);
    FAudioDevice = 0;
    if (FSdlAudioStarted)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    FSdlAudioStarted = false;
    // The layout the resampler was built for is released, so a later PrepareResampler starts from
    // empty.
    av_channel_layout_uninit(&FResampledLayout);
}

void TPlayback::AudioCallback(void* self, Uint8* stream, int length) {
    // SDL's C callback carries the playback as its userdata.
    static_cast<TPlayback*>(self)->FillAudio(stream, length);
}

void TPlayback::FillAudio(Uint8* stream, int length) {
    // Taken on entry, so the clock refers to the moment SDL asked for data.
    const double callbackTime = WallClock();
    bool decoded = false;
    while (length > 0) {
        if (FAudioBufferIndex >= FAudioBufferSize) {
            const int size = DecodeAudio();
            if (size < 0) {
                // Nothing to play now (paused, starved, at the end): a little silence.
                FAudioBuffer.assign(kSilenceBytes, 0);
                FAudioBufferSize = kSilenceBytes;
            } else {
                FAudioBufferSize = size;
                decoded = true;
            }
            FAudioBufferIndex = 0;
        }
        // A chunk is the smaller of what remains in the buffer and what SDL still wants, so one
        // request may span several decoded frames.
        const int chunk = std::min(FAudioBufferSize - FAudioBufferIndex, length);
        const Uint8* from = FAudioBuffer.data() + FAudioBufferIndex;
        const int volume = FPlayer.AudioVolume();
        // Muted or zero volume writes silence, full volume copies, and anything else is mixed onto
        // zeroed bytes, scaled by volume out of 128.
        if (FPlayer.Mute() || volume == 0) {
            std::memset(stream, 0, static_cast<size_t>(chunk));
        } else if (volume == TCustomPlayer::kMaxVolume) {
            std::memcpy(stream, from, static_cast<size_t>(chunk));
        } else {
            std::memset(stream, 0, static_cast<size_t>(chunk));
            SDL_MixAudioFormat(stream, from, AUDIO_S16SYS, static_cast<Uint32>(chunk), volume);
        }
        length -= chunk;
        stream += chunk;
        FAudioBufferIndex += chunk;
    }
    // The sound's clock: the time of what was decoded, less what still waits to be heard.
    const double bytesPerSecond = 2.0 * FAudioSpec.channels * FAudioSpec.freq;
    // The clock moves only when this callback decoded a frame with a known time; silence leaves it
    // as it was.
    if (decoded && !std::isnan(FAudioPts) && bytesPerSecond > 0) {
        // Two device buffers plus the unplayed rest: with a 4096-byte device buffer, 1000 bytes
        // left and stereo 44100 Hz (176400 bytes/s), that is 9192 bytes, about 52 ms before
        // FAudioPts.
        const double buffered = 2.0 * FAudioSpec.size + (FAudioBufferSize - FAudioBufferIndex);
        FAudioClock.Set(FAudioPts - buffered / bytesPerSecond, callbackTime);
    }
}

int TPlayback::DecodeAudio() {
    AVCodecContext* decoder = FAudioDecoder.get();
    for (;;) {
        // Returning −1 makes the callback play silence, so nothing is decoded while paused or
        // aborting.
        if (FAbort.load() || FPaused.load())
            return -1;
        const int received = avcodec_receive_frame(decoder, FAudioFrame.get());
        if (received >= 0) {
            AVFrame* frame = FAudioFrame.get();
            const double rate = frame->sample_rate > 0 ? frame->sample_rate : decoder->sample_rate;
            const AVRational base = FInput->streams[FAudioStream]->time_base;
            // A frame without a time continues from the end of the previous one; an unknown time
            // (at the start or after a flush) becomes 0.
            double pts = frame->pts != AV_NOPTS_VALUE ? frame->pts * av_q2d(base) : FAudioPts;
            if (std::isnan(pts))
                pts = 0.0;
            int skip = 0;
            const double from = FAccurateAudio.load();
            // A target of 10.0 s and a frame at 9.98 s with 1024 samples at 48000 Hz (ending at
            // 10.0013 s) gives a skip of 960 samples, leaving 64; frames ending at or before the
            // target are dropped whole.
            if (from >= 0) {
                // After a seek: the sound before the target is left out.
                const double end = pts + frame->nb_samples / rate;
                if (end <= from) {
                    av_frame_unref(frame);
                    continue;
                }
                skip = std::max(0, static_cast<int>((from - pts) * rate));
                FAccurateAudio = -1.0;
            }
            if (!PrepareResampler(frame)) {
                GetLogger()->Log(&FPlayer, llError,
                                 QStringLiteral("Cannot convert %1 sample format to %2 sample "
                                                "format")
                                     .arg(QString::fromUtf8(av_get_sample_fmt_name(
                                         static_cast<AVSampleFormat>(frame->format))))
                                     .arg(QStringLiteral("s16")));
                av_frame_unref(frame);
                return -1;
            }
            const int samples = frame->nb_samples - skip;
            // The resampler's estimate plus a 32-sample margin; at 2 bytes per sample per device
            // channel this sizes the output buffer.
            const int room = swr_get_out_samples(FResampler.get(), samples) + 32;
            FAudioBuffer.resize(static_cast<size_t>(room) * 2 * FAudioSpec.channels);
            uint8_t* out8 = FAudioBuffer.data();
            const int bytesPerSample =
                av_get_bytes_per_sample(static_cast<AVSampleFormat>(frame->format));
            const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format));
            std::vector<const uint8_t*> in;
            // Input pointers step past the skipped samples: each plane by skip × bytes per sample,
            // or a single packed plane by that times the channel count.
            for (int p = 0; p < (planar ? frame->ch_layout.nb_channels : 1); ++p)
                in.push_back(frame->extended_data[p] +
                             ptrdiff_t(skip) * bytesPerSample *
                                 (planar ? 1 : frame->ch_layout.nb_channels));
            const int converted = swr_convert(FResampler.get(), &out8, room, in.data(), samples);
            av_frame_unref(frame);
            if (converted < 0) {
                GetLogger()->Log(&FPlayer, llError, QStringLiteral("av_audio_convert() failed"));
                return -1;
            }
            const int bytes = converted * 2 * FAudioSpec.channels;
            // skip + samples equals the frame's sample count, so FAudioPts is the end time of this
            // frame.
            FAudioPts = pts + (skip + samples) / rate;
            const auto* pcm = reinterpret_cast<const int16_t*>(FAudioBuffer.data());
            if (FPlayer.AudioHook.load())
                FPlayer.OnAudioHook.Call(&FPlayer, std::llround(pts * 1e6) - FStartTime,
                                         FAudioBuffer.data(), bytes, FAudioSpec.freq,
                                         FAudioSpec.channels);
            KeepSoundForDisplay(pcm, converted);
            return bytes;
        }
        // Any other decoder error ends this callback's decoding with silence.
        if (received != AVERROR(EAGAIN) && received != AVERROR_EOF)
            return -1;
        // The decoder wants the next packet; none waiting is silence for now, never a wait
        // in the device's callback.
        TPacketQueue::TEntry entry;
        // A non-blocking get, since the device callback must not wait for packets.
        if (FAudioPackets.Get(entry, false) <= 0)
            return -1;
        // A flush entry resets the decoder and makes the time unknown, so old frames can't set the
        // clock.
        if (entry.Flush) {
            avcodec_flush_buffers(decoder);
            FAudioPts = std::numeric_limits<double>::quiet_NaN();
            continue;
        }
        // A packet without data marks the end: null is sent to drain the decoder, and a failure
        // then goes unlogged.
        const bool atEnd = entry.Packet->data == nullptr;
        if (avcodec_send_packet(decoder, atEnd ? nullptr : entry.Packet.get()) < 0 && !atEnd)
            GetLogger()->Log(&FPlayer, llError, QStringLiteral("avcodec_decode_audio3() failed"));
    }
}

// To the device's format, rate and channels; made again when the sound changes its own.
bool TPlayback::PrepareResampler(const AVFrame* frame) {
    // The resampler is kept while format, rate and channel layout match the frame it was made for.
    if (FResampler && frame->format == FResampledFormat && frame->sample_rate == FResampledRate &&
        av_channel_layout_compare(&frame->ch_layout, &FResampledLayout) == 0)
        return true;
    AVChannelLayout out{};
    av_channel_layout_default(&out, FAudioSpec.channels);
    SwrContext* raw = nullptr;
    const int made = swr_alloc_set_opts2(&raw, &out, AV_SAMPLE_FMT_S16, FAudioSpec.freq,
                                         const_cast<AVChannelLayout*>(&frame->ch_layout),
                                         static_cast<AVSampleFormat>(frame->format),
                                         frame->sample_rate, 0, nullptr);
    FResampler.reset(raw);
    av_channel_layout_uninit(&out);
    // On failure the resampler is dropped, so the next frame tries to build one again.
    if (made < 0 || swr_init(FResampler.get()) < 0) {
        FResampler.reset();
        return false;
    }
    FResampledFormat = frame->format;
    FResampledRate = frame->sample_rate;
    av_channel_layout_uninit(&FResampledLayout);
    av_channel_layout_copy(&FResampledLayout, &frame->ch_layout);
    return true;
}

void TPlayback::KeepSoundForDisplay(const int16_t* samples, int count) {
    // Samples are kept only while the sound itself is drawn.
    if (FDisplayMode != TDisplayMode::Sound)
        return;
    std::lock_guard lock(FSoundLock);
    if (FSoundRing.empty())
        return;
    const int channels = FAudioSpec.channels;
    // Each sample frame is averaged over its channels into mono (stereo 1000 and −200 give 400),
    // and the write position wraps at the ring's end, overwriting the oldest.
    for (int i = 0; i < count; ++i) {
        int sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += samples[i * channels + c];
        FSoundRing[FSoundWrite] = static_cast<int16_t>(sum / channels);
        FSoundWrite = (FSoundWrite + 1) % FSoundRing.size();
    }
}
