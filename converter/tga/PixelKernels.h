#pragma once

// The loops that turn a row of stored TGA pixels into output samples. Each takes `width` pixels from
// src and writes them to dst; those that keep the pixel size (copyPixels, bgrToRgb, bgraToRgba) may be
// given src == dst, since uncompressed rows are read straight into the output and converted there.

#include <array>
#include <cstdint>

namespace pellucine::kernels {

// A 16-bit pixel (A RRRRR GGGGG BBBBB) as R G B A, its 5-bit channels widened over the full range.
void rgb16ToRgba(std::uint16_t value, std::uint8_t* out);
// 16-bit pixels to RGB, or to RGBA when samples is 4.
void rgb16ToSamples(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width, unsigned samples);
void copyPixels(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width, unsigned pixelBytes);
void greyAlphaToGrey(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width);
void greyAlphaToRgba(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width);
void bgrToRgb(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width);
void bgraToRgba(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width);
void bgraToRgb(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width);
void reversePixels(std::uint8_t* row, std::uint32_t width, unsigned pixelBytes);

// Each colour multiplied by its pixel's alpha, rounded to the nearest: (c * a + 127) / 255. In place.
void premultiplyRgba(std::uint8_t* rgba, std::uint32_t width);
// Each pixel composed onto `background` (R, G, B) and its alpha dropped, rounded to the nearest; the
// colours of `premultiplied` pixels are already multiplied by their alpha. dst may be src: each pixel is
// read whole before it is written.
void flattenRgba(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width,
                 const std::array<std::uint8_t, 3>& background, bool premultiplied);
void flattenGreyAlpha(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width,
                      std::uint8_t background, bool premultiplied);

// The two paths of each kernel that has a vector one, apart, so that tests can hold them against each
// other. The functions above take the vector path wherever the build and the CPU have it.
namespace scalar {
void bgrToRgb(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width);
void bgraToRgba(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width);
} // namespace scalar

namespace simd {
// Whether this build and this CPU have the vector path; where they don't, its function is the scalar one.
bool hasBgrToRgb();
bool hasBgraToRgba();
void bgrToRgb(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width);
void bgraToRgba(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width);
} // namespace simd

} // namespace pellucine::kernels
