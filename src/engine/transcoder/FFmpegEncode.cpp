// The output side of the media paths: keeping video and audio in step with the source,
// encoding, copying packets, the output hooks, previews and the statistics file.

#include "engine/transcoder/FFmpeg.h"

#include "engine/FFLog.h"
#include "engine/FFmpegException.h"

#include <cmath>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/time.h>
}

namespace {

// True when the output container accepts variable frame rates. With VideoSync -1, this picks the
// variable sync mode.
bool VariableFrameRate(const AVFormatContext* context) {
    return (context->oformat->flags & AVFMT_VARIABLE_FPS) != 0;
}

// Names for log messages; an unknown format prints as none.
QString SampleFormatName(int format) {
    const char* name = av_get_sample_fmt_name(static_cast<AVSampleFormat>(format));
    return QString::fromUtf8(name ? name : "none");
}

QString PixelFormatName(int format) {
    const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(format));
    return QString::fromUtf8(name ? name : "none");
}

} // namespace

// --- Video ------------------------------------------------------------------------------

int64_t TCustomFFmpeg::FramesToWrite(TOutputStream& output, double position) {
    // Returns how many copies of the current picture to encode, where 0 drops it. position is the
    // picture's time in encoder ticks since the start, and SyncCounter is the tick the next
    // picture will get. VideoSync 0 passes every picture through. VideoSync 2, or -1 with a
    // variable-rate container, keeps only the time order. Any other value keeps a constant rate by
    // dropping and duplicating pictures.
    const AVFormatContext* context = FOutputFiles[output.FileIndex].Context.get();
    const int sync = FSettings.VideoSync;
    if (sync == 0) {
        // Encoders refuse a time that does not grow: two pictures on one tick go to the next.
        const int64_t tick = std::llround(position);
        // The first picture takes its own tick; later ones never go below the counter. Two
        // pictures at tick 9: the first gets 9, the counter then becomes 10, and the second gets
        // 10.
        output.SyncCounter = output.FrameCount == 0 ? tick : std::max(tick, output.SyncCounter);
        return 1;
    }
    const double d = position - static_cast<double>(output.SyncCounter);
    // In every other mode, a picture more than 1.1 ticks behind the counter is dropped; counter 10
    // and position 8.7 give d = -1.3.
    if (d < -1.1)
        return 0;
    if (sync == 2 || (sync == -1 && VariableFrameRate(context))) {
        // Variable rate: a picture more than 0.6 ticks late is dropped. One more than 0.6 ticks
        // early moves the counter up to its own tick, so gaps are kept instead of filled.
        if (d <= -0.6)
            return 0;
        if (d > 0.6)
            output.SyncCounter = std::llround(position);
        return 1;
    }
    // Constant rate: counter 10 and position 12.4 give d = 2.4, so 2 copies go out and the gap is
    // filled. Within 1.1 ticks, a picture goes out once.
    return d > 1.1 ? std::llround(d) : 1;
}

void TCustomFFmpeg::OutputVideoFrame(TOutputStream& output, TInputStream& input, AVFrame* frame) {
    AVCodecContext* encoder = output.EncoderContext.get();
    // Pictures at or after the recording end are not encoded.
    if (input.Pts >= RecordingEnd())
        return; // decoded from before the cut, shown after it
    // Example: 2 s after the start with a 1/25 encoder time base gives position 50.
    const double position = (input.Pts - FRunStartTime) / 1e6 / av_q2d(encoder->time_base);
    int64_t count = FramesToWrite(output, position);
    if (count == 0) {
        ++FFramesDropped;
        FReportDupDrop = true;
        if (FSettings.Verbosity > 2)
            Log(llVerbose, QStringLiteral("*** drop!"));
        return;
    }
    if (count > 1) {
        FFramesDuplicated += count - 1;
        FReportDupDrop = true;
        if (FSettings.Verbosity > 2)
            Log(llVerbose, QStringLiteral("*** %1 dup!").arg(count - 1));
    }
    // The frame limit caps the copies. Once the limit is reached, count is 0 and nothing more is
    // encoded, and no drop is counted.
    const int64_t remaining = FSettings.MaxFrames[0] - output.FrameCount;
    count = std::min(count, std::max<int64_t>(remaining, 0));

    AVFrame* picture = frame;
    // Without a filter graph nothing else adapts pictures to the encoder. Changes of size or
    // format are therefore logged, and any mismatch goes through the scaler.
    if (!FFiltersVideo) {
        if (output.SeenFormat != AV_PIX_FMT_NONE &&
            (frame->width != output.SeenWidth || frame->height != output.SeenHeight ||
             frame->format != output.SeenFormat)) {
            LogInfo(QStringLiteral("Input stream #%1.%2 frame changed from size:%3x%4 fmt:%5 to "
                                   "size:%6x%7 fmt:%8")
                        .arg(input.FileIndex)
                        .arg(input.Stream->index)
                        .arg(output.SeenWidth)
                        .arg(output.SeenHeight)
                        .arg(PixelFormatName(output.SeenFormat))
                        .arg(frame->width)
                        .arg(frame->height)
                        .arg(PixelFormatName(frame->format)));
        }
        output.SeenWidth = frame->width;
        output.SeenHeight = frame->height;
        output.SeenFormat = frame->format;
        if (frame->width != encoder->width || frame->height != encoder->height ||
            frame->format != encoder->pix_fmt)
            picture = ScaleForEncoder(output, frame);
    }

    // Each copy is its own frame referencing the same picture data, so hooks and the encoder get a
    // frame they may change. Its pts is the counter tick, not the source time.
    for (int64_t i = 0; i < count && !FStopRequested; ++i) {
        ffmpeg::FramePtr out = ffmpeg::MakeFrame();
        if (!out || av_frame_ref(out.get(), picture) < 0)
            throw std::bad_alloc();
        out->pts = output.SyncCounter;
        // The encoder picks the picture type unless a forced key frame is due.
        out->pict_type = AV_PICTURE_TYPE_NONE;
        out->quality = encoder->global_quality;
        // The fields go in the order asked for; without one, in the decoded picture's.
        if (InterlacedEncoding(encoder)) {
            const int top = TopFieldFirst(output, input);
            if (top >= 0)
                out->top_field_first = top;
        }
        // The forced key frame list is walked in order, at most one entry per encoded picture,
        // once the counter reaches the listed tick.
        if (output.NextForcedKeyFrame < output.ForcedKeyFrames.size() &&
            output.SyncCounter >= output.ForcedKeyFrames[output.NextForcedKeyFrame]) {
            out->pict_type = AV_PICTURE_TYPE_I;
            ++output.NextForcedKeyFrame;
        }
        // Hooks run before the preview, so the preview shows what the hooks drew. The counters
        // move only after encoding.
        RunOutputHooks(output, out, input.Pts);
        Preview(out.get(), input.Pts, static_cast<int>(output.FrameCount));
        EncodeVideo(output, out.get());
        ++output.SyncCounter;
        ++output.FrameCount;
    }
}

// Time in microseconds the output has reached. For outputs that do not encode, it is the end of
// the last written packet. For video it is the next tick. For audio it is the counted samples plus
// those waiting in the FIFO and the resampler; 96000 samples at 48000 Hz give 2000000 µs.
int64_t TCustomFFmpeg::EncodedUntil(const TOutputStream& output) const {
    const AVCodecContext* encoder = output.EncoderContext.get();
    if (!output.EncodingNeeded)
        return output.OutputTime;
    if (output.Kind == TStreamKind::Video)
        return av_rescale_q(output.SyncCounter, encoder->time_base, AV_TIME_BASE_Q);
    if (output.Kind != TStreamKind::Audio || encoder->sample_rate <= 0)
        return output.OutputTime;
    int64_t samples = output.SyncCounter;
    if (output.Fifo)
        samples += av_audio_fifo_size(output.Fifo.get());
    if (output.Resampler)
        samples += swr_get_delay(output.Resampler.get(), encoder->sample_rate);
    return av_rescale(samples, AV_TIME_BASE, encoder->sample_rate);
}

// Encodes black pictures from the next tick up to until (in microseconds), within the frame limit
// and until a stop is requested.
void TCustomFFmpeg::PadWithBlack(TOutputStream& output, int64_t until) {
    const AVCodecContext* encoder = output.EncoderContext.get();
    // until is converted to encoder ticks; nothing is done if the counter has already reached it.
    const int64_t last = av_rescale_q(until, AV_TIME_BASE_Q, encoder->time_base);
    if (output.SyncCounter >= last)
        return;
    ffmpeg::FramePtr black = ffmpeg::MakeFrame();
    if (!black)
        throw std::bad_alloc();
    black->format = encoder->pix_fmt;
    black->width = encoder->width;
    black->height = encoder->height;
    black->color_range = encoder->color_range;
    black->sample_aspect_ratio = encoder->sample_aspect_ratio;
    if (av_frame_get_buffer(black.get(), 0) < 0)
        throw FFmpegException(QStringLiteral("Cannot allocate temp picture, check pix fmt"));
    // av_image_fill_black takes ptrdiff_t line sizes, while the frame stores them as int.
    const ptrdiff_t lines[4] = {black->linesize[0], black->linesize[1], black->linesize[2],
                                black->linesize[3]};
    if (av_image_fill_black(black->data, lines, encoder->pix_fmt, encoder->color_range,
                            encoder->width, encoder->height) < 0)
        throw FFmpegException(QStringLiteral("Cannot allocate temp picture, check pix fmt"));
    while (output.SyncCounter < last && !FStopRequested &&
           output.FrameCount < FSettings.MaxFrames[0]) {
        // Each picture its own: the encoder and the hooks may keep or draw on it.
        ffmpeg::FramePtr out = ffmpeg::MakeFrame();
        if (!out || av_frame_ref(out.get(), black.get()) < 0)
            throw std::bad_alloc();
        out->pts = output.SyncCounter;
        // The hooks and preview get the time of the tick, since there is no source picture.
        const int64_t time = av_rescale_q(output.SyncCounter, encoder->time_base, AV_TIME_BASE_Q);
        RunOutputHooks(output, out, time);
        Preview(out.get(), time, static_cast<int>(output.FrameCount));
        EncodeVideo(output, out.get());
        ++output.SyncCounter;
        ++output.FrameCount;
    }
}

// Fills the gap between the audio output's position and until with silence; 500000 µs at 44100 Hz
// is 22050 samples. Chunks of at most 65536 samples keep each buffer bounded. Each chunk is
// encoded right away, leaving only a partial frame in the FIFO. A negative gap adds nothing.
void TCustomFFmpeg::PadWithSilence(TOutputStream& output, int64_t until) {
    const AVCodecContext* encoder = output.EncoderContext.get();
    const int64_t missing =
        av_rescale(until - EncodedUntil(output), encoder->sample_rate, AV_TIME_BASE);
    constexpr int64_t kSamplesAtOnce = 1 << 16;
    for (int64_t left = missing; left > 0 && !FStopRequested; left -= kSamplesAtOnce) {
        AppendSilence(output, static_cast<int>(std::min(left, kSamplesAtOnce)));
        EncodeFromFifo(output, false);
    }
}

// The encoding is interlaced when either interlaced DCT or interlaced motion estimation is enabled
// on the encoder.
bool TCustomFFmpeg::InterlacedEncoding(const AVCodecContext* encoder) {
    return (encoder->flags & (AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME)) != 0;
}

// A non-negative value set for the output wins. Otherwise the input's value is used; a negative
// result leaves the frame's own field order unchanged.
int TCustomFFmpeg::TopFieldFirst(const TOutputStream& output, const TInputStream& input) {
    return output.TopFieldFirst >= 0 ? output.TopFieldFirst : input.TopFieldFirst;
}

// Converts a picture to the encoder's size and pixel format with the output's scaler and flags. It
// then copies timestamps and other properties from the source so the result can stand in for it.
AVFrame* TCustomFFmpeg::ScaleForEncoder(TOutputStream& output, const AVFrame* frame) {
    const AVCodecContext* encoder = output.EncoderContext.get();
    // The encoder may still hold the last picture: the scaler then takes a fresh buffer.
    AVFrame* scaled = output.Scaler.Scale(TPictureSource(frame), encoder->pix_fmt, encoder->width,
                                          encoder->height, output.ScalerFlags);
    if (scaled == nullptr)
        throw FFmpegException(QStringLiteral("Cannot get resampling context"));
    av_frame_copy_props(scaled, frame);
    return scaled;
}

// Takes the frame by owning pointer so the make-writable step can give it a private buffer. Here
// the bitmap video hook runs before the raw-frame hook. Both see the 0-based count of pictures
// already encoded.
void TCustomFFmpeg::RunOutputHooks(TOutputStream& output, ffmpeg::FramePtr& frame, int64_t pts) {
    const bool videoHook = OnVideoOutputHook && FVideoOutputHookOn;
    if (!videoHook && !OnFrameOutputHook)
        return;
    if (av_frame_make_writable(frame.get()) < 0) {
        Log(llError, QStringLiteral("hook buf malloc error."));
        return;
    }
    const int frameNumber = static_cast<int>(output.FrameCount);
    if (videoHook) {
        FVideoOutputHookOn =
            RunVideoHook(OnVideoOutputHook, FOutputHookConverter, frame.get(), pts, frameNumber);
        // Tells Preview that the output converter's bitmap already holds this picture, so Preview
        // skips a second conversion.
        FOutputHookBitmapValid = true;
    }
    if (OnFrameOutputHook) {
        TFrameHookData data{frame.get(),   frame->format, frame->width,
                            frame->height, pts,           frameNumber};
        OnFrameOutputHook(*this, data);
    }
}

// Shows at most one picture per PreviewInterval, unless FPreviewDue asks for the next one. The
// first check without the lock is only a shortcut; the flags are read again under the lock.
void TCustomFFmpeg::Preview(AVFrame* frame, int64_t pts, int frameNumber) {
    if (FPreviewFlags.load() == 0)
        return;
    int flags = 0;
    {
        // The lock guards the flags only: it is never held while a handler runs, since a
        // handler may wait for the main thread, which may be setting the flags.
        std::lock_guard lock(PreviewLock());
        flags = FPreviewFlags.load();
        const int64_t now = av_gettime_relative();
        if (flags == 0 || (!FPreviewDue && now - FLastPreview < PreviewInterval))
            return;
        FLastPreview = now;
        FPreviewDue = false;
    }
    QImage* bitmap = nullptr;
    if (FOutputHookBitmapValid) {
        bitmap = &FOutputHookConverter.Bitmap();
    } else {
        FPreviewConverter.SetBitsPixel(HookBitsPixel);
        if (!FPreviewConverter.ToRGB(frame, true)) {
            Log(llError, FPreviewConverter.LastErrMsg());
            std::lock_guard lock(PreviewLock());
            // A conversion failure turns off the preview mode in use: the bitmap mode if it was
            // asked for, else the window mode.
            FPreviewFlags = FPreviewFlags.load() & ~(flags & pfBitmap ? pfBitmap : pfWindow);
            return;
        }
        bitmap = &FPreviewConverter.Bitmap();
    }
    // The flag is cleared for every picture, so a later preview never reuses a bitmap from an
    // older picture.
    FOutputHookBitmapValid = false;
    // When both modes are asked for, only the bitmap handler runs.
    if ((flags & pfBitmap) && OnPreviewBitmap)
        OnPreviewBitmap(*this, *bitmap, pts, frameNumber);
    else if ((flags & pfWindow) && OnPreviewWindow)
        OnPreviewWindow(*this, *bitmap, pts);
}

// With an encoder thread, the frame is handed over and any packets the thread has finished are
// written now. Otherwise encoding happens inline.
void TCustomFFmpeg::EncodeVideo(TOutputStream& output, AVFrame* frame) {
    if (output.EncoderThread) {
        if (!output.EncoderThread->Submit(frame))
            throw FFmpegException(QStringLiteral("Video encoding failed"));
        WriteThreadedPackets(output);
        return;
    }
    AVCodecContext* encoder = output.EncoderContext.get();
    // A null frame starts flushing, and an error at that point, such as from a repeated flush, is
    // not fatal.
    if (avcodec_send_frame(encoder, frame) < 0 && frame != nullptr)
        throw FFmpegException(QStringLiteral("Video encoding failed"));
    ReceivePackets(output, QStringLiteral("Video encoding failed"));
}

// Writes every packet the encoder has ready: EAGAIN means it needs more input and EOF means it is
// fully flushed. FEncodedPacket can be reused because WriteEncodedPacket releases it each time.
void TCustomFFmpeg::ReceivePackets(TOutputStream& output, const QString& failure) {
    AVCodecContext* encoder = output.EncoderContext.get();
    for (;;) {
        const int result = avcodec_receive_packet(encoder, FEncodedPacket.get());
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return;
        if (result < 0)
            throw FFmpegException(failure);
        WriteEncodedPacket(output, FEncodedPacket.get(), encoder->stats_out);
    }
}

// Empty statistics become null, so nothing is written to the pass log.
void TCustomFFmpeg::WriteThreadedPackets(TOutputStream& output) {
    for (TEncoderThread::TEncoded& encoded : output.EncoderThread->Take())
        WriteEncodedPacket(output, encoded.Packet.get(),
                           encoded.Statistics.empty() ? nullptr : encoded.Statistics.c_str());
}

// Drain is called on every thread even after one fails, because it comes before && in the
// expression. The result tells whether all threads succeeded.
bool TCustomFFmpeg::DrainEncoderThreads() {
    bool encoded = true;
    for (TOutputStream& output : FOutputStreams) {
        if (!output.EncoderThread)
            continue;
        encoded = output.EncoderThread->Drain() && encoded;
        WriteThreadedPackets(output);
    }
    return encoded;
}

// Counts bytes and, for video, reads the quality the encoder reported and writes two-pass and
// per-frame statistics. It then moves the timestamps from the encoder's time base to the stream's
// and writes the packet.
void TCustomFFmpeg::WriteEncodedPacket(TOutputStream& output, AVPacket* packet,
                                       const char* statistics) {
    const AVCodecContext* encoder = output.EncoderContext.get();
    const int size = packet->size;
    if (output.Kind == TStreamKind::Video) {
        FVideoBytes += size;
        size_t qualitySize = 0;
        // The quality side data holds a little-endian 32-bit quality in lambda units followed by a
        // picture-type byte, hence the need for at least 5 bytes.
        if (const uint8_t* stats =
                av_packet_get_side_data(packet, AV_PKT_DATA_QUALITY_STATS, &qualitySize);
            stats != nullptr && qualitySize >= 5) {
            output.LastQuality = float(AV_RL32(stats)) / FF_QP2LAMBDA;
            output.LastPictureType = av_get_picture_type_char(AVPictureType(stats[4]));
        }
        if (output.PassLog && statistics != nullptr)
            std::fputs(statistics, output.PassLog.get());
        WriteVideoStatistics(output, size);
    } else if (output.Kind == TStreamKind::Audio) {
        FAudioBytes += size;
    }
    av_packet_rescale_ts(packet, encoder->time_base, output.Stream->time_base);
    NoteOutputTime(output, packet);
    WritePacket(output, packet);
    // Released so the shared encode packet can be received into again.
    av_packet_unref(packet);
}

// Keeps OutputTime as the latest end, in microseconds, of any packet written: pts (or else dts)
// plus duration. Example: pts 90000 and duration 3000 in 1/90000 end at 1033333 µs. Packets
// without times leave it unchanged, and it never moves back.
void TCustomFFmpeg::NoteOutputTime(TOutputStream& output, const AVPacket* packet) {
    const int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (time == AV_NOPTS_VALUE)
        return;
    const int64_t end = av_rescale_q(time + std::max<int64_t>(packet->duration, 0),
                                     output.Stream->time_base, AV_TIME_BASE_Q);
    output.OutputTime = std::max(output.OutputTime, end);
}

void TCustomFFmpeg::WriteVideoStatistics(TOutputStream& output, int frameBytes) {
    if (FSettings.VStatsFile.isEmpty() || frameBytes <= 0)
        return;
    // The file is opened on the first video packet that has data while a file name is set; failing
    // to open it ends the run.
    if (!FVStats) {
        FVStats.reset(std::fopen(FSettings.VStatsFile.toLocal8Bit().constData(), "w"));
        if (!FVStats)
            throw FFmpegException(QStringLiteral("fopen fail: ") + FSettings.VStatsFile);
    }
    const AVCodecContext* encoder = output.EncoderContext.get();
    // time is the output's position when the packet is written. br is this packet's bits over one
    // frame period, and avg_br is all video bytes over that time, both in kbit/s.
    const double time = output.SyncCounter * av_q2d(encoder->time_base);
    const double frameTime = av_q2d(encoder->time_base);
    std::fprintf(FVStats.get(), "frame= %5d q= %2.1f ", static_cast<int>(output.FrameCount),
                 output.LastQuality);
    std::fprintf(FVStats.get(), "f_size= %6d ", frameBytes);
    std::fprintf(FVStats.get(),
                 "s_size= %8.0fkB time= %0.3f br= %7.1fkbits/s avg_br= %7.1fkbits/s ",
                 FVideoBytes / 1024.0, time, frameTime > 0 ? frameBytes * 8 / frameTime / 1000 : 0,
                 time > 0 ? FVideoBytes * 8 / time / 1000 : 0);
    std::fprintf(FVStats.get(), "type= %c\n", output.LastPictureType);
}

// --- Audio ------------------------------------------------------------------------------

void TCustomFFmpeg::PrepareResampler(TOutputStream& output, const TInputStream& input,
                                     const AVFrame* frame) {
    // The resampler is built once and rebuilt only when the input rate, sample format or channel
    // count changes. A change after the first build is logged.
    const int channels = frame->ch_layout.nb_channels;
    if (output.Resampler && frame->sample_rate == output.SeenSampleRate &&
        frame->format == output.SeenSampleFormat && channels == output.SeenChannels)
        return;
    if (output.Resampler) {
        LogInfo(QStringLiteral("Input stream #%1.%2 frame changed from rate:%3 fmt:%4 ch:%5 to "
                               "rate:%6 fmt:%7 ch:%8")
                    .arg(input.FileIndex)
                    .arg(input.Stream->index)
                    .arg(output.SeenSampleRate)
                    .arg(SampleFormatName(output.SeenSampleFormat))
                    .arg(output.SeenChannels)
                    .arg(frame->sample_rate)
                    .arg(SampleFormatName(frame->format))
                    .arg(channels));
    }
    output.SeenSampleRate = frame->sample_rate;
    output.SeenSampleFormat = frame->format;
    output.SeenChannels = channels;

    const AVCodecContext* encoder = output.EncoderContext.get();
    AVChannelLayout inLayout{};
    // An input without a channel order gets the default layout for its channel count.
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&inLayout, channels);
    else
        av_channel_layout_copy(&inLayout, const_cast<AVChannelLayout*>(&frame->ch_layout));
    SwrContext* raw = nullptr;
    int result = swr_alloc_set_opts2(&raw, const_cast<AVChannelLayout*>(&encoder->ch_layout),
                                     encoder->sample_fmt, encoder->sample_rate, &inLayout,
                                     static_cast<AVSampleFormat>(frame->format), frame->sample_rate,
                                     0, nullptr);
    // The context is owned at once, so it is freed even if setup fails below.
    output.Resampler.reset(raw);
    av_channel_layout_uninit(&inLayout);
    if (result >= 0) {
        // Resampling quality options are set before swr_init, which applies them.
        av_opt_set_int(raw, "filter_size", 16, 0);
        av_opt_set_int(raw, "phase_shift", 10, 0);
        av_opt_set_int(raw, "linear_interp", 0, 0);
        av_opt_set_double(raw, "cutoff", 0.8, 0);
        result = swr_init(raw);
    }
    if (result < 0)
        throw FFmpegException(QStringLiteral("Can not resample %1 channels @ %2 Hz to %3 channels "
                                             "@ %4 Hz")
                                  .arg(channels)
                                  .arg(frame->sample_rate)
                                  .arg(encoder->ch_layout.nb_channels)
                                  .arg(encoder->sample_rate));
}

// Appends samples of silence in the encoder's format to the FIFO. A short write means the FIFO
// could not grow.
void TCustomFFmpeg::AppendSilence(TOutputStream& output, int samples) {
    const AVCodecContext* encoder = output.EncoderContext.get();
    const ffmpeg::SamplePlanesPtr planes =
        ffmpeg::AllocSamplePlanes(encoder->ch_layout.nb_channels, samples, encoder->sample_fmt);
    if (!planes)
        throw std::bad_alloc();
    av_samples_set_silence(planes.get(), 0, samples, encoder->ch_layout.nb_channels,
                           encoder->sample_fmt);
    const int written =
        av_audio_fifo_write(output.Fifo.get(), reinterpret_cast<void**>(planes.get()), samples);
    if (written < samples)
        throw FFmpegException(QStringLiteral("av_fifo_realloc2() failed"));
}

// Resamples the frame, minus its first skip samples, into the FIFO in the encoder's format. A null
// frame drains what the resampler still holds.
void TCustomFFmpeg::ConvertIntoFifo(TOutputStream& output, const AVFrame* frame, int skip) {
    const AVCodecContext* encoder = output.EncoderContext.get();
    const int inSamples = frame ? frame->nb_samples - skip : 0;
    // An upper bound on the output for this input plus the resampler's buffered samples; 0 means
    // there is nothing to convert.
    const int room = swr_get_out_samples(output.Resampler.get(), std::max(inSamples, 0));
    if (room < 0)
        throw FFmpegException(QStringLiteral("Buffer sizes too large in do_audio_out"));
    if (room == 0)
        return;
    const ffmpeg::SamplePlanesPtr planes =
        ffmpeg::AllocSamplePlanes(encoder->ch_layout.nb_channels, room, encoder->sample_fmt);
    if (!planes)
        throw FFmpegException(QStringLiteral("Out of memory in do_audio_out"));
    std::vector<const uint8_t*> in;
    if (frame != nullptr) {
        const auto format = static_cast<AVSampleFormat>(frame->format);
        const bool planar = av_sample_fmt_is_planar(format);
        const int planeCount = planar ? frame->ch_layout.nb_channels : 1;
        // Byte step per sample within one plane: a planar plane holds one channel, a packed plane
        // holds all of them. For packed stereo S16 with skip 100, reading starts 400 bytes in.
        const int stride =
            av_get_bytes_per_sample(format) * (planar ? 1 : frame->ch_layout.nb_channels);
        for (int p = 0; p < planeCount; ++p)
            in.push_back(frame->extended_data[p] + ptrdiff_t(skip) * stride);
    }
    // converted is how many samples came out, and only those go into the FIFO.
    const int converted = swr_convert(output.Resampler.get(), planes.get(), room,
                                      frame ? in.data() : nullptr, inSamples);
    int written = 0;
    if (converted > 0)
        written = av_audio_fifo_write(output.Fifo.get(), reinterpret_cast<void**>(planes.get()),
                                      converted);
    if (converted < 0)
        throw FFmpegException(QStringLiteral("av_audio_convert() failed"));
    if (written < converted)
        throw FFmpegException(QStringLiteral("av_fifo_realloc2() failed"));
}

// Feeds one decoded audio frame to an encoding output. It skips what lies before the start and
// keeps the sample count in step with the source clock as AudioSync sets. It then resamples into
// the FIFO and encodes every full frame.
void TCustomFFmpeg::OutputAudio(TOutputStream& output, TInputStream& input, const AVFrame* frame) {
    const AVCodecContext* encoder = output.EncoderContext.get();
    const int rate = encoder->sample_rate;
    if (input.Pts >= RecordingEnd())
        return;
    PrepareResampler(output, input, frame);

    // Samples before the start (after a seek to the key frame before it) are left out.
    int skip = 0;
    if (input.Pts < FRunStartTime) {
        // Example: start 1000000 µs, a frame at 980000 µs and 48000 Hz skip 960 samples. A frame
        // lying wholly before the start is dropped.
        skip = static_cast<int>(
            av_rescale(FRunStartTime - input.Pts, frame->sample_rate, AV_TIME_BASE));
        if (skip >= frame->nb_samples)
            return;
    }
    // Source time since the start, and the samples already produced but not yet counted in
    // SyncCounter.
    const int64_t sourceTime = std::max(input.Pts, FRunStartTime) - FRunStartTime;
    const int64_t waiting =
        av_audio_fifo_size(output.Fifo.get()) + swr_get_delay(output.Resampler.get(), rate);
    const int sync = FSettings.AudioSync;
    if (sync != 0) {
        // delta is how many encoder-rate samples the output is behind (positive) or ahead
        // (negative). 2 s at 48000 Hz expects 96000 samples, so 95000 counted or waiting gives
        // delta 1000. A drift of up to 50 samples either way is left alone.
        const double delta =
            rate * (sourceTime / 1e6) - static_cast<double>(output.SyncCounter + waiting);
        if (std::fabs(delta) > 50) {
            // A hard correction is made on the first frame, or when the drift exceeds
            // AudioDriftThreshold seconds. Otherwise, with AudioSync above 1, the resampler
            // stretches or squeezes by at most AudioSync samples.
            if (input.AtStart || std::fabs(delta) > FSettings.AudioDriftThreshold * rate) {
                if (delta < 0) {
                    // When the output is ahead, the excess is dropped from this frame's input,
                    // converted from the encoder's rate to the input's rate.
                    const int drop = static_cast<int>(
                        av_rescale(std::llround(-delta), frame->sample_rate, rate));
                    if (FSettings.Verbosity > 2)
                        Log(llVerbose, QStringLiteral("discarding %1 audio samples").arg(drop));
                    skip += drop;
                    if (skip >= frame->nb_samples)
                        return;
                } else {
                    if (FSettings.Verbosity > 2)
                        Log(llVerbose, QStringLiteral("adding %1 audio samples of silence")
                                           .arg(std::llround(delta)));
                    AppendSilence(output, static_cast<int>(std::llround(delta)));
                }
                input.AtStart = false;
            } else if (sync > 1) {
                // The clamped delta is spread over the next rate samples, about one second of
                // output.
                const int compensation = static_cast<int>(std::clamp<double>(delta, -sync, sync));
                if (FSettings.Verbosity > 2)
                    Log(llVerbose, QString::asprintf("compensating audio timestamp drift:%f "
                                                     "compensation:%d in:%d",
                                                     delta, compensation, frame->nb_samples));
                swr_set_compensation(output.Resampler.get(), compensation, rate);
            }
        }
    } else {
        // Follow the source's clock, but never backwards: that would repeat timestamps.
        output.SyncCounter = std::max<int64_t>(output.SyncCounter,
                                               std::llround(rate * (sourceTime / 1e6)) - waiting);
        input.AtStart = false;
    }
    ConvertIntoFifo(output, frame, skip);
    EncodeFromFifo(output, false);
}

// Cuts the FIFO into encoder frames: frame_size samples each for fixed-size encoders, or
// everything buffered at once for the others. Without flushing, a partial frame waits for more
// samples.
void TCustomFFmpeg::EncodeFromFifo(TOutputStream& output, bool flushing) {
    AVCodecContext* encoder = output.EncoderContext.get();
    AVAudioFifo* fifo = output.Fifo.get();
    const bool fixedSize = encoder->frame_size > 0 &&
                           !(encoder->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    for (;;) {
        const int available = av_audio_fifo_size(fifo);
        int samples = fixedSize ? encoder->frame_size : available;
        if (available == 0 || (available < samples && !flushing))
            return;
        const int fromFifo = std::min(samples, available);
        // When flushing with 300 samples left and frame_size 1024, an encoder that allows a small
        // last frame gets 300 samples. Any other encoder gets 1024, with 724 samples of silence
        // after the data.
        if (fromFifo < samples && (encoder->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME))
            samples = fromFifo; // a short last frame is allowed
        ffmpeg::FramePtr frame = ffmpeg::MakeFrame();
        frame->nb_samples = samples;
        frame->format = encoder->sample_fmt;
        frame->sample_rate = encoder->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
        if (av_frame_get_buffer(frame.get(), 0) < 0)
            throw FFmpegException(QStringLiteral("frame_bytes invalid."));
        if (fromFifo < samples) // the last frame, padded with silence
            av_samples_set_silence(frame->extended_data, fromFifo, samples - fromFifo,
                                   encoder->ch_layout.nb_channels, encoder->sample_fmt);
        if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->extended_data), fromFifo) <
            fromFifo)
            throw FFmpegException(QStringLiteral("Audio encoding failed"));
        // pts counts samples, and SyncCounter advances by the frame's full length, padding
        // included.
        frame->pts = output.SyncCounter;
        if (avcodec_send_frame(encoder, frame.get()) < 0)
            throw FFmpegException(QStringLiteral("Audio encoding failed"));
        ReceivePackets(output, QStringLiteral("Audio encoding failed"));
        output.SyncCounter += samples;
        output.FrameCount += 1;
    }
}

// --- Subtitles and copies ----------------------------------------------------------------

void TCustomFFmpeg::OutputSubtitle(TOutputStream& output, const TInputStream& input,
                                   AVSubtitle& subtitle) {
    // A subtitle without pts is an error: fatal with ExitOnError, otherwise logged and skipped.
    if (subtitle.pts == AV_NOPTS_VALUE) {
        const QString text = QStringLiteral("Subtitle packets must have a pts");
        if (FSettings.ExitOnError)
            throw FFmpegException(text);
        Log(llError, text);
        return;
    }
    (void)input;
    AVCodecContext* encoder = output.EncoderContext.get();
    const bool dvb = encoder->codec_id == AV_CODEC_ID_DVB_SUBTITLE;
    // Subtracting the start makes output begin at 0. Display times are milliseconds relative to
    // pts, hence the factor 1000 to get microseconds.
    const int64_t start = subtitle.pts - FRunStartTime;
    constexpr int kBufferSize = 1024 * 1024;
    // One 1 MiB buffer is kept and reused for every encode.
    if (FSubtitleBuffer.size() < kBufferSize)
        FSubtitleBuffer.resize(kBufferSize);
    for (int pass = 0; pass < (dvb ? 2 : 1); ++pass) {
        // This is a shallow copy: the rectangles stay shared, and only the copy's count is cleared
        // for the second pass.
        AVSubtitle copy = subtitle;
        copy.pts = start;
        if (pass == 1)
            copy.num_rects = 0; // DVB: the packet that clears what the first showed
        const int size = avcodec_encode_subtitle(
            encoder, reinterpret_cast<uint8_t*>(FSubtitleBuffer.data()), kBufferSize, &copy);
        if (size < 0)
            throw FFmpegException(QStringLiteral("Subtitle encoding failed"));
        ffmpeg::PacketPtr packet = ffmpeg::MakePacket();
        if (av_new_packet(packet.get(), size) < 0)
            throw std::bad_alloc();
        std::memcpy(packet->data, FSubtitleBuffer.data(), size);
        // The first packet is placed at the start of display and DVB's clearing packet at its end.
        // Both carry the display length as their duration.
        const int64_t at =
            start +
            (pass == 0 ? subtitle.start_display_time : subtitle.end_display_time) * int64_t(1000);
        packet->pts = packet->dts = av_rescale_q(at, AV_TIME_BASE_Q, output.Stream->time_base);
        packet->duration =
            av_rescale_q(int64_t(subtitle.end_display_time - subtitle.start_display_time) * 1000,
                         AV_TIME_BASE_Q, output.Stream->time_base);
        NoteOutputTime(output, packet.get());
        WritePacket(output, packet.get());
    }
}

// Writes an input packet unchanged apart from its times, which are shifted so the start time
// becomes 0 in the output time base.
void TCustomFFmpeg::CopyPacket(TOutputStream& output, const TInputStream& input,
                               const AVPacket* packet) {
    // Until one packet has been copied, packets that are not key frames are skipped unless
    // CopyInitialNonKeyFrames is set.
    if (output.FrameCount == 0 && !(packet->flags & AV_PKT_FLAG_KEY) &&
        FSettings.CopyInitialNonKeyFrames == 0)
        return;
    if (input.Pts >= RecordingEnd())
        return;
    ffmpeg::PacketPtr copy = ffmpeg::MakePacket();
    if (av_packet_ref(copy.get(), packet) < 0)
        throw std::bad_alloc();
    const AVRational from = input.Stream->time_base;
    const AVRational to = output.Stream->time_base;
    // Example: start 10 s with output base 1/1000 gives 10000, so pts 10500 becomes 500.
    const int64_t start = av_rescale_q(FRunStartTime, AV_TIME_BASE_Q, to);
    copy->pts = packet->pts != AV_NOPTS_VALUE ? av_rescale_q(packet->pts, from, to) - start
                                              : AV_NOPTS_VALUE;
    // A missing dts is taken from the input's current time.
    copy->dts = packet->dts != AV_NOPTS_VALUE ? av_rescale_q(packet->dts, from, to)
                                              : av_rescale_q(input.Pts, AV_TIME_BASE_Q, to);
    copy->dts -= start;
    copy->duration = av_rescale_q(packet->duration, from, to);
    if (output.Kind == TStreamKind::Video)
        FVideoBytes += copy->size;
    else if (output.Kind == TStreamKind::Audio)
        FAudioBytes += copy->size;
    NoteOutputTime(output, copy.get());
    WritePacket(output, copy.get());
    // FrameCount counts copied packets, and its first increment also ends the key-frame wait
    // above.
    ++output.FrameCount;
}

// --- The end ------------------------------------------------------------------------------

void TCustomFFmpeg::FlushEncoders() {
    // For each opened encoder, audio first pushes the resampler's remains into the FIFO and
    // encodes them, including the last partial frame. The encoder is then flushed: through its
    // thread when it has one, or else by a null frame and receiving every remaining packet.
    // Outputs of other kinds without a thread get no flush call.
    for (TOutputStream& output : FOutputStreams) {
        if (!output.EncoderOpened)
            continue;
        AVCodecContext* encoder = output.EncoderContext.get();
        if (output.Kind == TStreamKind::Audio) {
            if (output.Resampler)
                ConvertIntoFifo(output, nullptr, 0);
            EncodeFromFifo(output, true);
        }
        if (output.EncoderThread) {
            if (!output.EncoderThread->Submit(nullptr) || !output.EncoderThread->Drain())
                throw FFmpegException(QStringLiteral("Video encoding failed"));
            WriteThreadedPackets(output);
        } else if (output.Kind == TStreamKind::Audio || output.Kind == TStreamKind::Video) {
            // The return value is not checked; ReceivePackets then reads whatever the encoder
            // still holds until EOF.
            avcodec_send_frame(encoder, nullptr);
            ReceivePackets(output, output.Kind == TStreamKind::Audio
                                       ? QStringLiteral("Audio encoding failed")
                                       : QStringLiteral("Video encoding failed"));
        }
    }
}
