/*
 * Converts a caller's picture with swscale into either a pooled picture that the scaler owns or a
 * caller's FFmpeg-allocated frame. Scale first runs PrepareContext, which reuses or rebuilds the
 * cached swscale context. It then runs PreparePicture, which keeps the current picture while
 * nobody else shares it and otherwise takes a fresh buffer from a pool. PrepareLayout sizes that
 * pool by asking av_frame_get_buffer to allocate a model frame. Layout and pool are rebuilt only
 * when format or size change, so the plane offsets and line sizes copied from the model fit every
 * pooled buffer.
 */
#include "engine/PictureScaler.h"

// Rejects empty or unconvertible input before the context is touched; on success FContext matches
// this source's size and format, the destination's, and the flags.
bool TPictureScaler::PrepareContext(const TPictureSource& source, AVPixelFormat format, int width,
                                    int height, int flags) {
    // swscale aborts on formats it cannot read or write, so they never reach it.
    if (source.Data == nullptr || source.Width <= 0 || source.Height <= 0 || width <= 0 ||
        height <= 0 || !sws_isSupportedInput(source.Format) || !sws_isSupportedOutput(format))
        return false;
    // sws_getCachedContext takes the released context back: it returns it unchanged when every
    // parameter matches, and otherwise frees it and builds a new one, so a failure leaves FContext
    // null and the next call starts from scratch.
    FContext.reset(sws_getCachedContext(FContext.release(), source.Width, source.Height,
                                        source.Format, width, height, format, flags, nullptr,
                                        nullptr, nullptr));
    return FContext != nullptr;
}

bool TPictureScaler::PrepareLayout(AVPixelFormat format, int width, int height) {
    // Unchanged format and size keep the pool, so buffers given back to it still fit the next
    // picture.
    if (FPool && FLayout.Format == format && FLayout.Width == width && FLayout.Height == height)
        return true;
    // Clearing first means any failure below leaves no pool and a blank layout, so the next call
    // retries instead of matching stale values.
    FPool.reset();
    FLayout = TLayout{};
    // Alignment 0: the CPU's widest vectors, and the library's padding after the lines.
    ffmpeg::FramePtr model = ffmpeg::MakeFrame();
    if (!model)
        return false;
    model->format = format;
    model->width = width;
    model->height = height;
    if (av_frame_get_buffer(model.get(), 0) < 0 || model->buf[0] == nullptr ||
        model->buf[1] != nullptr) // every plane in one buffer, as FFmpeg 5 allocates them
        return false;
    // Planes end at the first null data pointer; the entries after it keep LineSize 0, which
    // PreparePicture uses as its own end mark.
    for (int plane = 0; plane < AV_NUM_DATA_POINTERS && model->data[plane] != nullptr; ++plane) {
        FLayout.LineSize[plane] = model->linesize[plane];
        FLayout.PlaneOffset[plane] = model->data[plane] - model->buf[0]->data;
    }
    FLayout.Size = model->buf[0]->size;
    // Every new buffer is zeroed by av_buffer_allocz and has the model's padded size.
    FPool.reset(av_buffer_pool_init(FLayout.Size, av_buffer_allocz));
    if (!FPool)
        return false;
    // The key fields are written only once the pool exists, so a half-built layout never takes the
    // fast path.
    FLayout.Format = format;
    FLayout.Width = width;
    FLayout.Height = height;
    return true;
}

bool TPictureScaler::PreparePicture(AVPixelFormat format, int width, int height) {
    // av_frame_is_writable is true only while no Image or other frame reference shares the buffer,
    // so a picture handed on is never overwritten.
    if (FPicture && FPicture->format == format && FPicture->width == width &&
        FPicture->height == height && av_frame_is_writable(FPicture.get())) {
        // What a caller copied onto the last picture (av_frame_copy_props adds, never
        // replaces) does not belong to the next one.
        while (FPicture->nb_side_data > 0)
            av_frame_remove_side_data(FPicture.get(), FPicture->side_data[0]->type);
        av_dict_free(&FPicture->metadata);
        return true;
    }
    if (!PrepareLayout(format, width, height))
        return false;
    // Whoever still holds the old buffer keeps it; ours is another one.
    ffmpeg::FramePtr picture = ffmpeg::MakeFrame();
    if (!picture)
        return false;
    // The planes of this pooled buffer are placed by the offsets measured on the model frame.
    picture->buf[0] = av_buffer_pool_get(FPool.get());
    if (picture->buf[0] == nullptr)
        return false;
    picture->format = format;
    picture->width = width;
    picture->height = height;
    for (int plane = 0; plane < AV_NUM_DATA_POINTERS && FLayout.LineSize[plane] != 0; ++plane) {
        picture->data[plane] = picture->buf[0]->data + FLayout.PlaneOffset[plane];
        picture->linesize[plane] = FLayout.LineSize[plane];
    }
    picture->extended_data = picture->data;
    // Assigning frees the previous frame and drops its reference; its buffer goes back to the pool
    // unless someone else still holds it.
    FPicture = std::move(picture);
    return true;
}

AVFrame* TPictureScaler::Scale(const TPictureSource& source, AVPixelFormat format, int width,
                               int height, int flags) {
    // On failure nothing is scaled and null is returned.
    if (!PrepareContext(source, format, width, height, flags) ||
        !PreparePicture(format, width, height))
        return nullptr;
    // The whole source is scaled as one slice, from row 0 through all its rows.
    sws_scale(FContext.get(), source.Data, source.LineSize, 0, source.Height, FPicture->data,
              FPicture->linesize);
    return FPicture.get();
}

bool TPictureScaler::ScaleInto(const TPictureSource& source, AVFrame* destination, int flags) {
    // Only the presence of buf[0] is checked; the frame's data and linesize are used as they
    // stand.
    if (destination == nullptr || destination->buf[0] == nullptr ||
        !PrepareContext(source, static_cast<AVPixelFormat>(destination->format), destination->width,
                        destination->height, flags))
        return false;
    sws_scale(FContext.get(), source.Data, source.LineSize, 0, source.Height, destination->data,
              destination->linesize);
    return true;
}

QImage TPictureScaler::Image(QImage::Format format) const {
    if (!FPicture || FPicture->buf[0] == nullptr)
        return QImage();
    // Each QImage holds one extra reference on buf[0]; Qt's cleanup drops it when the last copy of
    // the image goes, so the pixels are never copied.
    AVBufferRef* buffer = av_buffer_ref(FPicture->buf[0]);
    if (buffer == nullptr)
        return QImage();
    QImage image(
        FPicture->data[0], FPicture->width, FPicture->height, FPicture->linesize[0], format,
        [](void* reference) {
            auto* held = static_cast<AVBufferRef*>(reference);
            av_buffer_unref(&held);
        },
        buffer);
    // An image Qt refused never calls its cleanup.
    if (image.isNull())
        av_buffer_unref(&buffer);
    return image;
}
