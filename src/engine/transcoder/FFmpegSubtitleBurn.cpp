// Subtitles drawn into the picture: a text track of the input, or a subtitle file, rendered by
// libass through libavfilter's "subtitles" filter at the end of the video graph.
//
// The graph counts in µs of the conversion (0 at its start); the filter times its events on the
// subtitle stream's own clock, or for a file from the film's start. A pair of "setpts" moves the
// pictures onto that clock for the filter and back, so a clip cut from the middle of a film
// shows what is due at that place of the film.

#include "engine/transcoder/FFmpeg.h"

#include "engine/FFmpegException.h"

extern "C" {
#include <libavfilter/avfilter.h>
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

} // namespace

AVFilterContext* TCustomFFmpeg::AddBurntSubtitles(AVFilterGraph* graph,
                                                  const TOutputStream& output,
                                                  AVFilterContext* end) {
    const TInputFile& file = FInputFiles[FInputStreams[output.SourceIndex].FileIndex];
    const AVFormatContext* context = file.Context.get();
    const auto draw = [&](const char* name, int ordinal, int64_t filmClock) -> AVFilterContext* {
        // Picture time + filmClock = the subtitles' time.
        AVFilterContext* back = Shift(graph, end, -filmClock, "subtitles_back");
        AVFilterContext* render = back ? Render(graph, back, name, ordinal) : nullptr;
        return render ? Shift(graph, render, filmClock, "subtitles_time") : nullptr;
    };
    if (file.BurnSubtitle >= 0) {
        const AVStream* stream = context->streams[file.BurnSubtitle];
        const AVCodecDescriptor* codec = avcodec_descriptor_get(stream->codecpar->codec_id);
        if (codec != nullptr && (codec->props & AV_CODEC_PROP_BITMAP_SUB))
            throw FFmpegException(QStringLiteral("Subtitles stored as pictures cannot be burnt in"));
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
