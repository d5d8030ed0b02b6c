// Our strip encoders against libtiff: what they write must decode, through libtiff, to what went in; for
// LZW, short inputs must come out exactly as libtiff's own encoder writes them.

#include "TestSupport.h"
#include "tiff/StripCodec.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <stdexcept>

namespace pellucine::test {
namespace {

std::vector<std::uint8_t> encodeStrip(Compression compression, const std::vector<std::uint8_t>& samples,
                                      std::size_t rowBytes) {
    std::vector<std::uint8_t> out(encodedBound(compression, samples.size(), rowBytes));
    const int level = levelRange(compression) ? levelRange(compression)->standard : 0;
    const std::size_t written = makeStripCodec(compression, level, rowBytes)->encode(samples, out.data());
    if (written > out.size())
        throw std::logic_error("the encoder wrote past its bound");
    out.resize(written);
    return out;
}

struct StripLayout {
    std::uint32_t width;
    std::uint32_t rows;
    std::uint16_t samplesPerPixel = 1;
    bool predictor = false;
};

void setLayout(TIFF* tif, const StripLayout& layout, std::uint16_t compression) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, layout.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, layout.rows);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, layout.samplesPerPixel);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC,
                 layout.samplesPerPixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    if (layout.samplesPerPixel % 2 == 0) {
        const std::uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &alpha);
    }
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, layout.rows);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    if (layout.predictor)
        TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
}

// The samples libtiff decodes from a one-strip image whose strip holds `encoded`.
std::vector<std::uint8_t> libtiffDecodes(const std::vector<std::uint8_t>& encoded, std::uint16_t compression,
                                         const StripLayout& layout) {
    TempDir dir;
    const std::string path = dir.file("strip.tif");
    {
        const TiffHandle tif = openTiff(path, "w");
        setLayout(tif.get(), layout, compression);
        std::vector<std::uint8_t> strip = encoded;
        if (TIFFWriteRawStrip(tif.get(), 0, strip.data(), static_cast<tmsize_t>(strip.size())) < 0)
            throw std::runtime_error("libtiff cannot write the strip");
    }
    const TiffHandle tif = openTiff(path, "r");
    std::vector<std::uint8_t> samples(std::size_t{layout.width} * layout.rows * layout.samplesPerPixel);
    const auto size = static_cast<tmsize_t>(samples.size());
    if (TIFFReadEncodedStrip(tif.get(), 0, samples.data(), size) != size)
        throw std::runtime_error("libtiff cannot decode the strip");
    return samples;
}

// The strip libtiff's own LZW encoder writes for one row of samples.
std::vector<std::uint8_t> libtiffLzw(const std::vector<std::uint8_t>& samples) {
    TempDir dir;
    const std::string path = dir.file("lzw.tif");
    {
        const TiffHandle tif = openTiff(path, "w");
        setLayout(tif.get(), {std::max<std::uint32_t>(1, static_cast<std::uint32_t>(samples.size())), 1},
                  COMPRESSION_LZW);
        std::vector<std::uint8_t> row = samples;
        if (TIFFWriteEncodedStrip(tif.get(), 0, row.data(), static_cast<tmsize_t>(row.size())) < 0)
            throw std::runtime_error("libtiff cannot encode the strip");
    }
    const TiffHandle tif = openTiff(path, "r");
    std::vector<std::uint8_t> raw(TIFFGetStrileByteCount(tif.get(), 0));
    if (TIFFReadRawStrip(tif.get(), 0, raw.data(), static_cast<tmsize_t>(raw.size())) !=
        static_cast<tmsize_t>(raw.size()))
        throw std::runtime_error("libtiff cannot read its strip back");
    return raw;
}

// Every pair of neighbouring bytes differs from every other pair (the pairs of a de Bruijn sequence), so
// LZW never finds a string longer than one byte: n bytes make exactly n codes, and a prefix's length
// puts the last code wherever a test wants it.
std::vector<std::uint8_t> distinctPairs(std::size_t length) {
    std::vector<std::uint8_t> bytes;
    for (unsigned a = 0; a < 256 && bytes.size() < length; ++a) {
        bytes.push_back(static_cast<std::uint8_t>(a));
        for (unsigned b = a + 1; b < 256; ++b)
            bytes.insert(bytes.end(), {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)});
    }
    bytes.resize(length);
    return bytes;
}

std::vector<std::uint8_t> randomBytes(std::size_t length, unsigned alphabet) {
    std::mt19937 random(12345);
    std::vector<std::uint8_t> bytes(length);
    for (std::uint8_t& b : bytes)
        b = static_cast<std::uint8_t>(random() % alphabet);
    return bytes;
}

struct LzwCase {
    std::string name;
    std::function<std::vector<std::uint8_t>()> input;
};

std::ostream& operator<<(std::ostream& os, const LzwCase& c) {
    return os << c.name;
}

class Lzw : public testing::TestWithParam<LzwCase> {};

// libtiff's encoder also clears its table when the ratio worsens, which it first checks after 10000 bytes;
// below that the format leaves no choice, so both encoders must agree bit for bit.
constexpr std::size_t kLibtiffRatioCheck = 10000;

TEST_P(Lzw, DecodesWithLibtiffAndMatchesItsEncoder) {
    const std::vector<std::uint8_t> input = GetParam().input();
    const std::vector<std::uint8_t> encoded = encodeStrip(Compression::Lzw, input, input.size());
    if (!input.empty()) {
        EXPECT_EQ(libtiffDecodes(encoded, COMPRESSION_LZW, {static_cast<std::uint32_t>(input.size()), 1}),
                  input);
    }
    if (input.size() < kLibtiffRatioCheck) {
        EXPECT_EQ(encoded, libtiffLzw(input));
    }
}

// With one byte per code, the codes up to n = 254, 766 and 1790 are written in 9, 10 and 11 bits, and
// after code 3836 the table is full and starts again; the end code follows the width of the code after.
// clang-format off
INSTANTIATE_TEST_SUITE_P(Edges, Lzw, testing::Values(
    LzwCase{"Empty", [] { return std::vector<std::uint8_t>{}; }},
    LzwCase{"OneByte", [] { return std::vector<std::uint8_t>{0xA5}; }},
    LzwCase{"TwoEqualBytes", [] { return std::vector<std::uint8_t>{9, 9}; }},
    LzwCase{"CodesBeforeTenBits", [] { return distinctPairs(253); }},
    LzwCase{"LastNineBitCode", [] { return distinctPairs(254); }},
    LzwCase{"FirstTenBitCode", [] { return distinctPairs(255); }},
    LzwCase{"BeforeElevenBits", [] { return distinctPairs(765); }},
    LzwCase{"LastTenBitCode", [] { return distinctPairs(766); }},
    LzwCase{"FirstElevenBitCode", [] { return distinctPairs(767); }},
    LzwCase{"LastElevenBitCode", [] { return distinctPairs(1790); }},
    LzwCase{"FirstTwelveBitCode", [] { return distinctPairs(1791); }},
    LzwCase{"BeforeTableFull", [] { return distinctPairs(3835); }},
    LzwCase{"TableFullAtTheEnd", [] { return distinctPairs(3836); }},
    LzwCase{"FirstCodeAfterClear", [] { return distinctPairs(3837); }},
    LzwCase{"TenBitsAgainAfterClear", [] { return distinctPairs(3836 + 254); }},
    LzwCase{"SecondTableFull", [] { return distinctPairs(2 * 3836); }},
    LzwCase{"AfterSecondClear", [] { return distinctPairs(2 * 3836 + 1); }},
    LzwCase{"RunOf9000", [] { return std::vector<std::uint8_t>(9000, 0x55); }},
    LzwCase{"FewSymbols", [] { return randomBytes(9999, 3); }},
    LzwCase{"LongRun", [] { return std::vector<std::uint8_t>(std::size_t{1} << 20, 0); }},
    LzwCase{"RunsAndNoise", [] {
        std::vector<std::uint8_t> bytes = randomBytes(150000, 256);
        std::fill(bytes.begin() + 20000, bytes.begin() + 90000, 0xEE);
        return bytes;
    }},
    LzwCase{"ManyTablesOfPairs", [] { return distinctPairs(65536); }}
), [](const testing::TestParamInfo<LzwCase>& info) { return info.param.name; });
// clang-format on

struct PackBitsCase {
    std::string name;
    std::uint32_t width;
    std::function<std::vector<std::uint8_t>()> samples; // whole rows of `width` bytes
};

std::ostream& operator<<(std::ostream& os, const PackBitsCase& c) {
    return os << c.name;
}

class PackBits : public testing::TestWithParam<PackBitsCase> {};

TEST_P(PackBits, DecodesWithLibtiffRowByRow) {
    const PackBitsCase& c = GetParam();
    const std::vector<std::uint8_t> samples = c.samples();
    const auto rows = static_cast<std::uint32_t>(samples.size() / c.width);
    const std::vector<std::uint8_t> encoded = encodeStrip(Compression::PackBits, samples, c.width);
    EXPECT_EQ(libtiffDecodes(encoded, COMPRESSION_PACKBITS, {c.width, rows}), samples);
}

// One row of runs of each length that matters: below, at and past a packet's 128 bytes.
std::vector<std::uint8_t> runsOfEveryLength() {
    std::vector<std::uint8_t> row;
    std::uint8_t value = 0;
    for (std::size_t length : {1, 2, 3, 1, 127, 128, 129, 130, 2, 256, 257, 1, 1})
        row.insert(row.end(), length, value++);
    return row;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Rows, PackBits, testing::Values(
    PackBitsCase{"LiteralsAcrossPackets", 300, [] {
        std::vector<std::uint8_t> row(300);
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<std::uint8_t>(i * 7);
        return row;
    }},
    PackBitsCase{"RunsOfEveryLength", static_cast<std::uint32_t>(runsOfEveryLength().size()), runsOfEveryLength},
    PackBitsCase{"RunsStopAtRowEnds", 5, [] { return std::vector<std::uint8_t>(50, 0x11); }},
    PackBitsCase{"ShortRunsInNoise", 1000, [] { return randomBytes(3000, 2); }},
    PackBitsCase{"OneByteRows", 1, [] { return std::vector<std::uint8_t>{1, 1, 2, 3}; }},
    PackBitsCase{"LiteralOf128ThenRun", 131, [] {
        std::vector<std::uint8_t> row = distinctPairs(128);
        row.insert(row.end(), 3, 0xFF);
        return row;
    }}
), [](const testing::TestParamInfo<PackBitsCase>& info) { return info.param.name; });
// clang-format on

class Predictor : public testing::TestWithParam<std::uint16_t> {};

TEST_P(Predictor, UndoneByLibtiffForEverySampleCount) {
    const StripLayout layout{7, 5, GetParam(), true};
    const std::size_t rowBytes = std::size_t{layout.width} * layout.samplesPerPixel;
    const std::vector<std::uint8_t> samples = randomBytes(rowBytes * layout.rows, 256);
    std::vector<std::uint8_t> differences(samples.size());
    differenceRows(samples, rowBytes, layout.samplesPerPixel, differences.data());
    const std::vector<std::uint8_t> encoded = encodeStrip(Compression::Deflate, differences, rowBytes);
    EXPECT_EQ(libtiffDecodes(encoded, COMPRESSION_ADOBE_DEFLATE, layout), samples);
}

INSTANTIATE_TEST_SUITE_P(SamplesPerPixel, Predictor, testing::Values(1, 2, 3, 4));

} // namespace
} // namespace pellucine::test
