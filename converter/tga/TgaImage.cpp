// TGA (Truevision TARGA, up to version 2.0), the facts this reader relies on. All numbers little-endian.
//
// Header, 18 bytes: id length (1), colour map type (1: 0 none, 1 present), image type (1: 1 colour-mapped,
// 2 true colour, 3 grey; +8 for the run-length forms 9, 10, 11), map first index (2), map length (2),
// map entry bits (1: 8 grey, 15, 16, 24, 32), x and y origin (2 + 2, unused), width (2), height (2), pixel
// bits (1), descriptor (1: bits 0-3 alpha bits per pixel, bit 4 right-to-left, bit 5 top-to-bottom,
// bits 6-7 obsolete interleaving, must be 0).
// Then the image ID (id length bytes), the colour map (length entries of (entry bits + 7) / 8 bytes,
// also present and skipped for true-colour and grey images), then the pixels.
// Pixel formats: 15/16-bit ARRRRRGG GGGBBBBB (A only in 16-bit), 24-bit B G R, 32-bit B G R A,
// grey 8-bit, grey 16-bit grey then alpha; map entries use the same colour formats.
// Run-length data is a sequence of packets: a header byte whose top bit marks a run of one pixel value
// repeated (low 7 bits + 1) times, otherwise (low 7 bits + 1) literal pixels. Packets may run across
// scanlines; a packet running past the last pixel is clipped.
// TGA 2.0 files end with a 26-byte footer: extension area offset (4), developer area offset (4),
// "TRUEVISION-XFILE." and a NUL. The 495-byte extension area's fields this reader takes are the table
// `extension_area` in TgaFormat.h: where each starts and how many bytes it holds.
//
// This file parses in that order (header, checks, sizes, pixel budget) before it allocates, and decodes the
// rows, run-length ones included. The extension area's fields become tags in TgaMetadata.cpp, the pixels'
// conversions are PixelKernels.cpp and what counts as alpha is AlphaPolicy.cpp.

#include "tga/TgaImage.h"

#include "contract/TgaSniff.h"
#include "files/ConvertError.h"
#include "tga/AlphaPolicy.h"
#include "tga/PixelKernels.h"
#include "tga/TgaMetadata.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

namespace pellucine {

using namespace tga;

namespace {

constexpr std::size_t kHeaderSize = 18;
static_assert(sniff::kBytes == kHeaderSize, "what is a TGA at all is judged from its header alone");
constexpr std::size_t kFooterSize = 26;
constexpr char kFooterSignature[18] = "TRUEVISION-XFILE."; // with its NUL: the footer's last 18 bytes

[[noreturn]] void fail(ErrorKind kind, const std::string& message) {
    throw ConvertError(kind, message);
}

[[noreturn]] void failTruncatedPixels() {
    fail(ErrorKind::Truncated, "truncated pixel data");
}

constexpr std::size_t kReadChunk = std::size_t{1} << 18;
constexpr std::size_t kCacheFriendlyBytes = std::size_t{1} << 17;

// Bytes [begin, end) of the file, already read.
struct Block {
    const std::uint8_t* data;
    std::uint64_t begin;
    std::uint64_t end;

    const std::uint8_t* at(std::uint64_t pos, std::size_t count) const {
        if (pos < begin || pos > end || end - pos < count)
            return nullptr;
        return data + (pos - begin);
    }
    std::size_t remaining(std::uint64_t pos) const { return static_cast<std::size_t>(end - pos); }
};

// Walks `count` pixels of run-length data from the cursor, handing each stretch of literal pixels or
// each repeated value to onPixels(pixels, n, isRun). Bytes is a ByteWindow or a Block.
template <typename Bytes, typename OnPixels>
void walkRunLength(Bytes& bytes, unsigned pixelBytes, TgaImage::RleCursor& c, std::uint32_t count,
                   OnPixels&& onPixels) {
    const auto at = [&](std::uint64_t pos, std::size_t n) {
        const std::uint8_t* p = bytes.at(pos, n);
        if (!p)
            failTruncatedPixels();
        return p;
    };
    while (count > 0) {
        if (c.pending == 0) {
            const std::uint8_t header = *at(c.pos, 1);
            ++c.pos;
            c.run = (header & 0x80) != 0;
            c.pending = (header & 0x7Fu) + 1;
        }
        // The rest of a packet goes on in the next scanline. Past the image's last pixel it is clipped, and
        // need not even be in the file: some writers round the last packet up, and every pixel is defined.
        const std::uint32_t n = std::min(c.pending, count);
        if (c.run) {
            onPixels(at(c.pos, pixelBytes), n, true);
            c.pending -= n;
            if (c.pending == 0)
                c.pos += pixelBytes;
        } else {
            onPixels(at(c.pos, std::size_t{n} * pixelBytes), n, false);
            c.pos += std::uint64_t{n} * pixelBytes;
            c.pending -= n;
        }
        count -= n;
    }
}

[[noreturn]] void failIndex(unsigned index) {
    fail(ErrorKind::Malformed, "colour index " + std::to_string(index) + " outside the colour map");
}

} // namespace

TgaHeader readTgaHeader(const std::uint8_t* p) {
    TgaHeader h;
    h.idLength = p[0];
    h.colourMapType = p[1];
    h.imageType = p[2];
    h.mapFirstIndex = le16(p + 3);
    h.mapLength = le16(p + 5);
    h.mapEntryBits = p[7];
    h.width = le16(p + 12);
    h.height = le16(p + 14);
    h.pixelBits = p[16];
    h.descriptor = p[17];
    return h;
}

void checkTgaHeader(const TgaHeader& h, const ReadLimits& limits) {
    if (h.colourMapType > 1)
        fail(ErrorKind::Unsupported, "unsupported colour map type " + std::to_string(h.colourMapType));
    const std::string depth = "unsupported pixel depth " + std::to_string(h.pixelBits);
    switch (imageKind(h)) {
    case ColourMapped:
        if (h.colourMapType != 1 || h.mapLength == 0)
            fail(ErrorKind::Malformed, "colour-mapped image without a colour map");
        if (h.mapEntryBits != 8 && h.mapEntryBits != 15 && h.mapEntryBits != 16 && h.mapEntryBits != 24 &&
            h.mapEntryBits != 32)
            fail(ErrorKind::Unsupported,
                 "unsupported colour map entry size " + std::to_string(h.mapEntryBits));
        if (h.pixelBits != 8 && h.pixelBits != 16)
            fail(ErrorKind::Unsupported, depth + " for a colour-mapped image");
        break;
    case TrueColour:
        if (h.pixelBits != 15 && h.pixelBits != 16 && h.pixelBits != 24 && h.pixelBits != 32)
            fail(ErrorKind::Unsupported, depth + " for a true-colour image");
        break;
    case Grey:
        if (h.pixelBits != 8 && h.pixelBits != 16)
            fail(ErrorKind::Unsupported, depth + " for a grey image");
        break;
    default:
        fail(ErrorKind::Unsupported, "unsupported image type " + std::to_string(h.imageType));
    }
    if (h.width == 0 || h.height == 0)
        fail(ErrorKind::Malformed, "zero image width or height");
    if (h.descriptor & kDescriptorInterleaving)
        fail(ErrorKind::Unsupported, "unsupported interleaved scanlines");
    const std::uint64_t pixels = std::uint64_t{h.width} * h.height;
    if (pixels > limits.maxPixels)
        fail(ErrorKind::TooLarge, "image of " + std::to_string(h.width) + " x " + std::to_string(h.height) +
                                      " pixels exceeds the limit of " + std::to_string(limits.maxPixels));
}

namespace {

// What the end of the file tells: where the image data ends, and the extension area when there is one.
struct Trailer {
    std::uint64_t dataEnd = 0;
    std::vector<std::uint8_t> extension; // extension_area::Size bytes, or empty

    const std::uint8_t* extensionData() const { return extension.empty() ? nullptr : extension.data(); }
    // The attributes type when the extension area holds one of its defined values.
    std::optional<std::uint8_t> attributesType() const {
        if (extension.empty() || extension[extension_area::AttributesType.at] > PremultipliedAlpha)
            return std::nullopt;
        return extension[extension_area::AttributesType.at];
    }
};

// A TGA 2.0 footer bounds the pixel data; an extension area that doesn't fit is ignored.
Trailer readTrailer(ByteSource& source, std::vector<std::uint8_t>& scratch) {
    const std::uint64_t fileSize = source.size();
    Trailer trailer{fileSize, {}};
    std::uint64_t extensionOffset = 0;
    if (fileSize >= kHeaderSize + kFooterSize) {
        const std::uint8_t* footer = source.read(fileSize - kFooterSize, kFooterSize, scratch);
        if (std::memcmp(footer + 8, kFooterSignature, sizeof kFooterSignature) == 0) {
            trailer.dataEnd = fileSize - kFooterSize;
            extensionOffset = le32(footer);
        }
    }
    if (extensionOffset >= kHeaderSize && extensionOffset <= trailer.dataEnd &&
        trailer.dataEnd - extensionOffset >= extension_area::Size) {
        const std::uint8_t* area = source.read(extensionOffset, extension_area::Size, scratch);
        if (le16(area) >= extension_area::Size)
            trailer.extension.assign(area, area + extension_area::Size);
    }
    return trailer;
}

// A PNG, a JPEG or a text named .tga would be refused for what its first bytes mean in a TGA header
// ("unsupported colour map type 80"); it is called not a TGA instead, by the rule the window plans runs
// with, and named where it has a known signature. A file shorter than a header that has one is
// named with the status of a truncated file. The header is read once, for both questions.
TgaHeader readCheckedHeader(ByteSource& source, const ReadLimits& limits,
                            std::vector<std::uint8_t>& scratch) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(source.size(), sniff::kBytes));
    const std::uint8_t* first = source.read(0, count, scratch);
    if (const std::optional<std::string> notTga = sniff::notTgaReason({first, count}))
        fail(count < sniff::kBytes ? ErrorKind::Truncated : ErrorKind::Unsupported, *notTga);
    if (count < kHeaderSize)
        fail(ErrorKind::Truncated, "truncated header");
    const TgaHeader header = readTgaHeader(first);
    checkTgaHeader(header, limits);
    return header;
}

} // namespace

// Footer and extension area, image ID, colour map, source format, pixel budget, run-length stream, and
// the alpha policy, which may look at whether the extra channel holds anything.
TgaImage TgaImage::parse(ByteSource& source, const ReadLimits& limits, Buffers* buffers,
                         const AlphaRequest& request) {
    TgaImage image;
    image.m_bytes = &source;
    if (!buffers) {
        image.m_ownBuffers = std::make_unique<Buffers>();
        buffers = image.m_ownBuffers.get();
    }
    image.m_buffers = buffers;
    buffers->rowStarts.clear(); // a previous image's
    image.m_header = readCheckedHeader(source, limits, image.m_buffers->read);

    const Trailer trailer = readTrailer(source, image.m_buffers->read);
    image.m_pixelsEnd = trailer.dataEnd;
    const std::string imageId = image.readImageId();
    image.m_pixelsBegin = image.readColourMap(kHeaderSize + image.m_header.idLength);
    image.chooseSourceFormat();
    image.checkPixelBudget();
    if (image.m_rle)
        image.startRunLengthStream();
    const AlphaChoice alpha = chooseAlpha(image.m_header, trailer.attributesType(), request.mode,
                                          [&image] { return image.anyAlphaStored(); });

    image.m_info.width = image.m_header.width;
    image.m_info.height = image.m_header.height;
    image.m_info.premultiplied = alpha.premultiplied;
    image.m_info.metadata = readMetadata(imageId, trailer.extensionData());
    image.m_alpha = alpha;
    image.m_background = request.background;
    if (image.mapped())
        image.finishColourMap(alpha);
    image.chooseLayout(alpha);
    if (image.m_flattenRows)
        image.m_buffers->alphaRow.resize(std::size_t{image.m_header.width} * 4);
    return image;
}

std::string TgaImage::readImageId() {
    const std::uint8_t length = m_header.idLength;
    if (length > m_pixelsEnd - kHeaderSize)
        fail(ErrorKind::Truncated, "truncated image ID");
    return length ? textField(m_bytes->read(kHeaderSize, length, m_buffers->read), length) : std::string();
}

// The colour map is there to be skipped in true-colour and grey images too.
std::uint64_t TgaImage::readColourMap(std::uint64_t mapBegin) {
    if (m_header.colourMapType != 1)
        return mapBegin;
    const std::uint64_t mapBytes = std::uint64_t{m_header.mapLength} * ((m_header.mapEntryBits + 7u) / 8u);
    if (mapBytes > m_pixelsEnd - mapBegin)
        fail(ErrorKind::Truncated, "truncated colour map");
    if (imageKind(m_header) == ColourMapped)
        parseColourMap(m_bytes->read(mapBegin, static_cast<std::size_t>(mapBytes), m_buffers->read));
    return mapBegin + mapBytes;
}

void TgaImage::parseColourMap(const std::uint8_t* map) {
    const unsigned entryBytes = (m_header.mapEntryBits + 7u) / 8u;
    const std::size_t length = m_header.mapLength;
    m_mapRgba.resize(length * 4);
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t* e = map + i * entryBytes;
        std::uint8_t* out = m_mapRgba.data() + i * 4;
        if (entryBytes == 1) {
            // netpbm writes a grey image's map so; other readers take such entries as grey levels.
            out[0] = out[1] = out[2] = e[0];
            out[3] = 255;
        } else if (entryBytes == 2) {
            kernels::rgb16ToRgba(le16(e), out);
            if (m_header.mapEntryBits == 15)
                out[3] = 255;
        } else {
            out[0] = e[2];
            out[1] = e[1];
            out[2] = e[0];
            out[3] = entryBytes == 4 ? e[3] : 255;
        }
    }
    for (unsigned index = 0; index < m_index8.size(); ++index) {
        const unsigned entry = index - m_header.mapFirstIndex; // wraps for indexes below the first
        m_index8[index] = entry < length ? static_cast<std::int16_t>(entry) : std::int16_t{-1};
    }
}

void TgaImage::chooseSourceFormat() {
    const TgaHeader& h = m_header;
    switch (imageKind(h)) {
    case ColourMapped:
        m_source = h.pixelBits == 8 ? Source::Index8 : Source::Index16;
        break;
    case TrueColour:
        m_source = h.pixelBits == 24 ? Source::Bgr24 : h.pixelBits == 32 ? Source::Bgra32 : Source::Rgb16;
        break;
    default:
        m_source = h.pixelBits == 8 ? Source::Grey8 : Source::GreyAlpha16;
        break;
    }
    m_sourceBytes = (h.pixelBits + 7u) / 8u;
    m_rle = (h.imageType & kRunLengthTypeFlag) != 0;
    m_topDown = (h.descriptor & kDescriptorTopDown) != 0;
    m_rightToLeft = (h.descriptor & kDescriptorRightToLeft) != 0;
}

// Refuses a header that claims more pixels than the file could hold, before anything is allocated.
void TgaImage::checkPixelBudget() const {
    const std::uint64_t pixelCount = std::uint64_t{m_header.width} * m_header.height;
    const std::uint64_t available = m_pixelsEnd - m_pixelsBegin;
    // A run-length packet takes at least a header byte and one value and yields at most 128 pixels.
    const std::uint64_t mostPixels =
        m_rle ? (available + m_sourceBytes) / (1u + m_sourceBytes) * 128 : available / m_sourceBytes;
    if (pixelCount > mostPixels)
        failTruncatedPixels();
}

bool TgaImage::anyAlphaStored() {
    if (mapped())
        return anyAlphaInMap(m_mapRgba);
    return m_rle ? anyAlphaInRunLengthPixels() : anyAlphaInUncompressedPixels();
}

bool TgaImage::anyAlphaInUncompressedPixels() {
    const std::uint64_t end = m_pixelsBegin + std::uint64_t{m_header.width} * m_header.height * m_sourceBytes;
    const ExtraChannel channel = extraChannel(m_header);
    // Small reads first: the answer usually comes early, and a small file then costs little.
    std::size_t chunk = 4096;
    for (std::uint64_t pos = m_pixelsBegin; pos < end;
         pos += chunk, chunk = std::min(chunk * 4, kReadChunk)) {
        const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, end - pos));
        if (anyAlphaInPixels(channel, m_bytes->read(pos, length, m_buffers->read), length / m_sourceBytes))
            return true;
    }
    return false;
}

// Through the stream's window: the first rows are then decoded from the bytes the scan read, not read again.
bool TgaImage::anyAlphaInRunLengthPixels() {
    const ExtraChannel channel = extraChannel(m_header);
    RleCursor cursor{m_pixelsBegin, 0, false};
    bool alphaSeen = false;
    for (std::uint32_t row = 0; row < m_header.height && !alphaSeen; ++row)
        walkRunLength(m_stream, m_sourceBytes, cursor, m_header.width,
                      [&](const std::uint8_t* pixels, std::uint32_t n, bool run) {
                          if (!alphaSeen)
                              alphaSeen = anyAlphaInPixels(channel, pixels, run ? 1 : n);
                      });
    return alphaSeen;
}

void TgaImage::startRunLengthStream() {
    m_buffers->row.resize(sourceRowBytes());
    m_stream = ByteWindow(*m_bytes, m_pixelsEnd, m_buffers->stream);
    m_cursor = {m_pixelsBegin, 0, false};
}

// A colour map's entries are premultiplied or flattened once, rather than every pixel that uses them.
void TgaImage::finishColourMap(const AlphaChoice& alpha) {
    const auto entries = static_cast<std::uint32_t>(m_mapRgba.size() / 4);
    if (alpha.premultiply)
        kernels::premultiplyRgba(m_mapRgba.data(), entries);
    if (!alpha.flatten)
        return;
    for (std::uint8_t* entry = m_mapRgba.data(); entry != m_mapRgba.data() + m_mapRgba.size(); entry += 4) {
        kernels::flattenRgba(entry, entry, 1, m_background, alpha.storedPremultiplied);
        entry[3] = 255;
    }
}

// Rows to flatten are converted with their alpha first: into grey and alpha where the image and the
// background are both grey, else into RGBA.
void TgaImage::chooseLayout(const AlphaChoice& alpha) {
    m_premultiplyRows = alpha.premultiply && !mapped();
    m_flattenRows = alpha.flatten && !mapped();
    m_storedLayout = layoutFor(alpha.keep);
    m_info.layout = m_storedLayout;
    if (m_flattenRows) {
        const bool grey = m_source == Source::GreyAlpha16 && m_background[0] == m_background[1] &&
                          m_background[1] == m_background[2];
        m_storedLayout = grey ? PixelLayout::GreyAlpha : PixelLayout::Rgba;
        m_info.layout = grey ? PixelLayout::Grey : PixelLayout::Rgb;
    }
    if (m_info.layout != PixelLayout::Palette8)
        return;
    // 8-bit indexes reach at most 256 entries past the first; the rest of a longer map is unused.
    m_info.palette.resize(std::min<std::size_t>(m_mapRgba.size() / 4, 256));
    for (std::size_t i = 0; i < m_info.palette.size(); ++i)
        std::copy_n(m_mapRgba.data() + i * 4, 3, m_info.palette[i].data());
}

PixelLayout TgaImage::layoutFor(bool keepAlpha) const {
    switch (m_source) {
    case Source::Grey8:
        return PixelLayout::Grey;
    case Source::GreyAlpha16:
        // Pillow reads no grey with premultiplied alpha; as RGB with R = G = B it loses nothing.
        return !keepAlpha             ? PixelLayout::Grey
               : m_info.premultiplied ? PixelLayout::Rgba
                                      : PixelLayout::GreyAlpha;
    case Source::Index8:
        return keepAlpha ? PixelLayout::Rgba : PixelLayout::Palette8;
    case Source::Rgb16:
    case Source::Bgr24:
    case Source::Bgra32:
    case Source::Index16:
        // Neither libtiff's RGBA interface nor Pillow reads a 16-bit palette: its colours go in whole.
        return keepAlpha ? PixelLayout::Rgba : PixelLayout::Rgb;
    }
    return PixelLayout::Rgb;
}

void TgaImage::indexRunLengthRows() {
    m_buffers->rowStarts.resize(std::size_t{m_header.height} + 1);
    // Through the read buffer: the stream's may still be in use.
    ByteWindow window(*m_bytes, m_pixelsEnd, m_buffers->read);
    RleCursor cursor{m_pixelsBegin, 0, false};
    for (std::uint32_t row = 0; row < m_header.height; ++row) {
        m_buffers->rowStarts[row] = cursor;
        walkRunLength(window, m_sourceBytes, cursor, m_header.width,
                      [](const std::uint8_t*, std::uint32_t, bool) {});
    }
    m_buffers->rowStarts[m_header.height] = cursor;
}

namespace {

// Unpacks `count` pixels of run-length data as they are stored. The pixel size is a constant so that
// every copy is a plain move, and wherever a whole packet of the largest size surely lies in the bytes at
// hand, packets are taken without a bounds check each; the rest goes through walkRunLength.
template <unsigned PixelBytes, typename Bytes>
void unpackRunLength(Bytes& bytes, TgaImage::RleCursor& cursor, std::uint32_t count, std::uint8_t* out) {
    constexpr std::size_t kLargestPacket = 1 + 128 * PixelBytes;
    const auto copy = [&](const std::uint8_t* pixels, std::uint32_t n, bool run) {
        if (run)
            for (std::uint32_t i = 0; i < n; ++i)
                std::memcpy(out + i * PixelBytes, pixels, PixelBytes);
        else
            std::memcpy(out, pixels, std::size_t{n} * PixelBytes);
        out += std::size_t{n} * PixelBytes;
    };
    while (count > 0) {
        const std::uint8_t* start = cursor.pending == 0 ? bytes.at(cursor.pos, kLargestPacket) : nullptr;
        if (!start) {
            // A packet carried over from the previous scanline, or the last few bytes of the data.
            const std::uint32_t n = cursor.pending > 0 ? std::min(cursor.pending, count) : 1;
            walkRunLength(bytes, PixelBytes, cursor, n, copy);
            count -= n;
            continue;
        }
        const std::uint8_t* p = start;
        const std::uint8_t* lastSafe = start + (bytes.remaining(cursor.pos) - kLargestPacket);
        while (count > 0 && p <= lastSafe) {
            const std::uint8_t header = *p++;
            const std::uint32_t n = (header & 0x7Fu) + 1;
            const std::uint32_t take = std::min(n, count);
            const bool run = (header & 0x80) != 0;
            copy(p, take, run);
            count -= take;
            if (take < n) { // the packet runs on into the next scanline, or is clipped (see walkRunLength)
                cursor.pending = n - take;
                cursor.run = run;
                if (!run)
                    p += std::size_t{take} * PixelBytes;
                break;
            }
            p += run ? PixelBytes : std::size_t{n} * PixelBytes;
        }
        cursor.pos += static_cast<std::uint64_t>(p - start);
    }
}

} // namespace

template <typename Bytes> void TgaImage::runLengthRow(Bytes& bytes, RleCursor& cursor, std::uint8_t* dst) {
    // Unpacked first, then converted as a whole row: in place when the sizes agree.
    const bool inPlace = m_sourceBytes == samplesPerPixel(m_info.layout);
    std::uint8_t* unpacked = inPlace ? dst : m_buffers->row.data();
    switch (m_sourceBytes) {
    case 1:
        unpackRunLength<1>(bytes, cursor, m_header.width, unpacked);
        break;
    case 2:
        unpackRunLength<2>(bytes, cursor, m_header.width, unpacked);
        break;
    case 3:
        unpackRunLength<3>(bytes, cursor, m_header.width, unpacked);
        break;
    default:
        unpackRunLength<4>(bytes, cursor, m_header.width, unpacked);
        break;
    }
    convertPixels(unpacked, dst, m_header.width);
}

void TgaImage::readRows(std::uint32_t first, std::uint32_t count, std::uint8_t* dst) {
    if (first > m_header.height || count > m_header.height - first)
        throw std::out_of_range("TgaImage::readRows: rows outside the image");
    if (count == 0)
        return;
    // The rows asked for are consecutive scanlines in the file, in one order or the other.
    const RowRequest request{first, count, m_topDown ? first : m_header.height - first - count, dst};
    if (!m_rle && sourceRowBytes() == rowBytes(m_info))
        readUncompressedRowsInPlace(request);
    else if (!m_rle)
        readUncompressedRowsThroughScratch(request);
    else if (request.lowFileRow == m_nextFileRow)
        readRunLengthRowsInPassing(request);
    else
        readRunLengthRowsOutOfOrder(request);
}

std::uint8_t* TgaImage::outputRow(const RowRequest& request, std::uint32_t fileRow) const {
    const std::uint32_t y = m_topDown ? fileRow : m_header.height - 1 - fileRow;
    return request.dst + std::size_t{y - request.first} * rowBytes(m_info);
}

void TgaImage::mirrorIfRightToLeft(std::uint8_t* row) const {
    if (m_rightToLeft)
        kernels::reversePixels(row, m_header.width, samplesPerPixel(m_info.layout));
}

// Same size in and out: each scanline is read straight into its row and converted in place, a few at a
// time so that they are converted while still in the cache.
void TgaImage::readUncompressedRowsInPlace(const RowRequest& request) {
    const std::size_t lineBytes = sourceRowBytes();
    const auto batch = static_cast<std::uint32_t>(std::max<std::size_t>(1, kCacheFriendlyBytes / lineBytes));
    for (std::uint32_t done = 0; done < request.count; done += batch) {
        const std::uint32_t rows = std::min(batch, request.count - done);
        const std::uint32_t firstFileRow = request.lowFileRow + done;
        m_buffers->pieces.resize(rows);
        for (std::uint32_t k = 0; k < rows; ++k)
            m_buffers->pieces[k] = {outputRow(request, firstFileRow + k), lineBytes};
        m_bytes->readPieces(m_pixelsBegin + std::uint64_t{firstFileRow} * lineBytes, m_buffers->pieces);
        for (const std::span<std::uint8_t> row : m_buffers->pieces) {
            convertPixels(row.data(), row.data(), m_header.width);
            mirrorIfRightToLeft(row.data());
        }
    }
}

void TgaImage::readUncompressedRowsThroughScratch(const RowRequest& request) {
    const std::size_t lineBytes = sourceRowBytes();
    const std::uint64_t begin = m_pixelsBegin + std::uint64_t{request.lowFileRow} * lineBytes;
    const std::uint8_t* block = m_bytes->read(begin, std::size_t{request.count} * lineBytes, m_buffers->read);
    for (std::uint32_t k = 0; k < request.count; ++k) {
        std::uint8_t* row = outputRow(request, request.lowFileRow + k);
        convertPixels(block + std::size_t{k} * lineBytes, row, m_header.width);
        mirrorIfRightToLeft(row);
    }
}

// Run-length data is decoded front to back; asked for in that order, it is read once, in passing.
void TgaImage::readRunLengthRowsInPassing(const RowRequest& request) {
    for (std::uint32_t k = 0; k < request.count; ++k) {
        std::uint8_t* row = outputRow(request, request.lowFileRow + k);
        runLengthRow(m_stream, m_cursor, row);
        mirrorIfRightToLeft(row);
    }
    m_nextFileRow += request.count;
}

void TgaImage::readRunLengthRowsOutOfOrder(const RowRequest& request) {
    if (m_buffers->rowStarts.empty())
        indexRunLengthRows(); // note once where each scanline starts
    const std::uint64_t begin = m_buffers->rowStarts[request.lowFileRow].pos;
    const RleCursor& next = m_buffers->rowStarts[request.lowFileRow + request.count];
    // A run carrying on into the next scanline still needs its value.
    const std::uint64_t end =
        std::min(m_pixelsEnd, next.pos + (next.pending > 0 && next.run ? m_sourceBytes : 0));
    const Block bytes{m_bytes->read(begin, static_cast<std::size_t>(end - begin), m_buffers->read), begin,
                      end};
    for (std::uint32_t k = 0; k < request.count; ++k) {
        RleCursor cursor = m_buffers->rowStarts[request.lowFileRow + k];
        std::uint8_t* row = outputRow(request, request.lowFileRow + k);
        runLengthRow(bytes, cursor, row);
        mirrorIfRightToLeft(row);
    }
}

void TgaImage::convertPixels(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width) const {
    if (!m_flattenRows) {
        convertStored(src, dst, width, m_info.layout);
        if (m_premultiplyRows)
            kernels::premultiplyRgba(dst, width);
        return;
    }
    std::uint8_t* withAlpha = m_buffers->alphaRow.data();
    convertStored(src, withAlpha, width, m_storedLayout);
    if (m_storedLayout == PixelLayout::GreyAlpha)
        kernels::flattenGreyAlpha(withAlpha, dst, width, m_background[0], m_alpha.storedPremultiplied);
    else
        kernels::flattenRgba(withAlpha, dst, width, m_background, m_alpha.storedPremultiplied);
}

void TgaImage::convertStored(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width,
                             PixelLayout layout) const {
    switch (m_source) {
    case Source::Grey8:
        kernels::copyPixels(src, dst, width, 1);
        return;
    case Source::GreyAlpha16:
        if (layout == PixelLayout::GreyAlpha)
            kernels::copyPixels(src, dst, width, 2);
        else if (layout == PixelLayout::Rgba)
            kernels::greyAlphaToRgba(src, dst, width);
        else
            kernels::greyAlphaToGrey(src, dst, width);
        return;
    case Source::Rgb16:
        kernels::rgb16ToSamples(src, dst, width, samplesPerPixel(layout));
        return;
    case Source::Bgr24:
        kernels::bgrToRgb(src, dst, width);
        return;
    case Source::Bgra32:
        if (layout == PixelLayout::Rgba)
            kernels::bgraToRgba(src, dst, width);
        else
            kernels::bgraToRgb(src, dst, width);
        return;
    case Source::Index8:
        if (layout == PixelLayout::Palette8)
            indexesToPalette(src, dst, width);
        else
            mapEntriesOf(src, dst, width, 1,
                         [this](const std::uint8_t* index) { return mapEntryOf8(*index); });
        return;
    case Source::Index16:
        mapEntriesOf(src, dst, width, 2, [this](const std::uint8_t* index) { return mapEntryOf16(index); });
        return;
    }
}

std::size_t TgaImage::mapEntryOf8(std::uint8_t index) const {
    const int entry = m_index8[index];
    if (entry < 0)
        failIndex(index);
    return static_cast<std::size_t>(entry);
}

std::size_t TgaImage::mapEntryOf16(const std::uint8_t* index) const {
    const unsigned value = le16(index);
    const std::size_t entry = static_cast<std::uint16_t>(value - m_header.mapFirstIndex);
    if (value < m_header.mapFirstIndex || entry >= m_header.mapLength)
        failIndex(value);
    return entry;
}

// Palette indexes count from the map's first entry. In place too.
void TgaImage::indexesToPalette(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width) const {
    for (std::uint32_t x = 0; x < width; ++x)
        dst[x] = static_cast<std::uint8_t>(mapEntryOf8(src[x]));
}

// The map entries' colours, RGB or RGBA as the layout has them.
template <typename EntryOf>
void TgaImage::mapEntriesOf(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t width,
                            unsigned indexBytes, EntryOf entryOf) const {
    const unsigned outBytes = samplesPerPixel(m_info.layout);
    for (std::uint32_t x = 0; x < width; ++x)
        std::memcpy(dst + std::size_t{x} * outBytes,
                    m_mapRgba.data() + entryOf(src + std::size_t{x} * indexBytes) * 4, outBytes);
}

} // namespace pellucine
