// Opening the job's inputs.

#include "engine/transcoder/FFmpeg.h"

#include "engine/FFLoad.h"
#include "engine/FFLog.h"
#include "engine/FFmpegException.h"
#include "engine/StreamChoice.h"

#include <QFileInfo>

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

// Grab parameters for device inputs, where the demuxer has such options.
void AddGrabParameters(const TPendingSettings& pending, AVDictionary** options) {
    if (pending.AudioSampleRate > 0)
        av_dict_set_int(options, "sample_rate", pending.AudioSampleRate, 0);
    if (pending.AudioChannels > 0)
        av_dict_set_int(options, "channels", pending.AudioChannels, 0);
    if (pending.FrameRate.num > 0 && pending.FrameRate.den > 0)
        av_dict_set(options, "framerate",
                    QStringLiteral("%1/%2")
                        .arg(pending.FrameRate.num)
                        .arg(pending.FrameRate.den)
                        .toUtf8()
                        .constData(),
                    0);
    if (pending.FrameWidth > 0 && pending.FrameHeight > 0)
        av_dict_set(options, "video_size",
                    QStringLiteral("%1x%2")
                        .arg(pending.FrameWidth)
                        .arg(pending.FrameHeight)
                        .toUtf8()
                        .constData(),
                    0);
    if (pending.PixelFormat != AV_PIX_FMT_NONE)
        av_dict_set(options, "pixel_format", av_get_pix_fmt_name(pending.PixelFormat), 0);
    if (pending.VideoChannel)
        av_dict_set_int(options, "channel", *pending.VideoChannel, 0);
    if (!pending.TvStandard.isEmpty())
        av_dict_set(options, "standard", pending.TvStandard.toUtf8().constData(), 0);
    if (pending.LoopInput)
        av_dict_set(options, "loop", "1", 0);
}

// The time (µs) of the first key packet of stream `index` read from where `context` stands;
// none when the file ends or a few thousand packets bring none.
int64_t NextKeyPacketTime(AVFormatContext* context, int index) {
    // One packet is reused for every read and unreferenced after each, so no read's buffer is kept
    // past the next read.
    ffmpeg::PacketPtr packet = ffmpeg::MakePacket();
    if (!packet)
        throw std::bad_alloc();
    // The search stops after 5000 packets, so a stream whose key packets are rare or missing gives
    // no time instead of reading through the whole file.
    constexpr int kPacketsToLook = 5000;
    for (int read = 0; read < kPacketsToLook; ++read) {
        // A read error and the end of the file both give no time, which SeekBefore accepts as the
        // place to start.
        if (av_read_frame(context, packet.get()) < 0)
            return AV_NOPTS_VALUE;
        // The pts is preferred and the dts used only without one; a key packet with neither time
        // is passed over.
        const int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        const bool found = packet->stream_index == index && (packet->flags & AV_PKT_FLAG_KEY) &&
                           time != AV_NOPTS_VALUE;
        // The packet is unreferenced before any return; its time was already copied into `time`.
        av_packet_unref(packet.get());
        // Rescaled from the stream's time base to microseconds: pts 90000 in 1/90000 becomes
        // 1000000.
        if (found)
            return av_rescale_q(time, context->streams[index]->time_base, AV_TIME_BASE_Q);
    }
    return AV_NOPTS_VALUE;
}

// Seeks so that reading starts at or before `target` (µs of the file's clock). Demuxers without
// an index (MPEG-TS, MPEG-PS) find their place by searching timestamps and may land on the key
// picture after the target, which would start the picture late or not at all within a short
// clip: they are moved back, a second and then twice as far each time, until the first key
// packet of the picture (or, without one, of the sound) lies at or before the target.
bool SeekBefore(AVFormatContext* context, int64_t target) {
    // The picture stream is checked, or the sound stream when there is no picture; -1 when the
    // file has neither.
    const TStreamChoice main = ChooseStreams(context);
    const int checked = main.Video >= 0 ? main.Video : main.Audio;
    // The step back goes 0, 1, 2, 4 … 64 s; at step 8 it is 128 s and that seek is accepted
    // unchecked.
    constexpr int kMostStepsBack = 8; // up to 2 minutes before the target
    int64_t stepBack = 0;
    for (int step = 0;; ++step) {
        const int64_t position = target - stepBack;
        // Stream -1 puts the position in AV_TIME_BASE units, and the backward flag asks for a key
        // point at or before it; a failed seek fails the whole call.
        if (av_seek_frame(context, -1, position, AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        // With no stream to check, or after the last step, the seek stands as it landed.
        if (checked < 0 || step == kMostStepsBack)
            return true;
        // Looking for the key packet moves the read position, which is why an accepted seek is
        // repeated before returning.
        const int64_t key = NextKeyPacketTime(context, checked);
        // A position at or before the file's own start cannot be moved back any further, so it is
        // taken as is.
        const bool atFileStart =
            context->start_time != AV_NOPTS_VALUE && position <= context->start_time;
        if (key == AV_NOPTS_VALUE || key <= target || atFileStart) {
            // What was read to look is read again.
            return av_seek_frame(context, -1, position, AVSEEK_FLAG_BACKWARD) >= 0;
        }
        // Doubles after the first one-second step: positions are tried at 1 s, 2 s, 4 s … before
        // the target.
        stepBack = stepBack == 0 ? AV_TIME_BASE : stepBack * 2;
    }
}

} // namespace

// Opens `fileName` with the settings gathered since the last input, records it as a TInputFile
// with one TInputStream per container stream, and moves those pending settings and library options
// into it. Setting problems and open failures return false with FLastErrorText set; an unknown
// format name throws.
bool TCustomFFmpeg::OpenInputFile(const QString& fileName) {
    FLastErrorText.clear();
    // FMaxFiles caps how many inputs a job holds; reaching it refuses the open before anything is
    // allocated.
    if (static_cast<int>(FInputFiles.size()) >= FMaxFiles) {
        FLastErrorText = QStringLiteral("Too many input files.");
        return false;
    }
    const AVInputFormat* format = nullptr;
    if (!FPending.FormatName.isEmpty()) {
        format = av_find_input_format(FPending.FormatName.toUtf8().constData());
        if (format == nullptr)
            throw FFmpegException(
                QStringLiteral("Unknown input format: \"%1\"").arg(FPending.FormatName));
        // The name is cleared as soon as it resolves, so even if this open fails later the next
        // input is probed on its own.
        FPending.FormatName.clear();
    }

    // Forced decoders.
    const AVCodec* forced[3] = {};
    // The order video, audio, subtitle fixes forced[0..2], which the context fields and the
    // per-stream switch below read by position.
    const TStreamKind forcedKinds[3] = {TStreamKind::Video, TStreamKind::Audio,
                                        TStreamKind::Subtitle};
    for (int i = 0; i < 3; ++i) {
        // A failure text from FindCodec ends the open before any context exists.
        const std::optional<QString> failure = FindCodec(
            FPending.Kind(forcedKinds[i]).CodecName, MediaType(forcedKinds[i]), false, &forced[i]);
        if (failure) {
            FLastErrorText = *failure;
            return false;
        }
    }

    // The smart pointer frees the unopened context on each early return until it is handed to
    // avformat_open_input.
    ffmpeg::FormatContextPtr unopened(avformat_alloc_context());
    if (!unopened) {
        FLastErrorText = QStringLiteral("avformat_alloc_context failed");
        return false;
    }
    AVFormatContext* raw = unopened.get();
    // The interrupt callback lets blocking I/O be aborted; the non-blocking flag lets
    // av_read_frame answer EAGAIN, which the loop records as NoPacketNow.
    raw->interrupt_callback = EngineInterruptCallback();
    raw->flags |= AVFMT_FLAG_NONBLOCK;
    raw->video_codec = forced[0];
    raw->audio_codec = forced[1];
    raw->subtitle_codec = forced[2];
    // Codec ids are set only for forced decoders, so the demuxer gives their streams the forced
    // codec's id.
    if (forced[0] != nullptr)
        raw->video_codec_id = forced[0]->id;
    if (forced[1] != nullptr)
        raw->audio_codec_id = forced[1]->id;
    if (forced[2] != nullptr)
        raw->subtitle_codec_id = forced[2]->id;
    FLibraryOptions.ApplyTo(raw, false);

    ffmpeg::DictionaryPtr options = FLibraryOptions.DemuxerDictionary();
    // The dictionary is released to a raw pointer because av_dict_set may replace it; the smart
    // pointer takes it back afterwards.
    AVDictionary* rawOptions = options.release();
    AddGrabParameters(FPending, &rawOptions);
    options.reset(rawOptions);

    int result = 0;
    {
        TTimedIO timed(*this);
        rawOptions = options.release();
        // avformat_open_input frees the context when it fails, and owns it when it succeeds.
        raw = unopened.release();
        // On return rawOptions holds the options no demuxer took; they go back under the smart
        // pointer to be freed.
        result = avformat_open_input(&raw, fileName.toUtf8().constData(), format, &rawOptions);
        options.reset(rawOptions);
    }
    if (result < 0) {
        FLastErrorText = QStringLiteral("%1: %2").arg(fileName, engine::ErrorText(result));
        return false;
    }
    // From here the opened context is closed by InputContextPtr on every return.
    ffmpeg::InputContextPtr context(raw);

    // A program id keeps only that program's streams: every stream is discarded first, then the
    // streams of each program with that id are read again.
    if (FPending.ProgramId != 0) {
        bool found = false;
        for (unsigned i = 0; i < context->nb_streams; ++i)
            context->streams[i]->discard = AVDISCARD_ALL;
        for (unsigned p = 0; p < context->nb_programs; ++p) {
            const AVProgram* program = context->programs[p];
            if (program->id != FPending.ProgramId)
                continue;
            found = true;
            for (unsigned s = 0; s < program->nb_stream_indexes; ++s)
                context->streams[program->stream_index[s]]->discard = AVDISCARD_DEFAULT;
        }
        if (!found) {
            FLastErrorText = QStringLiteral("Specified program id not found");
            return false;
        }
    }

    // The hook sees the opened context before stream probing, while it can still change what is
    // probed.
    if (OnBeforeFindStreamInfo)
        OnBeforeFindStreamInfo(*this, context.get());

    {
        TTimedIO timed(*this);
        result = avformat_find_stream_info(context.get(), nullptr);
    }
    // FLastErrorText was cleared at the start, so the text is set in both cases; only logging
    // depends on verbosity.
    if (result < 0) {
        const QString text = QStringLiteral("%1: could not find codec parameters").arg(fileName);
        if (FSettings.Verbosity >= 0) {
            FLastErrorText = text;
            Log(llVerbose, text);
        }
        if (FLastErrorText.isEmpty())
            FLastErrorText = text;
        return false;
    }

    // StartTime counts from the file's start, while the seek target is on the file's clock: a
    // start of 10 s in a file starting at 1.4 s gives 11.4 s.
    const int64_t startTime = FPending.StartTime;
    int64_t seekTarget = startTime;
    if (context->start_time != AV_NOPTS_VALUE)
        seekTarget += context->start_time;
    // A failed seek is only logged when verbosity is above 0; conversion then reads from wherever
    // the file stands.
    if (FPending.StartTime != 0) {
        TTimedIO timed(*this);
        if (!SeekBefore(context.get(), seekTarget) && FSettings.Verbosity > 0)
            Log(llVerbose, QString::asprintf("%s: could not seek to position %0.3f",
                                             fileName.toUtf8().constData(), seekTarget / 1e6));
    }
    FPending.StartTime = 0;

    TInputFile file;
    file.FirstStream = static_cast<int>(FInputStreams.size());
    file.StreamCount = static_cast<int>(context->nb_streams);
    file.TimestampScales = FPending.InputTimestampScales;
    // Without copied timestamps the seek target becomes time 0: a packet at 11.4 s with a target
    // of 11.4 s and no input offset gets time 0.
    file.TimestampOffset = FPending.InputTimeOffset - (FSettings.CopyTimestamps ? 0 : seekTarget);
    // Times before 0 count as lead-in only when the start was shifted to 0.
    file.Seeked = startTime != 0 && !FSettings.CopyTimestamps;
    file.StartTime = startTime;
    file.Duration = context->duration;

    // Streams are appended in container order, so FirstStream plus a packet's stream index finds
    // its TInputStream.
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        TInputStream input;
        input.FileIndex = static_cast<int>(FInputFiles.size());
        input.Stream = stream;
        input.TopFieldFirst = FPending.TopFieldFirst;
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            input.Shown = DisplayGeometryOf(context.get(), stream);
            // Without turning, the pixels are still made square.
            if (FPending.NoAutoRotate && input.Shown.Turned())
                std::swap(input.Shown.Width, input.Shown.Height);
            if (FPending.NoAutoRotate)
                input.Shown.Rotation = 0;
        }
        const AVCodecParameters* parameters = stream->codecpar;
        switch (parameters->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            // A forced decoder wins; otherwise the decoder is looked up by the stream's codec id
            // and may be null.
            input.Decoder = forced[0] ? forced[0] : avcodec_find_decoder(parameters->codec_id);
            if (FPending.Kind(TStreamKind::Video).Disabled)
                stream->discard = AVDISCARD_ALL;
            else if (FPending.VideoDiscard != 0)
                stream->discard = static_cast<AVDiscard>(FPending.VideoDiscard);
            break;
        case AVMEDIA_TYPE_AUDIO:
            input.Decoder = forced[1] ? forced[1] : avcodec_find_decoder(parameters->codec_id);
            // A layout mask is kept only for native channel order, else 0; with several sound
            // streams the last one's values stay in FPending.
            FPending.ChannelLayout = parameters->ch_layout.order == AV_CHANNEL_ORDER_NATIVE
                                         ? parameters->ch_layout.u.mask
                                         : 0;
            FPending.SampleFormat = static_cast<AVSampleFormat>(parameters->format);
            if (FPending.Kind(TStreamKind::Audio).Disabled)
                stream->discard = AVDISCARD_ALL;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            input.Decoder = forced[2] ? forced[2] : avcodec_find_decoder(parameters->codec_id);
            // The stream drawn into the picture is read even when no subtitle is written.
            if (FPending.Kind(TStreamKind::Subtitle).Disabled &&
                static_cast<int>(i) != FPending.BurnSubtitleStream)
                stream->discard = AVDISCARD_ALL;
            break;
        default: // data, attachments and kinds the libraries cannot name are carried along
            break;
        }
        FInputStreams.push_back(std::move(input));
    }

    // The main streams are chosen first; a sound stream the caller names then replaces the chosen
    // one.
    file.Main = ChooseStreams(context.get());
    // A track the caller names must be one: a conversion never quietly takes another.
    const auto named = [&](int stream, AVMediaType type) {
        // A negative index means nothing was named and passes; a named index must exist and be of
        // the given kind.
        return stream < 0 || (stream < static_cast<int>(context->nb_streams) &&
                              context->streams[stream]->codecpar->codec_type == type);
    };
    const auto refuse = [&](const char* kind, int stream) {
        FLastErrorText = QStringLiteral("%1: stream #%2 is no %3 track")
                             .arg(fileName)
                             .arg(stream)
                             .arg(QLatin1String(kind));
        // This file's streams are removed from FInputStreams again; the context, still held by the
        // local pointer, closes on return.
        FInputStreams.resize(file.FirstStream);
        // Named for this file only: the next input chooses its own.
        FPending.AudioStream = FPending.BurnSubtitleStream = -1;
        return false;
    };
    if (!named(FPending.AudioStream, AVMEDIA_TYPE_AUDIO))
        return refuse("sound", FPending.AudioStream);
    if (!named(FPending.BurnSubtitleStream, AVMEDIA_TYPE_SUBTITLE))
        return refuse("subtitle", FPending.BurnSubtitleStream);
    if (FPending.AudioStream >= 0)
        file.Main.Audio = FPending.AudioStream;
    file.BurnSubtitle = FPending.BurnSubtitleStream;

    if (context->duration != AV_NOPTS_VALUE) {
        // What will be converted of it: from the start time on, at most the recording time.
        int64_t length = std::max<int64_t>(0, context->duration - startTime);
        if (FSettings.RecordingTime != INT64_MAX)
            length = std::min(length, FSettings.RecordingTime);
        // Across inputs the longest expected length is kept.
        FExpectedTotalDuration = std::max(FExpectedTotalDuration, length);
    }
    if (FSettings.Verbosity >= 0)
        av_dump_format(context.get(), static_cast<int>(FInputFiles.size()),
                       fileName.toUtf8().constData(), 0);

    file.Context = std::move(context);
    // The options given before this input move into the file for its decoders; a fresh set
    // collects the next input's.
    file.DecoderOptions = std::make_unique<TLibraryOptions>(std::move(FLibraryOptions));
    FInputFiles.push_back(std::move(file));
    // Pending settings are reset only after a successful open; a refused open keeps them, apart
    // from the format name and named streams cleared on the way.
    FPending.ResetAfterInputOpen();
    FLibraryOptions = TLibraryOptions();
    return true;
}
