#include "engine/StreamChoice.h"

namespace {

bool Discarded(const AVStream* stream) {
    return stream->discard == AVDISCARD_ALL;
}

bool IsFilm(const AVStream* stream) {
    return stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !IsAttachedPicture(stream) &&
           !HasNoPictures(stream) && !Discarded(stream);
}

bool IsSound(const AVStream* stream) {
    const AVCodecParameters* parameters = stream->codecpar;
    return parameters->codec_type == AVMEDIA_TYPE_AUDIO && !Discarded(stream);
}

bool IsDefault(const AVStream* stream) {
    return (stream->disposition & AV_DISPOSITION_DEFAULT) != 0;
}

// The default stream among `candidates` that `accepts`, else the first it accepts.
template <typename Accepts>
int DefaultOrFirst(const AVFormatContext* context, const unsigned* candidates, unsigned count,
                   Accepts accepts) {
    int first = -1;
    for (unsigned i = 0; i < count; ++i) {
        const unsigned index = candidates != nullptr ? candidates[i] : i;
        const AVStream* stream = context->streams[index];
        if (!accepts(stream))
            continue;
        if (IsDefault(stream))
            return static_cast<int>(index);
        if (first < 0)
            first = static_cast<int>(index);
    }
    return first;
}

const AVProgram* ProgramOf(const AVFormatContext* context, int streamIndex) {
    for (unsigned p = 0; p < context->nb_programs; ++p) {
        const AVProgram* program = context->programs[p];
        if (program->discard == AVDISCARD_ALL)
            continue;
        for (unsigned s = 0; s < program->nb_stream_indexes; ++s) {
            if (static_cast<int>(program->stream_index[s]) == streamIndex)
                return program;
        }
    }
    return nullptr;
}

} // namespace

bool IsAttachedPicture(const AVStream* stream) {
    return (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
}

bool HasNoPictures(const AVStream* stream) {
    const AVCodecParameters* parameters = stream->codecpar;
    if (parameters->codec_type != AVMEDIA_TYPE_VIDEO)
        return false;
    // Without a decoder nothing could be learnt: that is a different failure, told when the
    // stream is to be decoded.
    if (avcodec_find_decoder(parameters->codec_id) == nullptr)
        return false;
    return parameters->format == AV_PIX_FMT_NONE || parameters->width <= 0 ||
           parameters->height <= 0;
}

TStreamChoice ChooseStreams(const AVFormatContext* context) {
    TStreamChoice choice;
    // The library weighs frames seen while probing and bit rate; where it settles on a stream
    // that is no film, the default film or the first one is taken.
    const int best = av_find_best_stream(const_cast<AVFormatContext*>(context), AVMEDIA_TYPE_VIDEO,
                                         -1, -1, nullptr, 0);
    if (best >= 0 && IsFilm(context->streams[best]))
        choice.Video = best;
    else
        choice.Video = DefaultOrFirst(context, nullptr, context->nb_streams, IsFilm);

    if (const AVProgram* program = choice.Video >= 0 ? ProgramOf(context, choice.Video) : nullptr)
        choice.Audio =
            DefaultOrFirst(context, program->stream_index, program->nb_stream_indexes, IsSound);
    if (choice.Audio < 0)
        choice.Audio = DefaultOrFirst(context, nullptr, context->nb_streams, IsSound);
    return choice;
}
