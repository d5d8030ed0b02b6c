// The batch form over small trees built here: what it finds, where each result lands, what it refuses and
// says.

#include "TestSupport.h"
#include "TgaBuilder.h"
#include "cli/Cli.h"
#include "run/BatchReport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <thread>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace pellucine::test {
namespace {

namespace fs = std::filesystem;

// How makeTree lays out each entry. Only Tga and HardLink entries record an image, so only they
// can be named as a result's source.
enum class Kind {
    Tga,      // a small image of its own
    Bad,      // 40 bytes no TGA reader takes
    Text,     // a file that is not a TGA, by name
    Folder,   // an empty one
    // The target is the link's text, relative to the link's own folder, for example "../elsewhere"
    // or "a.tga".
    Link,     // a symbolic link to `target`
    // Here the target is a path under the test's folder, for example "src/a.tga". The target must
    // come earlier in the tree, because makeTree copies its image with at().
    HardLink, // another name of `target`, under the test's folder
    // Only Unix folders can hold a FIFO: makeTree throws on Windows, so every case using one sets
    // linuxOnly.
    Fifo,
};

struct Entry {
    std::string path; // under the test's folder
    Kind kind;
    // Used only by Link and HardLink entries.
    std::string target{};
};

struct BatchCase {
    std::string name;
    std::vector<Entry> tree;
    // Each argument has {dir} expanded by inDir before the converter sees it.
    std::vector<std::string> args; // after -out tiff -j 2; {dir} stands for the test's folder
    int exitCode;
    // Iterated in key order and compared as a list with tiffFilesUnder's result, so paths are
    // relative to the test's folder and must be in that order.
    std::map<std::string, std::string> results; // every .tiff there must be afterwards -> the TGA it holds
    // Joined in order into one expected standard error, so the order of the lines matters as much
    // as their text.
    std::vector<std::string> lines;             // standard error, each after "pellucine-convert: "
    std::string linuxOnly{};                    // why Windows can't have the case, when it can't
};

// Lets gtest print a case by its name alone instead of its whole tree.
std::ostream& operator<<(std::ostream& os, const BatchCase& c) {
    return os << c.name;
}

// Lays out the tree; returns the image of each TGA by its path.
std::map<std::string, TgaBuilder> makeTree(const std::vector<Entry>& tree, const TempDir& dir) {
    std::map<std::string, TgaBuilder> images;
    for (const Entry& entry : tree) {
        const std::string path = dir.file(entry.path);
        fs::create_directories(pathOf(path).parent_path());
        switch (entry.kind) {
        case Kind::Tga:
            // The seed is one more than the number of images already recorded, so the first TGA
            // gets 1, the second 2, and every image in a tree has pixels of its own.
            images[entry.path] = noisyTrueColourImage(6, 4, static_cast<std::uint32_t>(images.size() + 1));
            writeFile(path, images[entry.path].build());
            break;
        case Kind::Bad:
            // Forty copies of one byte, which the converter must report as "not a TGA".
            writeFile(path, std::vector<std::uint8_t>(40, 0xEE));
            break;
        case Kind::Text:
            writeFile(path, {'t', 'e', 'x', 't'});
            break;
        case Kind::Folder:
            // The parent was made just above, so create_directory is enough.
            fs::create_directory(pathOf(path));
            break;
        case Kind::Link:
            createSymlink(entry.target, path);
            break;
        case Kind::HardLink:
            // The hard link records its target's image, so its output is checked against the same
            // pixels.
            fs::create_hard_link(pathOf(dir.file(entry.target)), pathOf(path));
            images[entry.path] = images.at(entry.target);
            break;
        case Kind::Fifo:
#ifdef _WIN32
            throw std::logic_error("Windows folders hold no FIFOs");
#else
            // A failed mkfifo throws, so the case fails instead of running on a tree without the
            // FIFO.
            if (::mkfifo(path.c_str(), 0644) != 0)
                throw std::runtime_error("mkfifo failed");
            break;
#endif
        }
    }
    return images;
}

class Batch : public testing::TestWithParam<BatchCase> {};

TEST_P(Batch, ConvertsWhatItFindsAndRefusesWhatWouldCollide) {
    const BatchCase& c = GetParam();
    // A non-empty reason hands the case to PELLUCINE_LINUX_ONLY with that reason.
    if (!c.linuxOnly.empty())
        PELLUCINE_LINUX_ONLY(c.linuxOnly);
    // Only cases that make symbolic links depend on the platform allowing them, so only they are
    // skipped when it does not.
    const bool links =
        std::any_of(c.tree.begin(), c.tree.end(), [](const Entry& e) { return e.kind == Kind::Link; });
    // symbolicLinksMissing gives the reason links can't be made here, and is empty when they can.
    if (const std::string missing = symbolicLinksMissing(); links && !missing.empty())
        GTEST_SKIP() << missing;
    TempDir dir;
    const std::map<std::string, TgaBuilder> images = makeTree(c.tree, dir);
    // Every case runs with two workers, so duplicates and collisions are found with conversions
    // running side by side.
    std::vector<std::string> args{"-out", "tiff", "-j", "2"};
    for (const std::string& arg : c.args)
        args.push_back(inDir(arg, dir));

    const CliResult result = runConverter(args);

    EXPECT_EQ(result.exitCode, c.exitCode);
    // The batch form writes everything on standard error and leaves standard output empty.
    EXPECT_EQ(result.out, "");
    std::string expectedErr;
    // Each expected line gets the program's prefix, {dir} expanded and a line feed, to match the
    // error stream byte for byte.
    for (const std::string& line : c.lines)
        expectedErr += "pellucine-convert: " + inDir(line, dir) + "\n";
    EXPECT_EQ(result.err, expectedErr);
    std::vector<std::string> expectedResults;
    for (const auto& [tiff, tga] : c.results)
        expectedResults.push_back(tiff);
    // ASSERT, so a missing or extra result stops the test before readTiff opens files that aren't
    // there.
    ASSERT_EQ(tiffFilesUnder(dir.path()), expectedResults);
    for (const auto& [tiff, tga] : c.results)
        EXPECT_EQ(readTiff(dir.file(tiff)).samples, rgbSamples(images.at(tga))) << tiff << " is not " << tga;
    // No temporary file may be left, even in cases with refusals or failed files.
    EXPECT_FALSE(anyTemporaryFile(dir.path()));
}

// Holds quotes, a line feed and a byte that is not UTF-8. File names must pass through as bytes,
// while messages escape a line feed as \n and a backslash as \\, so each message stays on one
// line.
const std::string kHostile = "-q \"x\" 'y'\n\xff";

// clang-format off
INSTANTIATE_TEST_SUITE_P(Trees, Batch, testing::Values(
    BatchCase{"MirroredLayout",
              {{"src/a.tga", Kind::Tga}, {"src/sub/b.tga", Kind::Tga}, {"src/sub/deep/c.tga", Kind::Tga},
               {"src/empty", Kind::Folder}, {"src/notes.txt", Kind::Text}},
              {"-d", "{dir}/out", "{dir}/src"}, ExitOk,
              {{"out/a.tiff", "src/a.tga"}, {"out/sub/b.tiff", "src/sub/b.tga"},
               {"out/sub/deep/c.tiff", "src/sub/deep/c.tga"}}, {}},
    BatchCase{"ExtensionInAnyLetterCase",
              {{"src/A.TGA", Kind::Tga}, {"src/b.Tga", Kind::Tga}, {"src/c.tgA", Kind::Tga},
               {"src/d.tga.txt", Kind::Tga}, {"src/e.targa", Kind::Tga}},
              {"-d", "{dir}/out", "{dir}/src"}, ExitOk,
              {{"out/A.tiff", "src/A.TGA"}, {"out/b.tiff", "src/b.Tga"}, {"out/c.tiff", "src/c.tgA"}}, {}},
    BatchCase{"HiddenFilesAndFolders",
              {{"src/.h.tga", Kind::Tga}, {"src/.cache/i.tga", Kind::Tga}, {"src/.tga", Kind::Tga}},
              {"-d", "{dir}/out", "{dir}/src"}, ExitOk,
              {{"out/.h.tiff", "src/.h.tga"}, {"out/.cache/i.tiff", "src/.cache/i.tga"},
               {"out/.tga.tiff", "src/.tga"}}, {}},
    BatchCase{"LinkedFolderNotFollowedLinkedFileIs",
              {{"src/a.tga", Kind::Tga}, {"elsewhere/e.tga", Kind::Tga}, {"src/linked", Kind::Link, "../elsewhere"},
               {"src/loop", Kind::Link, "."}, {"src/l.tga", Kind::Link, "a.tga"}},
              {"-d", "{dir}/out", "{dir}/src"}, ExitOk,
              {{"out/a.tiff", "src/a.tga"}, {"out/l.tiff", "src/a.tga"}}, {}},
    BatchCase{"BadFileAmongGoodOnes",
              {{"src/a.tga", Kind::Tga}, {"src/bad.tga", Kind::Bad}, {"src/c.tga", Kind::Tga}},
              {"-d", "{dir}/out", "{dir}/src"}, ExitSomeFailed,
              {{"out/a.tiff", "src/a.tga"}, {"out/c.tiff", "src/c.tga"}},
              {"{dir}/src/bad.tga: not a TGA", "1 of 3 files failed"}},
    BatchCase{"FifoAmongFilesIsRefusedUnopened",
              {{"src/a.tga", Kind::Tga}, {"src/p.tga", Kind::Fifo}},
              {"-d", "{dir}/out", "{dir}/src"}, ExitSomeFailed,
              {{"out/a.tiff", "src/a.tga"}},
              {"{dir}/src/p.tga: input is not a regular file", "1 of 2 files failed"},
              "Windows folders hold no FIFOs"},
    BatchCase{"SameOutputFromTwoFoldersRefusesBoth",
              {{"src/x.tga", Kind::Tga}, {"src/y.tga", Kind::Tga}, {"other/x.tga", Kind::Tga}},
              {"-d", "{dir}/out", "{dir}/src", "{dir}/other"}, ExitSomeFailed,
              {{"out/y.tiff", "src/y.tga"}},
              {"{dir}/src/x.tga: not converted: {dir}/other/x.tga has the same output {dir}/out/x.tiff",
               "{dir}/other/x.tga: not converted: {dir}/src/x.tga has the same output {dir}/out/x.tiff",
               "2 of 3 files failed"}},
    BatchCase{"SameOutputThroughALinkedOutputFolderRefusesBoth",
              {{"src/a/x.tga", Kind::Tga}, {"src/b/x.tga", Kind::Tga}, {"out/b", Kind::Folder},
               {"out/a", Kind::Link, "b"}},
              {"-d", "{dir}/out", "{dir}/src"}, ExitSomeFailed, {},
              {"{dir}/src/a/x.tga: not converted: {dir}/src/b/x.tga has the same output {dir}/out/a/x.tiff",
               "{dir}/src/b/x.tga: not converted: {dir}/src/a/x.tga has the same output {dir}/out/b/x.tiff",
               "2 of 2 files failed"}},
    BatchCase{"OutputLinkedToAnotherInputRefusesBoth",
              {{"src/a.tga", Kind::Tga}, {"src/q.tga", Kind::Tga}, {"out/q.tiff", Kind::Link, "../src/a.tga"}},
              {"-d", "{dir}/out", "{dir}/src"}, ExitSomeFailed, {},
              {"{dir}/src/a.tga: not converted: it is the output of {dir}/src/q.tga",
               "{dir}/src/q.tga: not converted: its output {dir}/out/q.tiff is the input {dir}/src/a.tga",
               "2 of 2 files failed"}},
    BatchCase{"OneInputReachedTwiceWithOneOutputIsConvertedOnceAndSaidSo",
              {{"src/a.tga", Kind::Tga}, {"src/sub/b.tga", Kind::Tga}},
              {"-d", "{dir}/out", "{dir}/src", "{dir}/src/a.tga", "{dir}/src/"}, ExitOk,
              {{"out/a.tiff", "src/a.tga"}, {"out/sub/b.tiff", "src/sub/b.tga"}},
              {"{dir}/src/a.tga: converted once: given twice, with the same output {dir}/out/a.tiff",
               "{dir}/src/a.tga: converted once: given twice, with the same output {dir}/out/a.tiff",
               "{dir}/src/sub/b.tga: converted once: given twice, with the same output {dir}/out/sub/b.tiff"}},
    // Links: each name with an output of its own gets it; one file with one output is converted once.
    BatchCase{"SameTextTwice",
              {{"src/a.tga", Kind::Tga}},
              {"{dir}/src/a.tga", "{dir}/src/a.tga"}, ExitOk, {{"src/a.tiff", "src/a.tga"}},
              {"{dir}/src/a.tga: converted once: given twice, with the same output {dir}/src/a.tiff"}},
    BatchCase{"HardLinkAndSymbolicLinkBesideTheirInputsEachGetTheirOutput",
              {{"src/a.tga", Kind::Tga}, {"src/b.tga", Kind::HardLink, "src/a.tga"}, {"src/c.tga", Kind::Link, "a.tga"}},
              {"{dir}/src/a.tga", "{dir}/src/b.tga", "{dir}/src/c.tga"}, ExitOk,
              {{"src/a.tiff", "src/a.tga"}, {"src/b.tiff", "src/a.tga"}, {"src/c.tiff", "src/a.tga"}}, {}},
    BatchCase{"HardLinkIntoOneFolderIsConvertedOnce",
              {{"x/a.tga", Kind::Tga}, {"y/a.tga", Kind::HardLink, "x/a.tga"}},
              {"-d", "{dir}/out", "{dir}/x/a.tga", "{dir}/y/a.tga"}, ExitOk, {{"out/a.tiff", "x/a.tga"}},
              {"{dir}/y/a.tga: converted once: the same file as {dir}/x/a.tga, with the same output {dir}/out/a.tiff"}},
    BatchCase{"SymbolicLinkIntoOneFolderIsConvertedOnce",
              {{"x/a.tga", Kind::Tga}, {"y/a.tga", Kind::Link, "../x/a.tga"}},
              {"-d", "{dir}/out", "{dir}/x", "{dir}/y"}, ExitOk, {{"out/a.tiff", "x/a.tga"}},
              {"{dir}/y/a.tga: converted once: the same file as {dir}/x/a.tga, with the same output {dir}/out/a.tiff"}},
    BatchCase{"FilesGivenDirectly",
              {{"src/a.tga", Kind::Tga}, {"src/sub/b.tga", Kind::Tga}, {"src/c.tga", Kind::Tga}},
              {"-d", "{dir}/out", "{dir}/src/sub/b.tga", "{dir}/src/a.tga"}, ExitOk,
              {{"out/a.tiff", "src/a.tga"}, {"out/b.tiff", "src/sub/b.tga"}}, {}},
    BatchCase{"BesideTheirInputsWithoutAnOutputFolder",
              {{"src/a.tga", Kind::Tga}, {"src/sub/b.TGA", Kind::Tga}, {"other/o.tga", Kind::Tga}},
              {"{dir}/src", "{dir}/other/o.tga"}, ExitOk,
              {{"src/a.tiff", "src/a.tga"}, {"src/sub/b.tiff", "src/sub/b.TGA"}, {"other/o.tiff", "other/o.tga"}},
              {}},
    BatchCase{"NamesAreBytesAndMessagesStayOneLine",
              {{"src/" + kHostile + ".tga", Kind::Tga}, {"src/bad\n\\.tga", Kind::Bad}},
              {"-d", "{dir}/out", "{dir}/src"}, ExitSomeFailed,
              {{"out/" + kHostile + ".tiff", "src/" + kHostile + ".tga"}},
              {"{dir}/src/bad\\n\\\\.tga: not a TGA", "1 of 2 files failed"},
              "Windows names hold no line feeds, quotes or bytes that are not UTF-8"},
    BatchCase{"NoTgaFileFound",
              {{"src/notes.txt", Kind::Text}, {"src/empty", Kind::Folder}},
              {"-d", "{dir}/out", "{dir}/src"}, ExitOk, {}, {"no .tga files found"}}
), [](const testing::TestParamInfo<BatchCase>& info) { return info.param.name; });
// clang-format on

TEST(BatchReport, OnATerminalTheProgressLineGivesWayToFailuresAndIsClearedAtTheEnd) {
    // The report writes as if to a terminal, with three files expected. Each progress line starts
    // with a carriage return so the next one overwrites it.
    std::ostringstream terminal;
    BatchReport report(terminal, true, 3);
    report.done("a.tga", Done::Converted, "a.tiff");
    report.failed("a\nb.tga", "truncated pixel data");
    report.done("a.tga", Done::Converted, "a.tiff");
    // One of the three files failed, so finish gives ExitSomeFailed.
    EXPECT_EQ(report.finish(), ExitSomeFailed);
    // A carriage return, as many spaces as the progress text, and another carriage return erase
    // the line in place. "1/3 files, 0 failed" and "3/3 files, 1 failed" are both 19 characters,
    // so one blank clears either.
    const std::string blank =
        std::string("\r").append(std::string("1/3 files, 0 failed").size(), ' ').append("\r");
    // The failed file counts toward the progress, so the next line reads 2/3 with 1 failed. The
    // name's line feed appears escaped as \n.
    EXPECT_EQ(terminal.str(), "\r1/3 files, 0 failed" + blank +
                                  "pellucine-convert: a\\nb.tga: truncated pixel data\n" +
                                  "\r2/3 files, 1 failed\r3/3 files, 1 failed" + blank +
                                  "pellucine-convert: 1 of 3 files failed\n");
}

// A large run-length 32-bit image with alpha everywhere, in several strips.
std::pair<TgaBuilder, std::vector<std::uint8_t>> largeRgba() {
    TgaBuilder b;
    // Type 10 with 32-bit pixels and 8 alpha bits: run-length true colour with alpha.
    b.imageType = 10;
    b.pixelBits = 32;
    b.alphaBits = 8;
    b.width = 600;
    b.height = 500;
    std::vector<std::uint8_t> samples;
    // There are 600 × 500 = 300000 noise values from seed 7, one per pixel.
    for (const std::uint32_t value : xorshiftNoise(std::size_t{b.width} * b.height, 7)) {
        // Runs of equal pixels as well as literal ones.
        const std::uint32_t pixel = (value & 3) == 0 ? 0x80402010u : value | 0x01000000u;
        b.pixels.push_back(pixel);
        // The expected samples take the value's bytes 2, 1, 0 and then 3, giving R, G, B, A for
        // each pixel.
        samples.insert(samples.end(),
                       {static_cast<std::uint8_t>(pixel >> 16), static_cast<std::uint8_t>(pixel >> 8),
                        static_cast<std::uint8_t>(pixel), static_cast<std::uint8_t>(pixel >> 24)});
    }
    return {b, samples};
}

// A large run-length colour-mapped image, top-down, with rows of another size than largeRgba()'s.
std::pair<TgaBuilder, std::vector<std::uint8_t>> largePalette() {
    TgaBuilder b;
    // Type 9 with 8-bit indexes: run-length colour-mapped. The TopLeft origin stores rows
    // top-down, unlike largeRgba's image.
    b.imageType = 9;
    b.pixelBits = 8;
    b.origin = Origin::TopLeft;
    // 777 pixels wide, against largeRgba's 600, so a reused row buffer would have the wrong size.
    b.width = 777;
    b.height = 640;
    b.mapEntryBits = 24;
    // 256 map entries of 24 bits each, with the top byte of each noise value masked off.
    for (const std::uint32_t value : xorshiftNoise(256, 11))
        b.mapEntries.push_back(value & 0xFFFFFF);
    std::vector<std::uint8_t> samples;
    const std::vector<std::uint32_t> values = xorshiftNoise(std::size_t{b.width} * b.height, 13);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // When the low three bits are below 3, three values in eight, the index is 5, which makes
        // runs. Otherwise it is the top byte, 0 to 255, so every index falls within the 256-entry
        // map.
        const std::uint32_t index = (values[i] & 7) < 3 ? 5 : values[i] >> 24;
        b.pixels.push_back(index);
        const std::uint32_t colour = b.mapEntries[index];
        // The expected samples are each index's map colour split into R, G and B.
        samples.insert(samples.end(),
                       {static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 8),
                        static_cast<std::uint8_t>(colour)});
    }
    return {b, samples};
}

// The parameter is the -c compression method.
class BuffersKept : public testing::TestWithParam<std::string> {};

// One worker (-j 1) takes the files in name order and keeps its buffers from one to the next: each result
// holds its own file's pixels, whatever the file before left in them.
TEST_P(BuffersKept, LargeThenSmallThenLargeInAnotherLayoutGiveTheirOwnPixels) {
    TempDir dir;
    // The middle image is only 5 by 3, so anything left over from the large first image would show
    // in its result if buffers were not refilled.
    const auto [first, firstSamples] = largeRgba();
    const TgaBuilder second = noisyTrueColourImage(5, 3, 3);
    const auto [third, thirdSamples] = largePalette();
    fs::create_directory(dir.path() / "src");
    writeFile(dir.file("src/a.tga"), first.build());
    writeFile(dir.file("src/b.tga"), second.build());
    writeFile(dir.file("src/c.tga"), third.build());

    const CliResult result =
        runConverter({"-out", "tiff", "-c", GetParam(), "-j", "1", "-d", dir.file("out"), dir.file("src")});
    ASSERT_EQ(result.exitCode, ExitOk) << result.err;

    const TiffImage a = readTiff(dir.file("out/a.tiff"));
    // Four samples per pixel show the alpha channel was kept.
    EXPECT_EQ(a.samplesPerPixel, 4);
    EXPECT_EQ(a.samples, firstSamples);
    EXPECT_EQ(readTiff(dir.file("out/b.tiff")).samples, rgbSamples(second));
    const TiffImage c = readTiff(dir.file("out/c.tiff"));
    // The colour map stays a palette in the TIFF. Its samples are compared after resolvedSamples,
    // against the map-expanded RGB samples.
    EXPECT_EQ(c.photometric, PHOTOMETRIC_PALETTE);
    EXPECT_EQ(c.resolvedSamples(), thirdSamples);
}

// The same three files are run under each of these five compression methods.
INSTANTIATE_TEST_SUITE_P(EveryMethod, BuffersKept,
                         testing::Values("none", "lzw", "deflate", "packbits", "zstd"));

} // namespace
} // namespace pellucine::test
