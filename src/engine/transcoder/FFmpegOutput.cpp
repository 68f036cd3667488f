// Opening the job's outputs, creating their streams, and writing packets.

#include "engine/transcoder/FFmpeg.h"

#include "engine/FFLoad.h"
#include "engine/FFLog.h"
#include "engine/FFmpegException.h"
#include "engine/transcoder/FFmpegParsers.h"

#include <QDateTime>
#include <QFile>

#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

extern "C" {
#include <libavutil/opt.h>
}

namespace {

// Streams of a new output are created in this order. When a video stream is created, it always
// takes index 0 in its file.
constexpr TStreamKind kStreamOrder[] = {TStreamKind::Video, TStreamKind::Audio,
                                        TStreamKind::Subtitle, TStreamKind::Data};

// Each text carries a %1 that OpenOutputFile fills with the caught exception's message. The final
// return covers values outside the four enumerators.
const char* StreamFailurePrefix(TStreamKind kind) {
    switch (kind) {
    case TStreamKind::Video: return "new_video_stream fail: %1";
    case TStreamKind::Audio: return "new_audio_stream fail: %1";
    case TStreamKind::Subtitle: return "new_subtitle_stream fail: %1";
    case TStreamKind::Data: return "new_data_stream fail: %1";
    }
    return "%1";
}

// The data kind has no format default. A data stream is therefore created only when copy or a
// codec name asks for one.
AVCodecID DefaultCodec(const AVOutputFormat* format, TStreamKind kind) {
    switch (kind) {
    case TStreamKind::Video: return format->video_codec;
    case TStreamKind::Audio: return format->audio_codec;
    case TStreamKind::Subtitle: return format->subtitle_codec;
    case TStreamKind::Data: return AV_CODEC_ID_NONE;
    }
    return AV_CODEC_ID_NONE;
}

} // namespace

// An explicit count is returned as is. In automatic mode: an encoder that is null or has no
// threading capability gets 1, and an encoder with its own threads gets 0 when AutomaticThreads
// already reaches MachineThreads(). Every other encoder gets AutomaticThreads. For example, with
// AutomaticThreads 4 on an 8-thread machine, an OTHER_THREADS encoder gets 4.
int TCustomFFmpeg::EncoderThreads(const AVCodec* encoder) const {
    if (FSettings.ThreadCount != kAutomaticThreads)
        return FSettings.ThreadCount;
    constexpr int kThreaded =
        AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_SLICE_THREADS | AV_CODEC_CAP_OTHER_THREADS;
    if (encoder == nullptr || !(encoder->capabilities & kThreaded))
        return 1;
    // A library with threads of its own (x264) knows best how many keep it busy, when this
    // job has the whole machine.
    if ((encoder->capabilities & AV_CODEC_CAP_OTHER_THREADS) &&
        AutomaticThreads >= MachineThreads())
        return 0;
    return AutomaticThreads;
}

// Every condition must hold. An explicit "-threads", a single automatic thread, a pass log, or a
// stats file each make the answer false.
bool TCustomFFmpeg::WantsEncoderThread(const TOutputStream& output) const {
    // Only for an encoder of one thread (0 is a library's own threads, as many as it likes:
    // they keep it busy), and where it changes nothing that is written: two-pass logs and video
    // statistics are written per packet as it comes.
    return output.Kind == TStreamKind::Video && FSettings.ThreadCount == kAutomaticThreads &&
           AutomaticThreads > 1 && output.EncoderContext->thread_count == 1 && !output.PassLog &&
           FSettings.VStatsFile.isEmpty();
}

// An out-of-range file index gives 0 instead of throwing. A file's streams sit contiguously in
// FInputStreams, starting at FirstStream.
int TCustomFFmpeg::InputStreamCount(int file, TStreamKind kind) const {
    if (file < 0 || file >= InputFileCount())
        return 0;
    const TInputFile& input = FInputFiles[file];
    int count = 0;
    for (int s = 0; s < input.StreamCount; ++s)
        count += CanFeed(FInputStreams[input.FirstStream + s].Stream, kind) ? 1 : 0;
    return count;
}

// The inner loop stops at the first stream that can feed the kind. With no input files, everyFile
// gives true and the other mode gives false.
bool TCustomFFmpeg::InputsHaveKind(TStreamKind kind, bool everyFile) const {
    int filesWithKind = 0;
    for (const TInputFile& file : FInputFiles) {
        bool has = false;
        for (int s = 0; s < file.StreamCount && !has; ++s) {
            has = CanFeed(FInputStreams[file.FirstStream + s].Stream, kind);
        }
        filesWithKind += has ? 1 : 0;
    }
    return everyFile ? filesWithKind == static_cast<int>(FInputFiles.size()) : filesWithKind > 0;
}

// Failures return -1 with the reason in FLastErrorText, and no exception escapes. On success, the
// pending settings and library options are consumed and the new file's index is returned.
int TCustomFFmpeg::OpenOutputFile(const QString& fileName, bool join) {
    FLastErrorText.clear();
    // FJoin is set only by a successful joined output, after which no further output is accepted.
    if (FJoin) {
        FLastErrorText = QStringLiteral("Cannot join more than one output file.");
        return -1;
    }
    if (static_cast<int>(FOutputFiles.size()) >= FMaxFiles) {
        FLastErrorText = QStringLiteral("Too many output files.");
        return -1;
    }
    // Once set, FFiltersVideo stays true for the rest of the job.
    if (!FPending.VideoFilters.isEmpty())
        FFiltersVideo = true;

    const QByteArray name = fileName.toUtf8();
    AVFormatContext* raw = nullptr;
    const QByteArray formatName = FPending.FormatName.toUtf8();
    // A null format name lets the library guess the format from the file name's extension.
    int result = avformat_alloc_output_context2(
        &raw, nullptr, formatName.isEmpty() ? nullptr : formatName.constData(), name.constData());
    // The smart pointer owns the context from here on, so every early return frees it.
    ffmpeg::OutputContextPtr context(raw);
    // Cleared before the result is checked, so a failed open does not carry the format over to the
    // next output.
    FPending.FormatName.clear();
    // A null context without a negative code is reported as EINVAL.
    if (result < 0 || !context) {
        FLastErrorText = QStringLiteral("%1: %2").arg(
            fileName, engine::ErrorText(result < 0 ? result : AVERROR(EINVAL)));
        return -1;
    }
    // Lets the engine interrupt blocking calls on this context.
    raw->interrupt_callback = EngineInterruptCallback();

    // The file is pushed before its streams are made, because CreateOutputStream finds it by this
    // index.
    const int fileIndex = static_cast<int>(FOutputFiles.size());
    FOutputFiles.push_back(TOutputFile{});
    FOutputFiles.back().Context = std::move(context);
    const size_t streamsBefore = FOutputStreams.size();
    // Rollback trims FOutputStreams back to its size before this call and removes the file entry.
    // That restores both lists to their state before this call.
    auto fail = [&](const QString& text) {
        FLastErrorText = text;
        FOutputStreams.resize(streamsBefore);
        FOutputFiles.pop_back();
        return -1;
    };

    // Joining takes effect only with more than one input. With a single input, "join" changes
    // nothing.
    const bool joining = join && FInputFiles.size() > 1;
    for (TStreamKind kind : kStreamOrder) {
        const TKindSettings& settings = FPending.Kind(kind);
        // For example, when joining two inputs where only one has subtitles, no subtitle stream is
        // made. An input without audio still gets an audio stream, because silence can be filled
        // in.
        bool wanted = settings.Copy || !settings.CodecName.isEmpty() ||
                      DefaultCodec(raw->oformat, kind) != AV_CODEC_ID_NONE;
        // A joined member without picture or sound is filled in with black or silence; what
        // cannot be filled in (subtitles, data) every member must have.
        const bool fillable = kind == TStreamKind::Video || kind == TStreamKind::Audio;
        // With no inputs yet, the choice rests on the settings and the format defaults alone.
        if (wanted && !FInputFiles.empty())
            wanted = InputsHaveKind(kind, joining && !fillable);
        if (!wanted || settings.Disabled)
            continue;
        // A stream that fails is reported with the prefix for its kind. The whole output is then
        // rolled back, including streams already made for it.
        try {
            CreateOutputStream(fileIndex, kind);
        } catch (const FFmpegException& error) {
            return fail(QString::fromLatin1(StreamFailurePrefix(kind)).arg(error.Message()));
        }
    }

    // Seconds are written as ISO 8601 UTC text. Since OutputMetadata is set afterwards, a user
    // "creation_time" entry overwrites this one.
    if (FPending.RecordingTimestamp != 0) {
        const QString created = QDateTime::fromSecsSinceEpoch(FPending.RecordingTimestamp, Qt::UTC)
                                    .toString(Qt::ISODate);
        av_dict_set(&raw->metadata, "creation_time", created.toUtf8().constData(), 0);
    }
    for (const auto& [key, value] : FPending.OutputMetadata)
        av_dict_set(&raw->metadata, key.toUtf8().constData(), value.toUtf8().constData(), 0);

    // Formats that write numbered files need a frame number pattern in the name. A name without
    // one fails with EINVAL.
    if ((raw->oformat->flags & AVFMT_NEEDNUMBER) && !av_filename_number_test(name.constData()))
        return fail(QStringLiteral("%1: %2").arg(fileName, engine::ErrorText(AVERROR(EINVAL))));

    // The file itself is written only once the run starts (under a temporary name): a job
    // that is built but never run touches nothing.
    if (!(raw->oformat->flags & AVFMT_NOFILE)) {
        // Both checks only look at the name. Nothing is created or opened yet.
        if (const std::optional<QString> refused = TPartFile::CheckTarget(fileName))
            return fail(*refused);
        // The comparison goes by device and inode, so a different path to the same file is also
        // refused.
        if (IsAnInput(fileName))
            return fail(QStringLiteral("%1 is one of the files being converted").arg(fileName));
    }

    // Seconds times AV_TIME_BASE gives microseconds; for example, 0.7 becomes 700000.
    raw->max_delay = static_cast<int>(FPending.MuxMaxDelay * AV_TIME_BASE);
    // The results of these av_opt_set_int calls are ignored, so a muxer without "preload" or
    // "loop" is left unchanged. A negative LoopOutput sets no loop.
    if (raw->priv_data != nullptr) {
        av_opt_set_int(raw->priv_data, "preload",
                       static_cast<int64_t>(FPending.MuxPreload * AV_TIME_BASE), 0);
        if (FPending.LoopOutput >= 0)
            av_opt_set_int(raw->priv_data, "loop", FPending.LoopOutput, 0);
    }
    // Library options are applied to the format context only after the job's own fields are set.
    FLibraryOptions.ApplyTo(raw, true);

    // Only after success are the pending settings and library options reset, so the next output
    // starts from defaults.
    FPending.ResetAfterOutputOpen();
    FLibraryOptions = TLibraryOptions();
    if (joining)
        FJoin = true;
    return fileIndex;
}

// A name that stat cannot read is never an input, and the same holds for an input whose URL stat
// cannot read.
bool TCustomFFmpeg::IsAnInput(const QString& fileName) const {
    struct stat output {};
    if (::stat(QFile::encodeName(fileName).constData(), &output) != 0)
        return false; // a new file cannot be an input
    for (const TInputFile& file : FInputFiles) {
        struct stat input {};
        if (::stat(file.Context->url, &input) == 0 && input.st_dev == output.st_dev &&
            input.st_ino == output.st_ino)
            return true;
    }
    return false;
}

// Runs at the start of the run. Each output that writes a file gets a temporary part file and a
// writer that the muxer uses through custom I/O. The first failure throws.
void TCustomFFmpeg::OpenOutputFiles() {
    for (TOutputFile& file : FOutputFiles) {
        AVFormatContext* context = file.Context.get();
        if (context->oformat->flags & AVFMT_NOFILE)
            continue;
        const QString name = QString::fromUtf8(context->url);
        file.Part = std::make_unique<TPartFile>();
        QString error;
        if (!file.Part->Create(name, &error))
            throw FFmpegException(error);
        // O_CREAT is absent, so the temporary made by Create must already exist. O_NOFOLLOW
        // refuses a symbolic link put in its place.
        const int fd =
            ::open(file.Part->TemporaryName().constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            throw FFmpegException(
                QStringLiteral("%1: %2").arg(name, engine::ErrorText(AVERROR(errno))));
        file.Writer = std::make_unique<TOutputWriter>(fd, OutputWrite, FStopRequested);
        // A writer without an I/O context is treated as an allocation failure.
        if (file.Writer->Context() == nullptr)
            throw std::bad_alloc();
        context->pb = file.Writer->Context();
        // Marks pb as supplied by the caller rather than opened by the library.
        context->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
}

// Files are handled in order. The first close or publish error throws, and later files stay
// unpublished.
void TCustomFFmpeg::PublishOutputs() {
    for (TOutputFile& file : FOutputFiles) {
        if (!file.Part)
            continue;
        AVFormatContext* context = file.Context.get();
        const QString name = QString::fromUtf8(context->url);
        // What the muxer still buffers reaches the file first; a full disk shows here.
        const int closed = file.Writer->Close();
        if (closed < 0)
            throw FFmpegException(QStringLiteral("%1: %2").arg(name, engine::ErrorText(closed)));
        QString error;
        // OverwriteOutputs decides whether an existing target may be replaced.
        if (!file.Part->Publish(FSettings.OverwriteOutputs, &error))
            throw FFmpegException(error);
    }
}

// Builds one output stream from the pending settings of its kind and resets those settings on
// success. Errors throw, and the caller rolls back.
void TCustomFFmpeg::CreateOutputStream(int fileIndex, TStreamKind kind) {
    AVFormatContext* context = FOutputFiles[fileIndex].Context.get();
    const AVMediaType type = MediaType(kind);
    TKindSettings& settings = FPending.Kind(kind);

    // Everything that can fail comes before the stream is added to the file.
    const AVCodec* encoder = nullptr;
    if (!settings.Copy) {
        // The named codec is looked up as an encoder. An empty name is expected to leave the
        // encoder null.
        if (const std::optional<QString> failure =
                FindCodec(settings.CodecName, type, true, &encoder))
            throw FFmpegException(*failure);
        // With no encoder yet, the codec is guessed from the format and the file name.
        if (encoder == nullptr && kind != TStreamKind::Data) {
            const AVCodecID id =
                av_guess_codec(context->oformat, nullptr, context->url, nullptr, type);
            encoder = avcodec_find_encoder(id);
        }
        // A data stream that is not a copy always throws, after being logged, whatever codec was
        // found.
        if (kind == TStreamKind::Data) {
            Log(llError, "Data stream encoding not supported yet (only streamcopy)");
            throw FFmpegException(
                QStringLiteral("Data stream encoding not supported yet (only streamcopy)"));
        }
    }
    // Parsed before the stream exists, so a malformed list throws without leaving a stream behind.
    QList<int64_t> keyFrames;
    if (kind == TStreamKind::Video && !FPending.ForcedKeyFrames.isEmpty())
        keyFrames = options::ForcedKeyFrames(FPending.ForcedKeyFrames);

    // A null encoder is accepted, for example for a copy, and gives a context with defaults.
    ffmpeg::CodecContextPtr codecContext(avcodec_alloc_context3(encoder));
    if (!codecContext)
        throw FFmpegException(QStringLiteral("Could not alloc output stream"));
    AVStream* stream = avformat_new_stream(context, nullptr);
    if (stream == nullptr)
        throw FFmpegException(QStringLiteral("Could not alloc stream"));
    // The position within this file. It is used for the StreamIds lookup and as the packets'
    // stream_index.
    const int streamIndex = static_cast<int>(context->nb_streams) - 1;
    if (FSettings.StreamIds.contains(streamIndex))
        stream->id = FSettings.StreamIds.value(streamIndex);

    TOutputStream output;
    output.Kind = kind;
    output.FileIndex = fileIndex;
    output.Index = streamIndex;
    output.Stream = stream;
    output.ScalerFlags = FLibraryOptions.ScalerFlags();
    output.Copy = settings.Copy;
    output.Encoder = encoder;
    output.BitstreamFilterSpecs = settings.BitstreamFilters;

    AVCodecContext* codec = codecContext.get();
    codec->codec_type = type;
    if (encoder != nullptr)
        codec->codec_id = encoder->id;
    // See EncoderThreads: 0 leaves the count to the encoder itself.
    codec->thread_count = EncoderThreads(encoder);
    if (settings.Tag != 0)
        codec->codec_tag = settings.Tag;
    // The flag is also set on the stored codec options for this type, when there are any.
    if (context->oformat->flags & AVFMT_GLOBALHEADER) {
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (AVCodecContext* set = FLibraryOptions.CodecOptions(type))
            set->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }

    if (kind == TStreamKind::Video) {
        output.FrameAspectRatio = FPending.FrameAspectRatio;
        output.FilterText = FPending.VideoFilters;
        output.FrameRate = FPending.FrameRate;
        output.TopFieldFirst = FPending.TopFieldFirst;
    }

    if (settings.Copy) {
        // The sample aspect is the display aspect times height over width, with 4x3 as the default
        // size. For example, 16/9 at 720x576 gives 64/45; with no size given, 16/9 gives 4/3.
        if (kind == TStreamKind::Video && output.FrameAspectRatio > 0) {
            const double width = FPending.FrameWidth > 0 ? FPending.FrameWidth : 4;
            const double height = FPending.FrameHeight > 0 ? FPending.FrameHeight : 3;
            stream->sample_aspect_ratio = av_d2q(output.FrameAspectRatio * height / width, 255);
        }
    } else if (kind == TStreamKind::Video) {
        // Defaults of the libraries' own encoders; a user's own value of the option wins.
        // VP9 spreads its rows over the threads only when asked; x265 writes its report to
        // the terminal unless told to keep to errors (ours goes to the engine log).
        if (encoder != nullptr && codec->priv_data != nullptr) {
            if (std::strcmp(encoder->name, "libvpx-vp9") == 0)
                av_opt_set(codec->priv_data, "row-mt", "1", 0);
            else if (std::strcmp(encoder->name, "libx265") == 0)
                av_opt_set(codec->priv_data, "x265-params", "log-level=error", 0);
        }
        // Library options go first, so the size, pixel format and other fields set below replace
        // whatever the options put there.
        FLibraryOptions.ApplyTo(codec, true);
        codec->width = FPending.FrameWidth;
        codec->height = FPending.FrameHeight;
        codec->pix_fmt = FPending.PixelFormat;
        codec->bits_per_raw_sample = FPending.BitsPerRawSample;
        // The stream takes the sample aspect the codec holds after the library options are
        // applied.
        stream->sample_aspect_ratio = codec->sample_aspect_ratio;
        // A GOP size of 0 makes every frame a key frame.
        if (FSettings.IntraOnly)
            codec->gop_size = 0;
        // The scale is multiplied by FF_QP2LAMBDA (118). For example, qscale 3 gives 354. Same
        // quality with no scale given uses 1, which gives 118.
        if (FSettings.VideoQScale > 0 || FSettings.SameQuality) {
            codec->flags |= AV_CODEC_FLAG_QSCALE;
            codec->global_quality = static_cast<int>(
                FF_QP2LAMBDA * (FSettings.VideoQScale > 0 ? FSettings.VideoQScale : 1.0f));
        }
        // Each matrix has 64 entries and is copied into av_malloc memory, which
        // avcodec_free_context releases with the codec context. A failed allocation leaves
        // nullptr, the encoder's default matrix.
        auto copyMatrix = [](const std::optional<TMatrix>& matrix) -> uint16_t* {
            if (!matrix)
                return nullptr;
            auto* copy = static_cast<uint16_t*>(av_malloc(sizeof(uint16_t) * 64));
            if (copy != nullptr)
                std::copy(matrix->begin(), matrix->end(), copy);
            return copy;
        };
        codec->intra_matrix = copyMatrix(FSettings.IntraMatrix);
        codec->inter_matrix = copyMatrix(FSettings.InterMatrix);
        // A failed allocation leaves rc_override_count at its earlier value, so no entries are
        // read.
        if (!FSettings.RcOverrides.isEmpty()) {
            codec->rc_override = static_cast<RcOverride*>(
                av_calloc(FSettings.RcOverrides.size(), sizeof(RcOverride)));
            if (codec->rc_override != nullptr) {
                for (int i = 0; i < FSettings.RcOverrides.size(); ++i) {
                    const TRcOverride& item = FSettings.RcOverrides[i];
                    codec->rc_override[i] = {item.StartFrame, item.EndFrame, item.QScale,
                                             item.QualityFactor};
                }
                codec->rc_override_count = static_cast<int>(FSettings.RcOverrides.size());
            }
        }
        // Integer arithmetic, for example 1835008 * 3 / 4 = 1376256. A buffer size of 0 gives 0.
        codec->rc_initial_buffer_occupancy = codec->rc_buffer_size * 3 / 4;
        // The stored precision is offset by 8: 8 gives 0, and 10 gives 2.
        codec->intra_dc_precision = FSettings.IntraDcPrecision - 8;
        if (FSettings.Psnr)
            codec->flags |= AV_CODEC_FLAG_PSNR;
        // Only pass 1 or 2 sets a flag. Any other value writes no pass log flag.
        if (FSettings.Pass == 1)
            codec->flags |= AV_CODEC_FLAG_PASS1;
        else if (FSettings.Pass == 2)
            codec->flags |= AV_CODEC_FLAG_PASS2;
        output.ForcedKeyFrames = keyFrames;
    } else if (kind == TStreamKind::Audio) {
        FLibraryOptions.ApplyTo(codec, true);
        // Only a value above -99999 turns fixed quality on. For example, aq 4 gives 472.
        if (FSettings.AudioQScale > -99999.0f) {
            codec->flags |= AV_CODEC_FLAG_QSCALE;
            codec->global_quality = static_cast<int>(FF_QP2LAMBDA * FSettings.AudioQScale);
        }
        // A positive count gets the default layout for that many channels, for example 2 gives
        // stereo.
        if (FPending.AudioChannels > 0)
            av_channel_layout_default(&codec->ch_layout, FPending.AudioChannels);
        if (FPending.AudioSampleRate > 0)
            codec->sample_rate = FPending.AudioSampleRate;
        codec->sample_fmt = FPending.SampleFormat;
        // The layout mask replaces the default only when no count is set or its bit count matches.
        // For example, a 6-bit mask with "-ac 6" is used, while with "-ac 2" the default stereo
        // layout stays.
        if (FPending.ChannelLayout != 0 &&
            (FPending.AudioChannels <= 0 ||
             av_popcount64(FPending.ChannelLayout) == FPending.AudioChannels)) {
            av_channel_layout_uninit(&codec->ch_layout);
            av_channel_layout_from_mask(&codec->ch_layout, FPending.ChannelLayout);
        }
        // Called only when a format was chosen.
        if (codec->sample_fmt != AV_SAMPLE_FMT_NONE)
            ChooseSampleFormat(codec);
    } else if (kind == TStreamKind::Subtitle) {
        FLibraryOptions.ApplyTo(codec, true);
    }

    // An empty language adds no metadata.
    if (!settings.Language.isEmpty())
        av_dict_set(&stream->metadata, "language", settings.Language.toUtf8().constData(), 0);

    // The stream is recorded only after every step above has finished. Its position in
    // FOutputStreams goes into the file's list before the push, so the two stay in step.
    output.EncoderContext = std::move(codecContext);
    FOutputFiles[fileIndex].Streams.append(static_cast<int>(FOutputStreams.size()));
    FOutputStreams.push_back(std::move(output));
    FPending.ResetAfterStream(kind);
}

// --- Writing packets -----------------------------------------------------------------

void TCustomFFmpeg::WritePacket(TOutputStream& output, AVPacket* packet) {
    // The index is set before either path, so filtered and unfiltered packets both carry this
    // stream's index.
    packet->stream_index = output.Index;
    if (output.BitstreamFilters.empty()) {
        InterleavePacket(FOutputFiles[output.FileIndex].Context.get(), packet);
        return;
    }
    // The filters were set up before the header was written, in the stream's time base of
    // then; the muxer may have chosen another one since.
    av_packet_rescale_ts(packet, output.Stream->time_base,
                         output.BitstreamFilters.front()->time_base_in);
    FilterAndWrite(output, packet);
}

// Sends end-of-stream through each chain whose file has a written header. Remaining packets are
// written as they come out.
void TCustomFFmpeg::FlushBitstreamFilters() {
    for (TOutputStream& output : FOutputStreams) {
        if (!output.BitstreamFilters.empty() && FOutputFiles[output.FileIndex].HeaderWritten)
            FilterAndWrite(output, nullptr);
    }
}

// Each filter takes everything the previous one produced. At the end, nullptr drains each filter
// in turn, after the packets flushed from earlier filters have been fed in. The last filter's
// output is rescaled to the stream and written.
void TCustomFFmpeg::FilterAndWrite(TOutputStream& output, AVPacket* packet) {
    const bool atEnd = packet == nullptr;
    // Through each filter in turn; a filter may hold a packet back or give several.
    std::vector<ffmpeg::PacketPtr> pending;
    if (!atEnd) {
        pending.push_back(ffmpeg::MakePacket());
        // The caller's packet is left empty after the move.
        av_packet_move_ref(pending.back().get(), packet);
    }
    for (ffmpeg::BsfPtr& filter : output.BitstreamFilters) {
        std::vector<ffmpeg::PacketPtr> produced;
        const auto feed = [&](AVPacket* in) {
            int result = av_bsf_send_packet(filter.get(), in);
            // Receiving continues until EAGAIN or EOF. Any other code is an error: it throws under
            // "-xerror" and is otherwise logged, and the packets already produced are still
            // written.
            while (result >= 0) {
                ffmpeg::PacketPtr out = ffmpeg::MakePacket();
                result = av_bsf_receive_packet(filter.get(), out.get());
                if (result >= 0)
                    produced.push_back(std::move(out));
            }
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return;
            const QString text = QStringLiteral("%1 failed for stream %2, codec %3: %4")
                                     .arg(QString::fromUtf8(filter->filter->name))
                                     .arg(output.Index)
                                     .arg(output.Copy ? QStringLiteral("copy")
                                                      : QString::fromUtf8(output.Encoder->name),
                                          engine::ErrorText(result));
            if (FSettings.ExitOnError)
                throw FFmpegException(text);
            Log(llError, text);
        };
        for (ffmpeg::PacketPtr& in : pending)
            feed(in.get());
        if (atEnd)
            feed(nullptr); // what the filter still holds comes out now
        pending = std::move(produced);
    }
    AVFormatContext* context = FOutputFiles[output.FileIndex].Context.get();
    for (ffmpeg::PacketPtr& out : pending) {
        out->stream_index = output.Index;
        // The rescale goes from the last filter's output time base to the stream's current one.
        av_packet_rescale_ts(out.get(), output.BitstreamFilters.back()->time_base_out,
                             output.Stream->time_base);
        InterleavePacket(context, out.get());
    }
}

void TCustomFFmpeg::InterleavePacket(AVFormatContext* context, AVPacket* packet) {
    // The count rises even when the write fails.
    ++FPacketsWritten;
    // av_interleaved_write_frame takes over the packet's data. A negative result throws, with the
    // library's error text.
    const int result = av_interleaved_write_frame(context, packet);
    if (result < 0)
        throw FFmpegException(
            QStringLiteral("av_interleaved_write_frame(): %1").arg(engine::ErrorText(result)));
}
