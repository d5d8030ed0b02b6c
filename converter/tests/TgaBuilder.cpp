/*
 * Turns a TgaBuilder's fields into the bytes of a TGA file. build writes the 18-byte header, the
 * image ID and the colour map entries. It then writes the pixel values in the order fileOrder
 * gives for the chosen origin, raw or as packets from putRunLength, and last the optional
 * extension area and footer. Every multi-byte field goes out little-endian through putLe. The
 * functions after build make ready-made images, and the noise and sample lists the tests compare
 * against.
 */
#include "TgaBuilder.h"

#include <algorithm>

namespace pellucine::test {

namespace {

// Lowest byte first: 0x0102 with bytes 2 gives 02 01, and any higher bytes of `value` are dropped;
// callers here pass 1 to 4.
void putLe(std::vector<std::uint8_t>& out, std::uint32_t value, unsigned bytes) {
    for (unsigned i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void putZeros(std::vector<std::uint8_t>& out, std::size_t count) {
    out.insert(out.end(), count, 0);
}

// A fixed-width field: text longer than `field` is cut, shorter text is padded with zeros, and a
// text of exactly `field` bytes gets no closing zero.
void putText(std::vector<std::uint8_t>& out, const std::string& text, std::size_t field) {
    for (std::size_t i = 0; i < field; ++i)
        out.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
}

// Example: a 2x2 image given top to bottom as a b / c d comes out c d a b for BottomLeft and d c b
// a for BottomRight; pixels.at throws if fewer than width x height pixels are given.
std::vector<std::uint32_t> fileOrder(const TgaBuilder& b) {
    const bool bottomUp = b.origin == Origin::BottomLeft || b.origin == Origin::BottomRight;
    const bool rightToLeft = b.origin == Origin::BottomRight || b.origin == Origin::TopRight;
    std::vector<std::uint32_t> order;
    order.reserve(b.pixels.size());
    for (std::size_t row = 0; row < b.height; ++row) {
        const std::size_t y = bottomUp ? b.height - 1 - row : row;
        for (std::size_t column = 0; column < b.width; ++column) {
            const std::size_t x = rightToLeft ? b.width - 1 - column : column;
            order.push_back(b.pixels.at(y * b.width + x));
        }
    }
    return order;
}

// Greedy packets over the whole pixel stream, ignoring scanline boundaries as TGA 1.0 writers do.
void putRunLength(std::vector<std::uint8_t>& out, const std::vector<std::uint32_t>& values, unsigned bytes,
                  unsigned maxRaw, unsigned overrun) {
    // Where the final packet's header byte sits, so the overrun can be added to its count after
    // the loop.
    std::size_t lastHeader = 0;
    bool lastRun = false;
    std::size_t i = 0;
    auto runLength = [&](std::size_t at) {
        std::size_t n = 1;
        // Capped at 128, the most a header's 7-bit count (stored as n - 1) can say.
        while (at + n < values.size() && values[at + n] == values[at] && n < 128)
            ++n;
        return n;
    };
    while (i < values.size()) {
        const std::size_t run = runLength(i);
        lastHeader = out.size();
        // Two or more equal values make a run packet: five equal pixels give header 0x84 and one
        // value.
        if (run >= 2) {
            out.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
            putLe(out, values[i], bytes);
            lastRun = true;
            i += run;
            continue;
        }
        std::size_t n = 0;
        // A literal packet grows until it holds maxRaw values or a run of two starts at the next
        // value; its first value is always taken, since the run there is 1. Example with maxRaw 5:
        // a b c c gives header 1 with a b, then 0x81 with c.
        while (i + n < values.size() && n < maxRaw && (n == 0 || runLength(i + n) < 2))
            ++n;
        out.push_back(static_cast<std::uint8_t>(n - 1));
        for (std::size_t k = 0; k < n; ++k)
            putLe(out, values[i + k], bytes);
        lastRun = false;
        i += n;
    }
    // The last header's count grows by `overrun`, so the packet claims pixels past the image; a
    // run packet's one value already covers them, and a literal packet gets the last value
    // repeated so its bytes match the larger count (3 values and overrun 2 give header 4 and 5
    // values).
    if (overrun > 0 && !values.empty()) {
        out[lastHeader] = static_cast<std::uint8_t>(out[lastHeader] + overrun);
        if (!lastRun)
            for (unsigned k = 0; k < overrun; ++k)
                putLe(out, values.back(), bytes);
    }
}

// The fields add up to 495 bytes (2 + 41 + 4 x 81 + 12 + 41 + 6 + 41 + 3 + 4 + 4 + 4 + 12 + 1),
// the size written first; the resize keeps the area at exactly that length.
void putExtension(std::vector<std::uint8_t>& out, const TgaExtension& e) {
    const std::size_t start = out.size();
    putLe(out, 495, 2);
    putText(out, e.author, 41);
    for (const std::string& line : e.comments)
        putText(out, line, 81);
    for (std::uint16_t value : e.dateTime)
        putLe(out, value, 2);
    putText(out, e.jobName, 41);
    putZeros(out, 6); // job time
    putText(out, e.software, 41);
    putLe(out, e.softwareVersion, 2);
    out.push_back(static_cast<std::uint8_t>(e.versionLetter));
    putLe(out, 0, 4); // key colour
    putLe(out, e.aspectNumerator, 2);
    putLe(out, e.aspectDenominator, 2);
    putZeros(out, 4);  // gamma
    putZeros(out, 12); // colour correction, postage stamp and scan line offsets
    out.push_back(e.attributesType);
    out.resize(start + 495);
}

} // namespace

std::vector<std::uint8_t> TgaBuilder::build() const {
    std::vector<std::uint8_t> out;
    // Bits round up to whole bytes: 15 or 16 bits give 2 bytes, 24 give 3.
    const unsigned pixelBytes = (pixelBits + 7u) / 8u;
    const unsigned entryBytes = (mapEntryBits + 7u) / 8u;
    // An explicit colourMapType wins; otherwise the type is 1 only when map entries are given.
    const std::uint8_t mapType = colourMapType.value_or(mapEntries.empty() ? 0 : 1);
    // The low four bits carry the alpha bit count; 0x20 marks a top origin and 0x10 a right
    // origin.
    std::uint8_t descriptor = alphaBits & 0x0F;
    if (origin == Origin::TopLeft || origin == Origin::TopRight)
        descriptor |= 0x20;
    if (origin == Origin::BottomRight || origin == Origin::TopRight)
        descriptor |= 0x10;

    out.push_back(static_cast<std::uint8_t>(imageId.size()));
    out.push_back(mapType);
    out.push_back(imageType);
    putLe(out, mapFirst, 2);
    putLe(out, static_cast<std::uint32_t>(mapEntries.size()), 2);
    out.push_back(mapEntryBits);
    putLe(out, 0, 4); // x and y origin
    putLe(out, width, 2);
    putLe(out, height, 2);
    out.push_back(pixelBits);
    out.push_back(descriptor);
    out.insert(out.end(), imageId.begin(), imageId.end());
    for (std::uint32_t entry : mapEntries)
        putLe(out, entry, entryBytes);

    const std::vector<std::uint32_t> values = fileOrder(*this);
    // Types 9, 10 and 11 are the run-length forms of 1, 2 and 3.
    if (imageType >= 9)
        putRunLength(out, values, pixelBytes, maxRawPacket, overrun);
    else
        for (std::uint32_t value : values)
            putLe(out, value, pixelBytes);

    // A footer is written when either flag is set; with no extension its offset stays 0.
    if (footer || extension) {
        std::uint32_t extensionOffset = 0;
        if (extension) {
            // The offset counts from the start of the file, where the extension area is about to
            // begin.
            extensionOffset = static_cast<std::uint32_t>(out.size());
            putExtension(out, *extension);
        }
        putLe(out, extensionOffset, 4);
        putLe(out, 0, 4); // developer area
        // With the zero byte after it, the signature ends the 26-byte footer.
        const std::string signature = "TRUEVISION-XFILE.";
        out.insert(out.end(), signature.begin(), signature.end());
        out.push_back(0);
    }
    return out;
}

TgaBuilder smallTrueColourImage() {
    TgaBuilder b;
    b.width = 5;
    b.height = 3;
    // Pixel i holds red i, green i x 16, blue 255 - i; i = 2 gives 2, 32, 253.
    for (std::uint8_t i = 0; i < 15; ++i)
        b.pixels.push_back(bgr24(i, static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(255 - i)));
    return b;
}

// Each value is the next xorshift32 state (shifts 13, 17, 5) of the one before; a seed of 0 would
// give only zeros.
std::vector<std::uint32_t> xorshiftNoise(std::size_t count, std::uint32_t seed) {
    std::vector<std::uint32_t> values(count);
    for (std::uint32_t& value : values) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        value = seed;
    }
    return values;
}

TgaBuilder noisyTrueColourImage(std::uint16_t width, std::uint16_t height, std::uint32_t seed) {
    TgaBuilder b;
    b.width = width;
    b.height = height;
    b.pixels = xorshiftNoise(std::size_t{width} * height, seed);
    for (std::uint32_t& pixel : b.pixels)
        pixel &= 0xFFFFFF;
    return b;
}

// bgr24 packs red in bits 16 to 23, so the shifts give R, G, B: 0x0A141E becomes 10, 20, 30.
std::vector<std::uint8_t> rgbSamples(const TgaBuilder& image) {
    std::vector<std::uint8_t> samples;
    for (const std::uint32_t pixel : image.pixels)
        samples.insert(samples.end(),
                       {static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
                        static_cast<std::uint8_t>(pixel)});
    return samples;
}

} // namespace pellucine::test
