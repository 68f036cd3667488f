#pragma once

// Which encoders each container takes, which containers hold sound only, and when a stream may
// be copied as it is. The formats window and the command line refuse what does not fit with
// the same sentence.

#include <QString>

struct TFileOption;

// "m4a", "mp3", "opus", "flac" (no dot, any case): files of sound alone.
bool IsSoundOnlyContainer(const QString& extension);

// Why the item's output settings cannot convert, in a sentence for the user; empty when they
// can. Checked: the container against the encoders of the entries (a container or an encoder
// these rules do not know is left to the libraries), something left to convert, Opus's sample
// rate, and copies:
// a copied stream is not changed (no crop, size, watermark, frame rate or volume), not joined,
// and must be of a codec the container holds; then the item's sound and subtitle tracks
// (TrackRefusal).
QString OutputRefusal(const TFileOption& item);
