#pragma once

#include "contract/Compression.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace pellucine {

// The most bytes a strip of whole rows can take once compressed: what classic TIFF's 4 GiB must hold.
std::uint64_t encodedBound(Compression compression, std::uint64_t bytes, std::size_t rowBytes);

// One method's encoder for strips of whole rows, stored as TIFF stores that method's strips. Each thread
// needs its own: it keeps the method's working memory.
class StripCodec {
public:
    virtual ~StripCodec() = default;
    // Encodes `samples` into `out`, which holds at least encodedBound() bytes; returns the bytes written.
    // Throws ConvertError when the codec fails.
    virtual std::size_t encode(std::span<const std::uint8_t> samples, std::uint8_t* out) = 0;
};

// `level` lies in levelRange(compression) for the methods with levels and is ignored by the others.
std::unique_ptr<StripCodec> makeStripCodec(Compression compression, int level, std::size_t rowBytes);

// TIFF's horizontal predictor for 8-bit samples: each sample minus the same sample of the pixel to its left,
// modulo 256; the first pixel of a row stays as it is. Writes `samples` so differenced into `out`.
void differenceRows(std::span<const std::uint8_t> samples, std::size_t rowBytes, unsigned samplesPerPixel,
                    std::uint8_t* out);

} // namespace pellucine
