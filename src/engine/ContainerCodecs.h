#pragma once

// What a container can hold as it is: asked of the libraries' muxers, for stream copies.

#include <QString>

// Whether the container that files ending in `extension` ("mp4", no dot) are written in can hold
// a stream of `codec` (a codec name: "h264", "vp8") without re-encoding. False when the libraries
// know no such container or codec, or cannot tell (then only the container's own default codec
// of that kind is taken).
bool ContainerHoldsCodec(const QString& extension, const QString& codec);
