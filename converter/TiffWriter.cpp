#include "TiffWriter.h"

#include "ConvertError.h"
#include "StripQueue.h"

#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pellucine {

namespace {

constexpr std::size_t kStripTargetBytes = std::size_t{1} << 20;

// What libtiff's callbacks learn about a failure, so the error names its real cause.
struct TiffFile {
    int fd = -1;
    int writeErrno = 0;
    std::string libtiffError;
};

TiffFile& fileOf(thandle_t handle) {
    return *static_cast<TiffFile*>(handle);
}

tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t size) {
    const ssize_t n = ::read(fileOf(handle).fd, buffer, static_cast<std::size_t>(size));
    return n;
}

tmsize_t writeProc(thandle_t handle, void* buffer, tmsize_t size) {
    TiffFile& file = fileOf(handle);
    const auto* p = static_cast<const char*>(buffer);
    tmsize_t left = size;
    while (left > 0) {
        const ssize_t n = ::write(file.fd, p, static_cast<std::size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            file.writeErrno = n < 0 ? errno : ENOSPC;
            return -1;
        }
        p += n;
        left -= n;
    }
    return size;
}

toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
    const off_t result = ::lseek(fileOf(handle).fd, static_cast<off_t>(offset), whence);
    return result < 0 ? static_cast<toff_t>(-1) : static_cast<toff_t>(result);
}

// The caller owns the descriptor and checks its close itself.
int closeProc(thandle_t) {
    return 0;
}

toff_t sizeProc(thandle_t handle) {
    struct stat st {};
    return ::fstat(fileOf(handle).fd, &st) == 0 ? static_cast<toff_t>(st.st_size) : 0;
}

int mapProc(thandle_t, void**, toff_t*) {
    return 0;
}

void unmapProc(thandle_t, void*, toff_t) {}

int errorHandler(TIFF*, void* userData, const char* module, const char* format, va_list args) {
    auto& file = *static_cast<TiffFile*>(userData);
    if (file.libtiffError.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        file.libtiffError = module && *module ? std::string(module) + ": " + text : std::string(text);
    }
    return 1; // handled: nothing reaches libtiff's global handler and stderr
}

int warningHandler(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct TiffCloser {
    void operator()(TIFF* tif) const { TIFFClose(tif); }
};
struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

[[noreturn]] void failWrite(const TiffFile& file, const char* what) {
    std::string reason;
    if (file.writeErrno != 0)
        reason = std::strerror(file.writeErrno);
    else if (!file.libtiffError.empty())
        reason = file.libtiffError;
    else
        reason = what;
    throw ConvertError(ErrorKind::Io, "cannot write TIFF: " + reason);
}

std::uint16_t tiffCompression(Compression compression) {
    switch (compression) {
    case Compression::None:
        return COMPRESSION_NONE;
    case Compression::Lzw:
        return COMPRESSION_LZW;
    case Compression::Deflate:
        return COMPRESSION_ADOBE_DEFLATE;
    case Compression::PackBits:
        return COMPRESSION_PACKBITS;
    case Compression::Zstd:
        return COMPRESSION_ZSTD;
    }
    return COMPRESSION_NONE;
}

class TagWriter {
public:
    TagWriter(TIFF* tif, const TiffFile& file) : m_tif(tif), m_file(file) {}

    template <typename... Values> void set(ttag_t tag, Values... values) {
        if (!TIFFSetField(m_tif, tag, values...))
            failWrite(m_file, "cannot set a TIFF tag");
    }
    void setText(ttag_t tag, const std::string& text) {
        if (!text.empty())
            set(tag, text.c_str());
    }

private:
    TIFF* m_tif;
    const TiffFile& m_file;
};

void writeTags(TIFF* tif, const TiffFile& file, const RasterInfo& info, Compression compression,
               std::uint32_t stripRows) {
    TagWriter tags(tif, file);
    const PixelLayout layout = info.layout;
    const bool palette = layout == PixelLayout::Palette8;
    const std::uint16_t bits = 8;
    tags.set(TIFFTAG_IMAGEWIDTH, info.width);
    tags.set(TIFFTAG_IMAGELENGTH, info.height);
    tags.set(TIFFTAG_BITSPERSAMPLE, bits);
    tags.set(TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(samplesPerPixel(layout)));
    tags.set(TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    tags.set(TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    tags.set(TIFFTAG_ROWSPERSTRIP, stripRows);
    tags.set(TIFFTAG_COMPRESSION, tiffCompression(compression));
    if (compression != Compression::None && compression != Compression::PackBits && !palette)
        tags.set(TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);

    switch (layout) {
    case PixelLayout::Grey:
    case PixelLayout::GreyAlpha:
        tags.set(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        break;
    case PixelLayout::Rgb:
    case PixelLayout::Rgba:
        tags.set(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        break;
    case PixelLayout::Palette8:
        tags.set(TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
        break;
    }
    if (hasAlpha(layout)) {
        const std::uint16_t extra = info.premultiplied ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA;
        tags.set(TIFFTAG_EXTRASAMPLES, std::uint16_t{1}, &extra);
    }
    if (palette) {
        // A TIFF colour map has 2^bits entries per channel, 16-bit values: 8-bit v becomes v * 257.
        const std::size_t size = std::size_t{1} << bits;
        std::vector<std::uint16_t> red(size), green(size), blue(size);
        for (std::size_t i = 0; i < info.palette.size() && i < size; ++i) {
            red[i] = static_cast<std::uint16_t>(info.palette[i][0] * 257);
            green[i] = static_cast<std::uint16_t>(info.palette[i][1] * 257);
            blue[i] = static_cast<std::uint16_t>(info.palette[i][2] * 257);
        }
        tags.set(TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    tags.setText(TIFFTAG_ARTIST, info.metadata.artist);
    tags.setText(TIFFTAG_IMAGEDESCRIPTION, info.metadata.description);
    tags.setText(TIFFTAG_DATETIME, info.metadata.dateTime);
    tags.setText(TIFFTAG_SOFTWARE, info.metadata.software);
}

} // namespace

std::uint32_t rowsPerStrip(const RasterInfo& info) {
    return static_cast<std::uint32_t>(
        std::clamp<std::size_t>(kStripTargetBytes / rowBytes(info), 1, info.height));
}

// Classic TIFF addresses 4 GiB. Compressed strips can outgrow the pixels (LZW at most by half), so the
// bound is pessimistic for them; BigTIFF is chosen only when that bound could overflow.
bool needsBigTiff(const RasterInfo& info, Compression compression) {
    const std::uint64_t pixelBytes = std::uint64_t{rowBytes(info)} * info.height;
    const std::uint64_t dataBound =
        compression == Compression::None ? pixelBytes : pixelBytes + pixelBytes / 2;
    const std::uint64_t strips = (info.height + rowsPerStrip(info) - 1) / rowsPerStrip(info);
    const std::uint64_t overhead = (std::uint64_t{1} << 20) + strips * 16;
    return dataBound + overhead > 0xFFFFFFFFull;
}

std::optional<Compression> compressionFromName(std::string_view name) {
    if (name == "none")
        return Compression::None;
    if (name == "lzw")
        return Compression::Lzw;
    if (name == "deflate")
        return Compression::Deflate;
    if (name == "packbits")
        return Compression::PackBits;
    if (name == "zstd")
        return Compression::Zstd;
    return std::nullopt;
}

void writeTiff(RowSource& source, int fd, const TiffOptions& options) {
    const RasterInfo& info = source.info();
    const std::uint16_t scheme = tiffCompression(options.compression);
    if (!TIFFIsCODECConfigured(scheme))
        throw ConvertError(ErrorKind::Unsupported, "this libtiff has no encoder for the chosen compression");

    const std::uint32_t stripRows = rowsPerStrip(info);

    TiffFile file{fd, 0, {}};
    std::unique_ptr<TIFFOpenOptions, OptionsFree> openOptions(TIFFOpenOptionsAlloc());
    if (!openOptions)
        throw std::bad_alloc();
    TIFFOpenOptionsSetErrorHandlerExtR(openOptions.get(), errorHandler, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(openOptions.get(), warningHandler, &file);
    const char* mode = needsBigTiff(info, options.compression) ? "w8" : "w";
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpenExt("output", mode, &file, readProc, writeProc,
                                                            seekProc, closeProc, sizeProc, mapProc, unmapProc,
                                                            openOptions.get()));
    if (!tif)
        failWrite(file, "cannot start the TIFF file");

    writeTags(tif.get(), file, info, options.compression, stripRows);

    StripQueue queue(source, stripRows);
    for (std::uint32_t turn = 0; turn < queue.strips(); ++turn) {
        // libtiff may work in the buffer (byte swapping, prediction); the queue refills it anyway.
        const StripQueue::Strip strip = queue.next();
        const std::uint32_t s = strip.index;
        std::uint8_t* data = strip.bytes.data();
        const auto size = static_cast<tmsize_t>(strip.bytes.size());
        // Uncompressed strips are the samples as they are: handing them over raw spares libtiff a copy.
        const tmsize_t written = options.compression == Compression::None
                                     ? TIFFWriteRawStrip(tif.get(), s, data, size)
                                     : TIFFWriteEncodedStrip(tif.get(), s, data, size);
        if (written < 0 || (options.compression == Compression::None && written != size))
            failWrite(file, "cannot write a strip");
    }
    if (!TIFFWriteDirectory(tif.get()))
        failWrite(file, "cannot write the TIFF directory");
    if (!TIFFFlush(tif.get()))
        failWrite(file, "cannot flush the TIFF file");
}

} // namespace pellucine
