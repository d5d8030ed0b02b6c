/*
 * Shared helpers for the converter's tests: they write and read files, walk folder trees, run the
 * converter either inside this process through run() or as its own executable in a ChildProcess,
 * and read TIFF output back through libtiff into a TiffImage. Paths pass between std::filesystem
 * and strings through utf8() and pathOf(), so the names tests compare are in the converter's form.
 * Both folder walks share forEachEntry, which stops at an error instead of throwing. readTiff puts
 * separate planes back side by side, and resolvedSamples turns palette images into RGB, so tests
 * can compare samples whatever layout was written.
 */
#include "TestSupport.h"

#include "cli/Cli.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace pellucine::test {

// Lists only the folder's own entries, not what lies below them, and sorts them so tests can
// compare against a fixed list. An unreadable folder throws filesystem_error.
std::vector<std::string> TempDir::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_path))
        names.push_back(utf8(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // trunc drops any earlier content. The stream check after the write catches both a file that
    // could not be opened and a short write.
    std::ofstream file(pathOf(path), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

namespace {

// Every entry under root, in the folders that can be read, whatever changes there meanwhile.
void forEachEntry(const std::filesystem::path& root,
                  const std::function<void(const std::filesystem::directory_entry&)>& visit) {
    namespace fs = std::filesystem;
    // The error_code overloads make the walk stop quietly at its first error, such as a folder
    // removed mid-walk, instead of throwing. Entries visited before the error stay visited.
    std::error_code error;
    for (auto entry =
             fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
         !error && entry != fs::end(entry); entry.increment(error))
        visit(*entry);
}

} // namespace

bool anyTemporaryFile(const std::filesystem::path& root) {
    bool found = false;
    forEachEntry(root, [&](const std::filesystem::directory_entry& entry) {
        // Matches on the name prefix alone, for files and folders alike. Once a match is found,
        // later entries no longer change the answer.
        found = found || utf8(entry.path().filename()).starts_with(".pellucine-");
    });
    return found;
}

std::vector<std::string> tiffFilesUnder(const std::filesystem::path& root) {
    std::vector<std::string> results;
    forEachEntry(root, [&](const std::filesystem::directory_entry& entry) {
        // is_regular_file follows links, so the is_symlink check is what keeps links to files out.
        // The extension must be exactly ".tiff", so ".tif" and ".TIFF" are left out.
        if (entry.is_regular_file() && !entry.is_symlink() && entry.path().extension() == ".tiff")
            results.push_back(utf8(entry.path().lexically_relative(root)));
    });
    std::sort(results.begin(), results.end());
    return results;
}

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream file(pathOf(path), std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    // Reads the whole file as bytes; only a failed open throws.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

FileTime modifiedTime(const std::string& path) {
    // Links are followed, so a link reports its target's time.
    const std::optional<FileStatus> status = statusOf(path, Links::Follow);
    if (!status)
        throw std::runtime_error("cannot look at " + path);
    return status->modified;
}

CliResult runConverter(const std::vector<std::string>& args, Terminals terminals) {
    std::ostringstream out, err;
    CliResult result;
    // The front writes into string streams instead of the process's own output, so the result
    // carries everything it printed.
    result.exitCode = run(args, out, err, terminals);
    result.out = out.str();
    result.err = err.str();
    return result;
}

CliResult convert(const std::string& in, const std::string& out, const std::string& compression) {
    // For example, convert("in.png", "out.tiff", "C") builds -out tiff -c C -o out.tiff in.png; an
    // empty compression leaves out -c entirely.
    std::vector<std::string> args{"-out", "tiff"};
    if (!compression.empty())
        args.insert(args.end(), {"-c", compression});
    args.insert(args.end(), {"-o", out, in});
    return runConverter(args);
}

bool waitUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The condition is asked before each half-millisecond sleep, so one that already holds returns
    // at once.
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return false;
}

std::string inDir(std::string text, const TempDir& dir) {
    // Each five-character "{dir}" is replaced by the folder's UTF-8 path, so "{dir}/a.tiff"
    // becomes that path followed by "/a.tiff".
    for (auto at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}", at))
        text.replace(at, 5, utf8(dir.path()));
    return text;
}

ChildResult runConverterExecutable(const std::vector<std::string>& args, const ChildOptions& options) {
    // The built executable's path comes first as argv[0], followed by the arguments; wait() uses
    // its default 60-second timeout.
    std::vector<std::string> argv{PELLUCINE_CONVERT_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return ChildProcess(argv, options).wait();
}

namespace {

std::string textTag(TIFF* tif, ttag_t tag) {
    const char* text = nullptr;
    // Empty when the tag is absent or libtiff gives no text for it.
    return TIFFGetField(tif, tag, &text) && text ? std::string(text) : std::string();
}

} // namespace

TiffImage readTiff(const std::string& path) {
    const TiffHandle tif = openTiff(path, "r");
    TIFF* t = tif.get();
    TiffImage image;
    // Fields read with TIFFGetField stay 0 when their tag is missing, while the Defaulted calls
    // take libtiff's default value instead.
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &image.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &image.height);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &image.bitsPerSample);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &image.samplesPerPixel);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &image.photometric);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &image.compression);
    TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &image.orientation);
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &image.rowsPerStrip);
    image.strips = TIFFNumberOfStrips(t);
    image.bigTiff = TIFFIsBigTIFF(t) != 0;
    image.directories = TIFFNumberOfDirectories(t);
    std::uint16_t extraCount = 0;
    std::uint16_t* extra = nullptr;
    if (TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &extraCount, &extra))
        image.extraSamples.assign(extra, extra + extraCount);
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (TIFFGetField(t, TIFFTAG_COLORMAP, &red, &green, &blue)) {
        // A colour map has one entry per possible index, so 8 bits per sample gives 256 entries
        // per channel.
        const std::size_t entries = std::size_t{1} << image.bitsPerSample;
        image.red.assign(red, red + entries);
        image.green.assign(green, green + entries);
        image.blue.assign(blue, blue + entries);
    }
    image.artist = textTag(t, TIFFTAG_ARTIST);
    image.description = textTag(t, TIFFTAG_IMAGEDESCRIPTION);
    image.dateTime = textTag(t, TIFFTAG_DATETIME);
    image.software = textTag(t, TIFFTAG_SOFTWARE);
    image.documentName = textTag(t, TIFFTAG_DOCUMENTNAME);
    TIFFGetField(t, TIFFTAG_XRESOLUTION, &image.xResolution);
    TIFFGetField(t, TIFFTAG_YRESOLUTION, &image.yResolution);
    TIFFGetField(t, TIFFTAG_RESOLUTIONUNIT, &image.resolutionUnit);

    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &image.planarConfig);
    // Plane by plane, each plane is read top to bottom (compressed strips are read in order) and its
    // samples put back side by side.
    const bool planes = image.planarConfig == PLANARCONFIG_SEPARATE;
    // With separate planes each scanline holds one plane, so a full interleaved row is planeCount
    // lines long. For example, RGB of width 10 gives lineSize 10 and rowSize 30.
    const std::uint16_t planeCount = planes ? image.samplesPerPixel : 1;
    const auto lineSize = static_cast<std::size_t>(TIFFScanlineSize(t));
    const std::size_t rowSize = lineSize * planeCount;
    image.samples.resize(rowSize * image.height);
    std::vector<std::uint8_t> line(lineSize);
    for (std::uint16_t plane = 0; plane < planeCount; ++plane)
        for (std::uint32_t y = 0; y < image.height; ++y) {
            std::uint8_t* row = image.samples.data() + y * rowSize;
            // Contiguous rows are read straight into place; separate planes go through `line`
            // first.
            if (TIFFReadScanline(t, planes ? line.data() : row, y, plane) < 0)
                throw std::runtime_error("libtiff cannot read row " + std::to_string(y) + " of " + path);
            // Byte x of plane p lands at x * planeCount + p, so the samples end up pixel by pixel,
            // as a contiguous image would store them.
            if (planes)
                for (std::size_t x = 0; x < lineSize; ++x)
                    row[x * planeCount + plane] = line[x];
        }
    return image;
}

std::vector<std::uint8_t> TiffImage::resolvedSamples() const {
    // Non-palette images are returned as they were read.
    if (photometric != PHOTOMETRIC_PALETTE)
        return samples;
    std::vector<std::uint8_t> rgb;
    const std::size_t pixels = std::size_t{width} * height;
    for (std::size_t i = 0; i < pixels; ++i) {
        // Each byte of samples is one pixel's index into the colour map; at() throws out_of_range
        // for an index past the map's end.
        const std::size_t index = samples[i];
        // Each 16-bit map entry keeps only its high byte, so 0xFF00 becomes 0xFF.
        rgb.push_back(static_cast<std::uint8_t>(red.at(index) >> 8));
        rgb.push_back(static_cast<std::uint8_t>(green.at(index) >> 8));
        rgb.push_back(static_cast<std::uint8_t>(blue.at(index) >> 8));
    }
    return rgb;
}

} // namespace pellucine::test
