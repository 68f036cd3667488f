/*
 * Keeps decoded picture subtitles as full-size transparent RGB32 canvases, each with the µs span
 * it is shown for, and answers which canvas is due at a given time. Add paints a subtitle's
 * paletted rectangles onto a fresh canvas and files it in order of start; an entry left without an
 * end is closed when a later one starts no earlier than it. At discards entries that have ended,
 * so the times it is asked for must not go backwards, and it returns the blank canvas when nothing
 * covers the time.
 */
#include "engine/transcoder/SubtitlePictures.h"

#include <algorithm>
#include <cstring>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace {

// Draws one paletted rectangle (indices in data[0], 32-bit ARGB colours in data[1]) onto the
// canvas, clipped to it.
void DrawRect(AVFrame* canvas, const AVSubtitleRect& rect) {
    if (rect.type != SUBTITLE_BITMAP || rect.data[0] == nullptr || rect.data[1] == nullptr)
        return;
    const auto* palette = reinterpret_cast<const uint32_t*>(rect.data[1]);
    // Indices at or above the clamped colour count are drawn as 0, a fully transparent pixel.
    const int colours = std::clamp(rect.nb_colors, 0, 256);
    // Clipping example: a rectangle at x=-10 with w=50 on a 40-wide canvas fills columns 0 to 39,
    // reading its indices from offset 10.
    const int left = std::max(rect.x, 0), top = std::max(rect.y, 0);
    const int right = std::min(rect.x + rect.w, canvas->width);
    const int bottom = std::min(rect.y + rect.h, canvas->height);
    for (int y = top; y < bottom; ++y) {
        const uint8_t* indices = rect.data[0] + int64_t(y - rect.y) * rect.linesize[0];
        auto* row = reinterpret_cast<uint32_t*>(canvas->data[0] + int64_t(y) * canvas->linesize[0]);
        for (int x = left; x < right; ++x) {
            const int index = indices[x - rect.x];
            row[x] = index < colours ? palette[index] : 0;
        }
    }
}

} // namespace

// A size below 1 becomes 1, so a missing size still gives a 1×1 canvas; FClear is the blank canvas
// handed out when nothing is shown.
TSubtitlePictures::TSubtitlePictures(int width, int height)
    : FWidth(std::max(width, 1)), FHeight(std::max(height, 1)), FClear(Canvas()) {}

ffmpeg::FramePtr TSubtitlePictures::Canvas() const {
    ffmpeg::FramePtr frame = ffmpeg::MakeFrame();
    if (!frame)
        throw std::bad_alloc();
    frame->format = AV_PIX_FMT_RGB32;
    frame->width = FWidth;
    frame->height = FHeight;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        throw std::bad_alloc();
    // Only the visible width of each row is zeroed; zero alpha leaves the canvas transparent.
    for (int y = 0; y < FHeight; ++y)
        std::memset(frame->data[0] + int64_t(y) * frame->linesize[0], 0, size_t(FWidth) * 4);
    return frame;
}

void TSubtitlePictures::Add(const AVSubtitle& subtitle) {
    constexpr int64_t kMillisecond = 1000;
    // start_display_time counts milliseconds after pts: pts 10,000,000 with a start of 500 gives
    // From 10,500,000.
    const int64_t pts = subtitle.pts != AV_NOPTS_VALUE ? subtitle.pts : 0;
    TShown shown;
    shown.From = pts + subtitle.start_display_time * kMillisecond;
    // Decoders that cannot tell the end give 0 or the largest value: until the next one.
    if (subtitle.end_display_time > subtitle.start_display_time &&
        subtitle.end_display_time != UINT32_MAX)
        shown.Until = pts + subtitle.end_display_time * kMillisecond;
    for (TShown& earlier : FShown) {
        if (earlier.Until == INT64_MAX && earlier.From <= shown.From)
            earlier.Until = shown.From;
    }
    // A subtitle with no rectangles keeps no Picture, so from its start it clears the screen.
    if (subtitle.num_rects > 0) {
        shown.Picture = Canvas();
        for (unsigned r = 0; r < subtitle.num_rects; ++r)
            DrawRect(shown.Picture.get(), *subtitle.rects[r]);
    }
    // upper_bound puts the new entry after those with the same start, so At prefers the one added
    // last.
    const auto place =
        std::upper_bound(FShown.begin(), FShown.end(), shown.From,
                         [](int64_t from, const TShown& other) { return from < other.From; });
    FShown.insert(place, std::move(shown));
}

const AVFrame* TSubtitlePictures::At(int64_t time) {
    // Only the front is trimmed; an ended entry behind one still running stays, but the Until test
    // skips it.
    while (!FShown.empty() && FShown.front().Until <= time)
        FShown.pop_front();
    const AVFrame* due = FClear.get();
    for (const TShown& shown : FShown) {
        if (shown.From > time)
            break;
        // The latest-starting entry that still covers the time wins: with entries 0–5,000,000 and
        // an open one from 2,000,000, time 3,000,000 gets the second.
        if (time < shown.Until)
            due = shown.Picture ? shown.Picture.get() : FClear.get();
    }
    return due;
}
