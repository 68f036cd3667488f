// Writes a Matroska file holding one DVD subtitle track (subtitles stored as pictures, as DVDs
// carry them), which the ffmpeg program cannot make from text: a white bar across the lower
// part of a 320x240 picture, shown from 8 s to 10 s. Usage: make_picture_subtitle OUTPUT.mkv

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The bar spans x 40 to 279 and y 190 to 219, so it lies inside the 320x240 picture near its
// bottom.
constexpr int kWidth = 320, kHeight = 240;
constexpr int kBarX = 40, kBarY = 190, kBarWidth = 240, kBarHeight = 30;
// Both times are in the millisecond time base used below for the encoder, the stream and the
// packet.
constexpr int64_t kShownFrom = 8000, kShownUntil = 10000; // ms

// Each failure prints its reason to stderr and makes main exit with status 1.
int Fail(const char* what) {
    std::fprintf(stderr, "make_picture_subtitle: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2)
        return Fail("usage: make_picture_subtitle OUTPUT.mkv");
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVD_SUBTITLE);
    AVCodecContext* encoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (encoder == nullptr)
        return Fail("no DVD subtitle encoder");
    encoder->width = kWidth;
    encoder->height = kHeight;
    encoder->time_base = {1, 1000};
    if (avcodec_open2(encoder, codec, nullptr) < 0)
        return Fail("cannot open the encoder");

    AVFormatContext* muxer = nullptr;
    if (avformat_alloc_output_context2(&muxer, nullptr, "matroska", argv[1]) < 0)
        return Fail("cannot make the file");
    AVStream* stream = avformat_new_stream(muxer, nullptr);
    // This copies the opened encoder's settings to the stream, so it must come after
    // avcodec_open2.
    avcodec_parameters_from_context(stream->codecpar, encoder);
    stream->time_base = {1, 1000};
    av_dict_set(&stream->metadata, "language", "ger", 0);
    if (avio_open(&muxer->pb, argv[1], AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(muxer, nullptr) < 0)
        return Fail("cannot write the header");

    // Colour 0 clear, colour 1 opaque white.
    std::vector<uint8_t> bitmap(kBarWidth * kBarHeight, 1);
    // All bitmap pixels are index 1, so entries 2 and 3 are never drawn; nb_colors 4 is the most
    // colours a DVD subtitle can hold.
    uint32_t palette[4] = {0x00000000u, 0xFFFFFFFFu, 0xFF000000u, 0xFF808080u};
    AVSubtitleRect rect{};
    rect.type = SUBTITLE_BITMAP;
    rect.x = kBarX;
    rect.y = kBarY;
    rect.w = kBarWidth;
    rect.h = kBarHeight;
    rect.nb_colors = 4;
    rect.data[0] = bitmap.data();
    rect.linesize[0] = kBarWidth;
    rect.data[1] = reinterpret_cast<uint8_t*>(palette);
    AVSubtitleRect* rects[] = {&rect};
    AVSubtitle subtitle{};
    subtitle.format = 0;
    // The display times are relative to pts: shown at once, then hidden 10000 - 8000 = 2000 ms
    // later.
    subtitle.start_display_time = 0;
    subtitle.end_display_time = kShownUntil - kShownFrom;
    subtitle.num_rects = 1;
    subtitle.rects = rects;
    // AVSubtitle pts is in microseconds, so 8000 ms becomes 8000000.
    subtitle.pts = kShownFrom * 1000; // µs

    // This is a 1 MiB buffer for the encoded subtitle; a non-positive size means encoding failed.
    std::vector<uint8_t> buffer(1 << 20);
    const int size = avcodec_encode_subtitle(encoder, buffer.data(), int(buffer.size()), &subtitle);
    if (size <= 0)
        return Fail("cannot encode the subtitle");
    AVPacket* packet = av_packet_alloc();
    av_new_packet(packet, size);
    std::memcpy(packet->data, buffer.data(), size);
    packet->stream_index = 0;
    // The stream's time base is read after the header is written, because the muxer may change it
    // there; at 1/1000 the packet gets pts 8000 and duration 2000.
    packet->pts = packet->dts = av_rescale_q(kShownFrom, {1, 1000}, stream->time_base);
    packet->duration = av_rescale_q(kShownUntil - kShownFrom, {1, 1000}, stream->time_base);
    if (av_interleaved_write_frame(muxer, packet) < 0 || av_write_trailer(muxer) < 0)
        return Fail("cannot write the subtitle");
    av_packet_free(&packet);
    avio_closep(&muxer->pb);
    avformat_free_context(muxer);
    avcodec_free_context(&encoder);
    return 0;
}
