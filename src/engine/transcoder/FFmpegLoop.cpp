// The transcoding loop: which input to read next, packet timestamps, the recording time, join
// mode, progress reports and the end of the run.

#include "engine/transcoder/FFmpeg.h"

#include "engine/FFLoad.h"
#include "engine/FFLog.h"
#include "engine/FFmpegException.h"
#include "engine/StreamChoice.h"

#include <cmath>

extern "C" {
#include <libavutil/time.h>
}

// Returns the input file to read next, or -1 with `atFrameLimit` telling a frame limit from ended
// or waiting inputs. In join mode only the current member is read; otherwise the file of the
// output stream that lags most is read.
int TCustomFFmpeg::ChooseInputFile(bool* atFrameLimit) const {
    *atFrameLimit = false;
    if (FJoin) {
        for (const TOutputStream& output : FOutputStreams) {
            // Any output at its kind's frame limit ends the whole run.
            if (output.FrameCount >= FSettings.MaxFrames[static_cast<int>(output.Kind)]) {
                *atFrameLimit = true;
                return -1;
            }
        }
        const TInputFile& file = FInputFiles[FJoinFile];
        // -1 when the current member has ended or is waiting; RunLoop tells the two apart by
        // AtEnd.
        return file.AtEnd || file.NoPacketNow ? -1 : FJoinFile;
    }
    int chosen = -1;
    double best = HUGE_VAL;
    for (const TOutputStream& output : FOutputStreams) {
        const TInputStream& input = FInputStreams[output.SourceIndex];
        const TInputFile& file = FInputFiles[input.FileIndex];
        // Skipped streams do not reach the frame-limit check, while an ended file's streams still
        // do.
        if (input.PastRecordingTime || file.NoPacketNow)
            continue;
        if (output.FrameCount >= FSettings.MaxFrames[static_cast<int>(output.Kind)]) {
            *atFrameLimit = true;
            return -1;
        }
        if (file.AtEnd)
            continue;
        // Outputs at 4.0 s and 3.96 s pick the latter's file; on equal times the first output wins
        // because the comparison is strict.
        const double time = FSettings.InputSync ? input.Pts / 1e6 : output.OutputTime / 1e6;
        if (time < best) {
            best = time;
            chosen = input.FileIndex;
        }
    }
    // Stays -1 when every output was skipped.
    return chosen;
}

// Moves a packet onto the job's clock: the file's offset is added in the stream's time base, then
// the stream's scale is applied, then a timestamp jump in a format that allows them is absorbed
// into the offset.
void TCustomFFmpeg::CorrectTimestamps(TInputFile& file, TInputStream& input, AVPacket* packet) {
    const AVRational timeBase = input.Stream->time_base;
    // An offset of -11.4 s in a 1/90000 time base is -1026000 ticks.
    const int64_t offset = av_rescale_q(file.TimestampOffset, AV_TIME_BASE_Q, timeBase);
    if (packet->dts != AV_NOPTS_VALUE)
        packet->dts += offset;
    if (packet->pts != AV_NOPTS_VALUE)
        packet->pts += offset;
    // 0 or no entry leaves times unscaled; the scale multiplies the already offset time.
    const double scale = file.TimestampScales.value(input.Stream->index, 0.0);
    if (scale != 0.0) {
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts = std::llround(packet->dts * scale);
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts = std::llround(packet->pts * scale);
    }
    if ((file.Context->iformat->flags & AVFMT_TS_DISCONT) && packet->dts != AV_NOPTS_VALUE &&
        input.NextPts != AV_NOPTS_VALUE && !FSettings.CopyTimestamps) {
        const int64_t dts = av_rescale_q(packet->dts, timeBase, AV_TIME_BASE_Q);
        const int64_t delta = dts - input.NextPts;
        // A jump beyond the threshold, or a dts more than 1 µs behind the current time, shifts the
        // file's offset for every later packet of the file: with 100 s expected and dts 5 s, delta
        // is -95 s and the packet lands at 100 s.
        if (std::llabs(delta) > int64_t(FSettings.DtsDeltaThreshold * AV_TIME_BASE) ||
            dts + 1 < input.Pts) {
            file.TimestampOffset -= delta;
            const int64_t shift = av_rescale_q(delta, AV_TIME_BASE_Q, timeBase);
            packet->dts -= shift;
            if (packet->pts != AV_NOPTS_VALUE)
                packet->pts -= shift;
            if (FSettings.Verbosity > 2)
                Log(llVerbose, QStringLiteral("timestamp discontinuity %1, new offset= %2")
                                   .arg(delta)
                                   .arg(file.TimestampOffset));
        }
    }
}

// The run's start time plus the recording time, or INT64_MAX when no recording time is set.
int64_t TCustomFFmpeg::RecordingEnd() const {
    int64_t end = INT64_MAX;
    if (FSettings.RecordingTime != INT64_MAX &&
        __builtin_add_overflow(FRunStartTime, FSettings.RecordingTime, &end))
        end = FSettings.RecordingTime > 0 ? INT64_MAX : INT64_MIN; // saturated
    return end;
}

// True when the packet lies at or after the end of the recording time.
bool TCustomFFmpeg::PastRecordingTime(TInputStream& input, const AVPacket* packet) {
    if (FSettings.RecordingTime == INT64_MAX)
        return false;
    // The position is the packet's pts, else the stream's current time, else the packet's dts, in
    // microseconds.
    const AVRational timeBase = input.Stream->time_base;
    int64_t position = AV_NOPTS_VALUE;
    if (packet->pts != AV_NOPTS_VALUE)
        position = av_rescale_q(packet->pts, timeBase, AV_TIME_BASE_Q);
    else if (input.Pts != AV_NOPTS_VALUE)
        position = input.Pts;
    else if (packet->dts != AV_NOPTS_VALUE)
        position = av_rescale_q(packet->dts, timeBase, AV_TIME_BASE_Q);
    // A packet with no usable time never ends the recording.
    if (position == AV_NOPTS_VALUE) {
        Log(llDebug, QStringLiteral("no timestamp information to check whether recording time "
                                    "exhausted or not."));
        return false;
    }
    if (position < RecordingEnd())
        return false;
    // The flag sticks: ChooseInputFile passes over this stream from now on.
    input.PastRecordingTime = true;
    return true;
}

// Drains one input stream's decoder: the end-of-stream call pushes out the frames it holds, video
// also through the filters, then its buffers are reset. Flushed makes later calls do nothing, so a
// join member's streams are not drained twice.
void TCustomFFmpeg::FlushInput(int inputIndex) {
    TInputStream& input = FInputStreams[inputIndex];
    if (!input.DecodingNeeded || input.Flushed)
        return;
    ProcessPacket(inputIndex, nullptr);
    if (FFiltersVideo && input.Stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
        OutputVideo(inputIndex, nullptr);
    avcodec_flush_buffers(input.DecoderContext.get());
    input.Flushed = true;
}

// Ends the current join member and moves to the next; returns false after the last member, once
// padding is done.
bool TCustomFFmpeg::NextJoinSegment() {
    const TInputFile& file = FInputFiles[FJoinFile];
    for (int s = 0; s < file.StreamCount; ++s)
        FlushInput(file.FirstStream + s);
    int64_t reached = 0;
    for (const TOutputStream& output : FOutputStreams)
        reached = std::max({reached, output.OutputTime, EncodedUntil(output)});
    // A member without picture or sound still lasts as long as it plays: black pictures or
    // silence stand in for what it lacks.
    for (TOutputStream& output : FOutputStreams) {
        // Only encoded outputs with no source in this member are padded; copied outputs are not.
        if (!output.EncodingNeeded || output.JoinSources.value(FJoinFile, -1) >= 0)
            continue;
        if (output.Kind == TStreamKind::Video)
            PadWithBlack(output, reached);
        else if (output.Kind == TStreamKind::Audio)
            PadWithSilence(output, reached);
    }
    if (FJoinFile + 1 >= InputFileCount())
        return false;
    ++FJoinFile;
    // A first member reaching 30 s shifts the next member's packets to start at 30 s.
    FInputFiles[FJoinFile].TimestampOffset += reached;
    for (TOutputStream& output : FOutputStreams) {
        const int source =
            FJoinFile < output.JoinSources.size() ? output.JoinSources[FJoinFile] : -1;
        // An output with no source in the new member keeps its previous source index.
        output.SourceIndex = source >= 0 ? source : output.SourceIndex;
        output.SyncIndex = output.SourceIndex;
    }
    return true;
}

// Reads packets from the chosen input until the inputs end, a limit is met or a stop is asked for,
// then flushes decoders, encoders and bitstream filters and writes the trailers.
void TCustomFFmpeg::RunLoop() {
    FRunWallStart = av_gettime_relative();
    FLastReport = FRunWallStart;
    FDecodedFrame = ffmpeg::MakeFrame();
    FFilteredFrame = ffmpeg::MakeFrame();
    FEncodedPacket = ffmpeg::MakePacket();
    ffmpeg::PacketPtr packet = ffmpeg::MakePacket();
    if (!FDecodedFrame || !FFilteredFrame || !FEncodedPacket || !packet)
        throw std::bad_alloc();
    FVideoInputHookOn = true;
    FVideoOutputHookOn = true;

    bool endedByLimit = false; // a frame, size or "shortest" limit, not the inputs' end
    while (!FStopRequested) {
        WaitWhilePaused();
        if (FStopRequested)
            break;
        bool atFrameLimit = false;
        const int fileIndex = ChooseInputFile(&atFrameLimit);
        // -1 means a frame limit, the end of a join member, waiting inputs or every input ended.
        if (fileIndex < 0) {
            if (atFrameLimit) {
                endedByLimit = true;
                break;
            }
            if (FJoin && FInputFiles[FJoinFile].AtEnd) {
                // Moving to the next member and choosing again; past the last member the loop
                // ends.
                if (!NextJoinSegment())
                    break;
                continue;
            }
            bool anyWaiting = false;
            // Each wait is cleared; if any file was waiting the loop sleeps 10 ms and retries,
            // else all inputs have ended.
            for (TInputFile& file : FInputFiles) {
                anyWaiting = anyWaiting || file.NoPacketNow;
                file.NoPacketNow = false;
            }
            if (!anyWaiting)
                break;
            av_usleep(10000);
            continue;
        }
        // The size limit is checked before each read against OutputSize, which measures the first
        // output file only.
        if (FSettings.FileSizeLimit > 0 && OutputSize() >= FSettings.FileSizeLimit) {
            endedByLimit = true;
            break;
        }

        TInputFile& file = FInputFiles[fileIndex];
        FCurrentInput = fileIndex;
        // FReadingInput is true only for the duration of the blocking read.
        FReadingInput = true;
        const int result = av_read_frame(file.Context.get(), packet.get());
        FReadingInput = false;
        // EAGAIN from the non-blocking input marks the file as waiting rather than ended.
        if (result == AVERROR(EAGAIN)) {
            file.NoPacketNow = true;
            continue;
        }
        if (result < 0) {
            // The end of the input, or a damaged end the demuxer gives up on; a failing read
            // is an error of its own.
            const AVIOContext* io = file.Context->pb;
            if (io != nullptr && io->error < 0 && io->error != AVERROR_EOF)
                throw FFmpegException(QStringLiteral("%1: %2").arg(
                    QString::fromUtf8(file.Context->url), engine::ErrorText(io->error)));
            file.AtEnd = true;
            // With "shortest" the first input to end ends the run, except in join mode, where
            // members end one after another.
            if (FSettings.Shortest && !FJoin) {
                endedByLimit = true;
                break;
            }
            continue;
        }
        // A packet from any file clears every wait, so waiting files are tried again.
        for (TInputFile& other : FInputFiles)
            other.NoPacketNow = false;
        if (FSettings.PacketDump || FSettings.HexDump)
            av_pkt_dump_log2(nullptr, AV_LOG_DEBUG, packet.get(), FSettings.HexDump,
                             file.Context->streams[packet->stream_index]);

        const int inputIndex = file.FirstStream + packet->stream_index;
        // Packets of streams beyond those counted at open, or of streams no output reads, are
        // dropped.
        if (packet->stream_index >= file.StreamCount || !FInputStreams[inputIndex].Selected) {
            av_packet_unref(packet.get());
            continue;
        }
        TInputStream& input = FInputStreams[inputIndex];
        CorrectTimestamps(file, input, packet.get());
        // A packet past the recording time is dropped, but other streams may still be within it.
        if (PastRecordingTime(input, packet.get())) {
            av_packet_unref(packet.get());
            continue;
        }
        ProcessPacket(inputIndex, packet.get());
        av_packet_unref(packet.get());

        const int64_t now = av_gettime_relative();
        // Progress is reported at most once per ProgressInterval.
        if (now - FLastReport >= ProgressInterval) {
            FLastReport = now;
            ReportProgress(false);
        }
    }

    // A stopped run's outputs are thrown away: nothing more is worth writing.
    if (FStopRequested)
        return;
    // From here on only reads of the decoders' and encoders' leftovers and the outputs' writes
    // remain: they run to the end, under the I/O time-out alone.
    InterruptCB().Remove(engine::CurrentThreadId(), this, &TCustomFFmpeg::StopRequestedCheck);
    for (size_t i = 0; i < FInputStreams.size(); ++i)
        FlushInput(static_cast<int>(i));
    FlushEncoders();
    FlushBitstreamFilters();
    for (size_t f = 0; f < FOutputFiles.size(); ++f) {
        TOutputFile& output = FOutputFiles[f];
        // A file whose header was never written gets no trailer; in join mode only the first
        // output file gets one.
        if (!output.HeaderWritten || (FJoin && f > 0))
            continue;
        TTimedIO timed(*this);
        const int written = av_write_trailer(output.Context.get());
        if (written < 0)
            throw FFmpegException(
                QStringLiteral("av_interleaved_write_frame(): %1").arg(engine::ErrorText(written)));
    }
    CheckWhatWasConverted(endedByLimit);
    ReportProgress(true);
}

// Throws when no packet was written, naming a start past the file's end when that is the cause;
// otherwise adds notices for a picture that never came and for inputs that ended well short of the
// expected length.
void TCustomFFmpeg::CheckWhatWasConverted(bool endedByLimit) {
    if (FPacketsWritten == 0) {
        for (const TInputFile& file : FInputFiles) {
            if (file.Duration != AV_NOPTS_VALUE && file.StartTime > 0 &&
                file.StartTime >= file.Duration)
                throw FFmpegException(QStringLiteral(
                    "nothing to convert: the clip starts after the end of the file"));
        }
        throw FFmpegException(QStringLiteral("nothing to convert"));
    }
    // A picture the file promised but never gave: the sound was all there was to convert.
    bool videoWanted = false;
    bool picturesWritten = false;
    for (const TOutputStream& output : FOutputStreams) {
        if (output.Kind == TStreamKind::Video) {
            videoWanted = true;
            picturesWritten = picturesWritten || output.FrameCount > 0;
        }
    }
    bool emptyVideoStream = false;
    for (const TInputStream& input : FInputStreams)
        emptyVideoStream = emptyVideoStream || HasNoPictures(input.Stream);
    if (!picturesWritten && (videoWanted || emptyVideoStream))
        AddEndNotice(QStringLiteral("the video stream has no pictures: only the sound was "
                                    "converted"));
    // A run ended by a limit is expected to be short, and with no expected length there is nothing
    // to compare.
    if (endedByLimit || FExpectedTotalDuration <= 0)
        return;
    int64_t converted = 0;
    for (const TOutputStream& output : FOutputStreams)
        converted = std::max(converted, output.OutputTime);
    // Streams end a frame or so apart: only what is clearly missing counts.
    const int64_t missing = FExpectedTotalDuration - converted;
    // At least 1 s and 2% must be missing: for 600 s up to 12 s may be missing, for 20 s up to 1
    // s.
    if (missing <= 1000000 || missing <= FExpectedTotalDuration / 50)
        return;
    // Whole seconds only: 3725.9 s shows as 01:02:05.
    const auto clock = [](int64_t microseconds) {
        const int64_t seconds = microseconds / 1000000;
        return QString::asprintf("%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                                 static_cast<long long>(seconds / 60 % 60),
                                 static_cast<long long>(seconds % 60));
    };
    AddEndNotice(QStringLiteral("input ended at %1 of %2")
                     .arg(clock(converted), clock(FExpectedTotalDuration)));
}

// Notices are joined with "; " under FControlLock, which guards FEndNotice here.
void TCustomFFmpeg::AddEndNotice(const QString& notice) {
    Log(llWarning, notice);
    std::lock_guard lock(FControlLock);
    FEndNotice = FEndNotice.isEmpty() ? notice : FEndNotice + QStringLiteral("; ") + notice;
}

// Measures the first output file only; 0 without output files or I/O context.
int64_t TCustomFFmpeg::OutputSize() const {
    if (FOutputFiles.empty())
        return 0;
    AVIOContext* io = FOutputFiles.front().Context->pb;
    if (io == nullptr)
        return 0;
    const int64_t size = avio_size(io);
    // The larger of the stored size and the write position; when the size is unknown (negative)
    // the position alone.
    return size >= 0 ? std::max(size, avio_tell(io)) : avio_tell(io);
}

void TCustomFFmpeg::ReportProgress(bool final) {
    // A report counts what the encoders have made of the frames handed to them so far.
    (void)DrainEncoderThreads();
    const int64_t totalSize = OutputSize();
    // Current time is the smallest OutputTime over all outputs, or 0 when there are none.
    int64_t currentTime = INT64_MAX;
    const TOutputStream* firstVideo = nullptr;
    float quality = -1.0f;
    QString text;
    for (const TOutputStream& output : FOutputStreams) {
        currentTime = std::min(currentTime, output.OutputTime);
        if (output.Kind != TStreamKind::Video)
            continue;
        // A copied stream reports quality -1.
        const float q = output.EncodingNeeded ? output.LastQuality : -1.0f;
        if (firstVideo == nullptr) {
            firstVideo = &output;
            quality = q;
        } else {
            text += QString::asprintf("q=%2.1f ", q);
        }
    }
    if (currentTime == INT64_MAX)
        currentTime = 0;
    int frameNumber = 0;
    int fps = 0;
    if (firstVideo != nullptr) {
        // Until the first picture is written there is no report, not even the final one.
        if (firstVideo->FrameCount == 0)
            return; // nothing to tell until a picture is out
        frameNumber = static_cast<int>(firstVideo->FrameCount);
        const double elapsed = (av_gettime_relative() - FRunWallStart) / 1e6;
        // The rate settles after a second; the final report tells it however short the run.
        if (elapsed > 1.0 || (final && elapsed > 0.0))
            fps = static_cast<int>(frameNumber / elapsed + 0.5);
        text = QString::asprintf("frame=%5d fps=%3d q=%3.1f ", frameNumber, fps, quality) + text;
        if (final)
            text += QStringLiteral("L");
    }
    // Bytes times 8 over milliseconds gives kbit/s: 1000000 bytes at 8 s is 1000 kbit/s.
    const double bitRate = currentTime > 0 ? totalSize * 8.0 / (currentTime / 1000.0) : 0.0;
    // With no callback, verbosity 0 or below and a report that is not final, nothing is shown, and
    // FReportDupDrop stays set.
    if (!OnProgress && FSettings.Verbosity <= 0 && !final)
        return;

    const int64_t seconds = currentTime / AV_TIME_BASE;
    // The last field is hundredths of a second, taken from the microseconds below one second.
    text += QString::asprintf("size=%8.0fkB time=%02d:%02d:%02d.%02d bitrate=%6.1fkbits/s",
                              totalSize / 1024.0, int(seconds / 3600), int(seconds / 60 % 60),
                              int(seconds % 60), int(currentTime % AV_TIME_BASE / 10000), bitRate);
    if (FFramesDuplicated != 0 || FFramesDropped != 0)
        text += QString::asprintf(" dup=%lld drop=%lld", static_cast<long long>(FFramesDuplicated),
                                  static_cast<long long>(FFramesDropped));

    if (OnProgress) {
        TJobProgress progress;
        // -1 marks the final report; otherwise the file being read, or the current member in join
        // mode.
        progress.FileIndex = final ? -1 : (FJoin ? FJoinFile : FCurrentInput);
        progress.TotalDuration = FExpectedTotalDuration;
        progress.CurrentDuration = currentTime;
        progress.TotalSize = totalSize;
        progress.BitRate = static_cast<float>(bitRate);
        progress.Quality = quality;
        progress.FPS = fps;
        progress.FrameNumber = frameNumber;
        OnProgress(*this, progress);
        // With a callback, the text is logged only when FReportDupDrop is set.
        if (FSettings.Verbosity >= 0 && FReportDupDrop)
            Log(llVerbose, text);
    } else if (FSettings.Verbosity >= 0) {
        Log(llVerbose, text);
    }
    FReportDupDrop = false;

    if (final && FSettings.Verbosity >= 0) {
        // Muxing overhead compares the file size with the coded video, audio and header bytes:
        // 1.05 MB written for 1 MB of payload is 5%.
        const double sum = double(FVideoBytes + FAudioBytes + FGlobalHeaderBytes);
        Log(llVerbose, QString::asprintf("video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB "
                                         "muxing overhead %f%%\r\n",
                                         FVideoBytes / 1024.0, FAudioBytes / 1024.0,
                                         FGlobalHeaderBytes / 1024.0,
                                         sum > 0 ? (totalSize - sum) * 100.0 / sum : 0.0));
    }
}
