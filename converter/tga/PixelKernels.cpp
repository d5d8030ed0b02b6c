#include "tga/PixelKernels.h"

#include "tga/TgaFormat.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <tmmintrin.h>
#endif

namespace pellucine::kernels {

namespace {

// 5-bit channels widen over the full range, rounded: 0 -> 0, 31 -> 255.
constexpr std::array<std::uint8_t, 32> kWiden5 = [] {
    std::array<std::uint8_t, 32> table{};
    for (unsigned v = 0; v < 32; ++v)
        table[v] = static_cast<std::uint8_t>((v * 255 + 15) / 31);
    return table;
}();

#if defined(__SSE2__)
// B G R A -> R G B A four pixels at a time; the rest is left to the scalar loop. Returns the pixels done.
std::uint32_t bgraToRgbaSse2(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width) {
    std::size_t i = 0;
    const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
    const __m128i lowByte = _mm_set1_epi32(0xFF);
    for (; i + 4 <= width; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i * 4));
        const __m128i red = _mm_and_si128(_mm_srli_epi32(v, 16), lowByte);
        const __m128i blue = _mm_slli_epi32(_mm_and_si128(v, lowByte), 16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 4),
                         _mm_or_si128(_mm_and_si128(v, keep), _mm_or_si128(red, blue)));
    }
    return static_cast<std::uint32_t>(i);
}
#endif

#if defined(__x86_64__)
// Five pixels at a time with SSSE3's byte shuffle, which x86-64 CPUs have had since about 2008 but its
// baseline lacks: chosen when the CPU has it. Each step reads and writes 16 bytes, five pixels and the
// first byte of the next, which it writes back unchanged; so it works in place too, as long as 16 bytes
// remain. Each block is loaded before the one before it is stored, which would otherwise overlap the load
// by that byte and stall it.
__attribute__((target("ssse3"))) void bgrToRgbSsse3(const std::uint8_t* src, std::uint8_t* dst,
                                                    std::uint32_t width) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    std::uint32_t x = 0;
    if (width >= 6) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        for (; width - x >= 11; x += 5) {
            const __m128i next =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + std::size_t{x + 5} * 3));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + std::size_t{x} * 3),
                             _mm_shuffle_epi8(block, order));
            block = next;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + std::size_t{x} * 3),
                         _mm_shuffle_epi8(block, order));
        x += 5;
    }
    scalar::bgrToRgb(src + std::size_t{x} * 3, dst + std::size_t{x} * 3, width - x);
}
#endif

} // namespace

namespace scalar {

void bgrToRgb(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; ++x, src += 3, dst += 3) {
        const std::uint8_t blue = src[0];
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = blue;
    }
}

// In each little-endian 32-bit word, swap the bytes holding B and R.
void bgraToRgba(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        std::uint32_t v;
        std::memcpy(&v, src + i * 4, 4);
        v = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
        std::memcpy(dst + i * 4, &v, 4);
    }
}

} // namespace scalar

namespace simd {

bool hasBgrToRgb() {
#if defined(__x86_64__)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
    return ssse3;
#else
    return false;
#endif
}

bool hasBgraToRgba() {
#if defined(__SSE2__)
    return true;
#else
    return false;
#endif
}

void bgrToRgb(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width) {
#if defined(__x86_64__)
    if (hasBgrToRgb()) {
        bgrToRgbSsse3(src, dst, width);
        return;
    }
#endif
    scalar::bgrToRgb(src, dst, width);
}

void bgraToRgba(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width) {
    std::uint32_t done = 0;
#if defined(__SSE2__)
    done = bgraToRgbaSse2(src, dst, width);
#endif
    scalar::bgraToRgba(src + std::size_t{done} * 4, dst + std::size_t{done} * 4, width - done);
}

} // namespace simd

void rgb16ToRgba(std::uint16_t v, std::uint8_t* out) {
    out[0] = kWiden5[(v >> 10) & 31];
    out[1] = kWiden5[(v >> 5) & 31];
    out[2] = kWiden5[v & 31];
    out[3] = (v & 0x8000) ? 255 : 0;
}

void rgb16ToSamples(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width, unsigned samples) {
    std::uint8_t rgba[4];
    for (std::uint32_t x = 0; x < width; ++x, dst += samples) {
        rgb16ToRgba(tga::le16(src + x * 2), rgba);
        std::memcpy(dst, rgba, samples);
    }
}

void copyPixels(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width, unsigned pixelBytes) {
    if (src != dst)
        std::memcpy(dst, src, std::size_t{width} * pixelBytes);
}

void greyAlphaToGrey(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; ++x)
        dst[x] = src[x * 2];
}

void greyAlphaToRgba(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; ++x, src += 2, dst += 4) {
        dst[0] = dst[1] = dst[2] = src[0];
        dst[3] = src[1];
    }
}

// The conversion of every 24-bit image.
void bgrToRgb(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width) {
    simd::bgrToRgb(src, dst, width);
}

// The conversion of the most common large input, so four pixels at a time where SSE2 is there (every
// x86-64).
void bgraToRgba(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width) {
    simd::bgraToRgba(src, dst, width);
}

void bgraToRgb(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; ++x, src += 4, dst += 3) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
    }
}

void reversePixels(std::uint8_t* row, std::uint32_t width, unsigned pixelBytes) {
    for (std::uint32_t i = 0, j = width - 1; i < j; ++i, --j)
        std::swap_ranges(row + std::size_t{i} * pixelBytes, row + std::size_t{i + 1} * pixelBytes,
                         row + std::size_t{j} * pixelBytes);
}

namespace {

// A colour over a background by its alpha: c * a + b * (255 - a), or c * 255 + b * (255 - a) for a colour
// already multiplied by its alpha, each over 255 and rounded. A premultiplied colour above its alpha (which
// no valid file has) stays within a byte.
std::uint8_t composed(unsigned colour, unsigned alpha, unsigned background, bool premultiplied) {
    const unsigned weighted = colour * (premultiplied ? 255 : alpha) + background * (255 - alpha);
    return static_cast<std::uint8_t>(std::min((weighted + 127) / 255, 255u));
}

} // namespace

void premultiplyRgba(std::uint8_t* rgba, std::uint32_t width) {
    for (std::uint32_t x = 0; x < width; ++x, rgba += 4) {
        const unsigned alpha = rgba[3];
        for (int c = 0; c < 3; ++c)
            rgba[c] = static_cast<std::uint8_t>((rgba[c] * alpha + 127) / 255);
    }
}

void flattenRgba(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width,
                 const std::array<std::uint8_t, 3>& background, bool premultiplied) {
    for (std::uint32_t x = 0; x < width; ++x, src += 4, dst += 3) {
        const std::array<std::uint8_t, 4> pixel{src[0], src[1], src[2], src[3]};
        for (int c = 0; c < 3; ++c)
            dst[c] = composed(pixel[c], pixel[3], background[c], premultiplied);
    }
}

void flattenGreyAlpha(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width,
                      std::uint8_t background, bool premultiplied) {
    for (std::uint32_t x = 0; x < width; ++x, src += 2)
        dst[x] = composed(src[0], src[1], background, premultiplied);
}

} // namespace pellucine::kernels
