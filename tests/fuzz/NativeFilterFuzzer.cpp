// libFuzzer target: the parameter text of the engine's own filters ("nativeeq", "nativehue"),
// as a graph text hands it over, and the filter then run on a small picture. The first byte
// picks the filter and the picture's format; the rest is the text. A text that cannot be read
// gives no filter; nothing may crash, leak or touch memory outside the picture.

#include "FuzzInput.h"

#include "engine/FFmpegPtr.h"
#include "engine/filters/LiveValues.h"
#include "engine/filters/NativeFilter.h"

#include <cstdlib>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_QUIET);
    // A few live values, so that some handles a text names exist (one far out of range).
    static const TLiveValue brightness(30), contrast(-250), hue(7);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const TNativeFilterKind kind = data[0] & 1 ? TNativeFilterKind::Hue : TNativeFilterKind::Eq;
    const AVPixelFormat format = kNativeFilterFormats[(data[0] >> 1) % kNativeFilterFormats.size()];
    const std::unique_ptr<TNativeFilter> filter =
        TNativeFilter::Create(kind, FuzzText(data + 1, size - 1));
    if (!filter)
        return 0;
    // An odd size, so that chroma planes round up.
    ffmpeg::FramePtr frame = ffmpeg::MakeFrame();
    frame->format = format;
    frame->width = 17;
    frame->height = 9;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        std::abort();
    for (int plane = 0; plane < AV_NUM_DATA_POINTERS && frame->buf[plane]; ++plane)
        memset(frame->buf[plane]->data, 0x80 + plane, frame->buf[plane]->size);
    FUZZ_REQUIRE(filter->Filter(frame.get()));
    return 0;
}
