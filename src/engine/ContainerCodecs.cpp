/*
 * Decides whether a container, picked by file extension, can take a stream of a named codec
 * without re-encoding. The muxer is guessed from a made-up file name and the codec from its
 * descriptor name. The muxer's own answer wins; when it has none, its default codecs decide.
 */
#include "engine/ContainerCodecs.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

bool ContainerHoldsCodec(const QString& extension, const QString& codec) {
    const QByteArray name = QStringLiteral("file.%1").arg(extension).toUtf8();
    const AVOutputFormat* format = av_guess_format(nullptr, name.constData(), nullptr);
    const AVCodecDescriptor* descriptor =
        avcodec_descriptor_get_by_name(codec.toUtf8().constData());
    if (format == nullptr || descriptor == nullptr)
        return false;
    const int answer = avformat_query_codec(format, descriptor->id, FF_COMPLIANCE_NORMAL);
    // avformat_query_codec gives 1 for yes, 0 for no, and a negative code when the muxer cannot
    // tell.
    if (answer >= 0)
        return answer == 1;
    // The muxer keeps no list: its default codecs are the ones it surely takes.
    return descriptor->id == format->video_codec || descriptor->id == format->audio_codec;
}
