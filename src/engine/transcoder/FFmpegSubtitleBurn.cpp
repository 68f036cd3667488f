// Subtitles drawn into the picture. A text track of the input, or a subtitle file, is rendered
// by libass through libavfilter's "subtitles" filter at the end of the video graph, at the size
// that is encoded. A track stored as pictures is decoded here (TSubtitlePictures) and its
// canvas laid over the film right after it is turned upright, before any crop or scale: its
// places are places of the source picture.
//
// The graph counts in µs of the conversion (0 at its start); the filter times its events on the
// subtitle stream's own clock, or for a file from the film's start. A pair of "setpts" moves the
// pictures onto that clock for the filter and back, so a clip cut from the middle of a film
// shows what is due at that place of the film.

#include "engine/transcoder/FFmpeg.h"

#include "engine/FFmpegException.h"

#include <new>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/opt.h>
}

namespace {

AVFilterContext* Shift(AVFilterGraph* graph, AVFilterContext* before, int64_t microseconds,
                       const char* name) {
    AVFilterContext* context = nullptr;
    const QByteArray expression = QStringLiteral("PTS%1%2")
                                      .arg(microseconds < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                                      .arg(std::llabs(microseconds))
                                      .toUtf8();
    if (avfilter_graph_create_filter(&context, avfilter_get_by_name("setpts"), name,
                                     expression.constData(), nullptr, graph) < 0)
        return nullptr;
    if (before != nullptr && avfilter_link(context, 0, before, 0) < 0)
        return nullptr;
    return context;
}

// "subtitles" reading `file` (its `ordinal`-th subtitle stream), in front of `before`.
AVFilterContext* Render(AVFilterGraph* graph, AVFilterContext* before, const char* file,
                        int ordinal) {
    AVFilterContext* context =
        avfilter_graph_alloc_filter(graph, avfilter_get_by_name("subtitles"), "subtitles");
    if (context == nullptr)
        return nullptr;
    // Set as values, not parsed from a text: a file name needs no escaping.
    if (av_opt_set(context, "filename", file, AV_OPT_SEARCH_CHILDREN) < 0 ||
        av_opt_set_int(context, "stream_index", ordinal, AV_OPT_SEARCH_CHILDREN) < 0 ||
        avfilter_init_str(context, nullptr) < 0 || avfilter_link(context, 0, before, 0) < 0)
        return nullptr;
    return context;
}

bool IsPictureSubtitle(const AVStream* stream) {
    const AVCodecDescriptor* codec = avcodec_descriptor_get(stream->codecpar->codec_id);
    return codec != nullptr && (codec->props & AV_CODEC_PROP_BITMAP_SUB);
}

} // namespace

void TCustomFFmpeg::PrepareSubtitlePictures(TInputFile& file) {
    const AVFormatContext* context = file.Context.get();
    const AVStream* stream = context->streams[file.BurnSubtitle];
    if (!IsPictureSubtitle(stream))
        return;
    int width = stream->codecpar->width, height = stream->codecpar->height;
    if ((width <= 0 || height <= 0) && file.Main.Video >= 0) {
        width = context->streams[file.Main.Video]->codecpar->width;
        height = context->streams[file.Main.Video]->codecpar->height;
    }
    file.BurnPictures = std::make_unique<TSubtitlePictures>(width, height);
    TInputStream& input = FInputStreams[file.FirstStream + file.BurnSubtitle];
    input.Selected = true;
    input.DecodingNeeded = true;
}

AVFilterContext* TCustomFFmpeg::AddSubtitlePictures(AVFilterGraph* graph, AVFilterContext* last,
                                                    const TSubtitlePictures& pictures, QSize shown,
                                                    AVFilterContext** source) {
    const QByteArray canvas =
        QString::asprintf("video_size=%dx%d:pix_fmt=%d:time_base=1/%d:pixel_aspect=1/1",
                          pictures.Width(), pictures.Height(), int(AV_PIX_FMT_RGB32), AV_TIME_BASE)
            .toUtf8();
    AVFilterContext* overlay = nullptr;
    if (avfilter_graph_create_filter(source, avfilter_get_by_name("buffer"), "subtitle_pictures",
                                     canvas.constData(), nullptr, graph) < 0 ||
        avfilter_graph_create_filter(&overlay, avfilter_get_by_name("overlay"), "subtitle_overlay",
                                     "format=auto", nullptr, graph) < 0 ||
        avfilter_link(last, 0, overlay, 0) < 0)
        return nullptr;
    AVFilterContext* canvasEnd = *source;
    // A DVD's canvas has the stored picture's pixels; the film is shown with square ones.
    if (pictures.Width() != shown.width() || pictures.Height() != shown.height()) {
        AVFilterContext* scale = nullptr;
        const QByteArray size =
            QStringLiteral("%1:%2").arg(shown.width()).arg(shown.height()).toUtf8();
        if (avfilter_graph_create_filter(&scale, avfilter_get_by_name("scale"), "subtitle_scale",
                                         size.constData(), nullptr, graph) < 0 ||
            avfilter_link(canvasEnd, 0, scale, 0) < 0)
            return nullptr;
        canvasEnd = scale;
    }
    if (avfilter_link(canvasEnd, 0, overlay, 1) < 0)
        return nullptr;
    return overlay;
}

void TCustomFFmpeg::PushSubtitlePicture(TOutputStream& output, const AVFrame* frame) {
    TInputFile& file = FInputFiles[FInputStreams[output.SourceIndex].FileIndex];
    if (frame == nullptr || !file.BurnPictures) {
        if (av_buffersrc_add_frame(output.Filter.SubtitleSource, nullptr) < 0)
            throw FFmpegException(QStringLiteral("Error while filtering"));
        return;
    }
    // One canvas for every picture, at its time: the overlay never waits for a subtitle.
    ffmpeg::FramePtr canvas = ffmpeg::MakeFrame();
    if (!canvas || av_frame_ref(canvas.get(), file.BurnPictures->At(frame->pts)) < 0)
        throw std::bad_alloc();
    canvas->pts = frame->pts;
    if (av_buffersrc_add_frame(output.Filter.SubtitleSource, canvas.get()) < 0)
        throw FFmpegException(QStringLiteral("Error while filtering"));
}

AVFilterContext* TCustomFFmpeg::AddBurntSubtitles(AVFilterGraph* graph, const TOutputStream& output,
                                                  AVFilterContext* end) {
    const TInputFile& file = FInputFiles[FInputStreams[output.SourceIndex].FileIndex];
    const AVFormatContext* context = file.Context.get();
    const auto draw = [&](const char* name, int ordinal, int64_t filmClock) -> AVFilterContext* {
        // Picture time + filmClock = the subtitles' time.
        AVFilterContext* back = Shift(graph, end, -filmClock, "subtitles_back");
        AVFilterContext* render = back ? Render(graph, back, name, ordinal) : nullptr;
        return render ? Shift(graph, render, filmClock, "subtitles_time") : nullptr;
    };
    if (file.BurnSubtitle >= 0 && !IsPictureSubtitle(context->streams[file.BurnSubtitle])) {
        int ordinal = 0;
        for (int s = 0; s < file.BurnSubtitle; ++s)
            ordinal += context->streams[s]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE;
        end = draw(context->url, ordinal, -file.TimestampOffset);
        if (end == nullptr)
            return nullptr;
    }
    if (!FSettings.BurnSubtitleFile.isEmpty()) {
        const int64_t filmStart = context->start_time != AV_NOPTS_VALUE ? context->start_time : 0;
        const QByteArray name = FSettings.BurnSubtitleFile.toUtf8();
        end = draw(name.constData(), 0, -file.TimestampOffset - filmStart);
    }
    return end;
}
