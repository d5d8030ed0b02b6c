#pragma once

#include "cli/Cli.h"
#include "files/System.h"
#include "tiff/TiffHandle.h"

#include <tiffio.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#ifndef _WIN32
#include <sys/types.h>
#endif

namespace pellucine::test {

// A path as the converter is given it and names it: UTF-8 (a lone surrogate of a Windows name as WTF-8
// carries it), with "/" between names on every system.
std::string utf8(const std::filesystem::path& path);
// The path such a string names.
std::filesystem::path pathOf(const std::string& utf8);

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    const std::filesystem::path& path() const { return m_path; }
    std::string file(const std::string& name) const { return utf8(m_path / pathOf(name)); }
    std::vector<std::string> entries() const; // sorted names

private:
    std::filesystem::path m_path;
};

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
// Whether a converter's temporary file (.pellucine-<hex>.tmp) is anywhere under root, in the folders that
// can be read.
bool anyTemporaryFile(const std::filesystem::path& root);
// Every regular file named *.tiff under root, relative to it, sorted; links are not followed.
std::vector<std::string> tiffFilesUnder(const std::filesystem::path& root);
std::vector<std::uint8_t> readFile(const std::string& path);

// When a file was last modified, and setting it: to the nanosecond on POSIX, to 100 ns on Windows.
FileTime modifiedTime(const std::string& path);
void setModifiedTime(const std::string& path, FileTime when);

// A symbolic link at `link` to `target`, relative to the link's folder or absolute; throws when it can't be
// made. symbolicLinksMissing() says beforehand why none can be made here, or is empty: Windows makes them
// only with a privilege or in developer mode, and wine makes none.
void createSymlink(const std::string& target, const std::string& link);
std::string symbolicLinksMissing();

#ifdef _WIN32
// Whether this process runs under wine, which lacks some of Windows' behaviour.
bool underWine();
#endif

// Ends the case on Windows, where it can't be had, saying why; nothing elsewhere.
#ifdef _WIN32
#define PELLUCINE_LINUX_ONLY(reason) GTEST_SKIP() << "Linux only: " << (reason)
#else
#define PELLUCINE_LINUX_ONLY(reason) static_cast<void>(0)
#endif

struct CliResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};
// The converter's command-line front, in process.
CliResult runConverter(const std::vector<std::string>& args, Terminals terminals = {});
// The window's form of the command line: -out tiff [-c COMPRESSION] -o OUT IN.
CliResult convert(const std::string& in, const std::string& out, const std::string& compression = {});

struct ChildResult : CliResult {
    int signal = 0; // the signal that ended the child, when one did
    bool timedOut = false;
};

// How a child starts besides its command line.
struct ChildOptions {
    std::string workingFolder{}; // empty: this process's
    // The whole of its standard input; none: this process's, or on Windows the null device rather than a
    // console the child could wait on.
    std::optional<std::string> input{};
    bool pipedInput = false;  // standard input a pipe, written with send(), ended by endInput()
    bool pipedOutput = false; // standard output a pipe, read with readOutput(), not captured
#ifdef _WIN32
    bool detached = false; // started with no console and no standard input, output or error
#else
    // Runs in the child between fork and exec, after the above: async-signal-safe calls only.
    std::function<void()> beforeExec{};
#endif
};

// A program started with its standard output and error captured: with fork and exec, or CreateProcessW
// and its command line quoted as the C runtime unquotes it.
class ChildProcess {
public:
#ifdef _WIN32
    using Id = unsigned long;
#else
    using Id = pid_t;
#endif

    explicit ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options = {});
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess(); // kills and reaps a child still running

    Id pid() const;
    // Past the timeout the child is killed (SIGKILL, TerminateProcess).
    ChildResult wait(std::chrono::milliseconds timeout = std::chrono::seconds(60));

    // With pipedInput: whether all of `bytes` went into the pipe; endInput() closes it.
    bool send(std::string_view bytes);
    void endInput();
    // With pipedOutput: what came since the last call, without waiting; closeOutput() closes the pipe.
    std::string readOutput();
    void closeOutput();

private:
    struct State; // of each system's own
    std::unique_ptr<State> m_state;
};

// Asks `condition` until it holds or 30 seconds have gone by; whether it held.
bool waitUntil(const std::function<bool()>& condition);

// `text` with every "{dir}" replaced by the test folder's path.
std::string inDir(std::string text, const TempDir& dir);

// The real pellucine-convert with these arguments, as the window starts it.
ChildResult runConverterExecutable(const std::vector<std::string>& args, const ChildOptions& options = {});

// TIFFOpen; throws when libtiff cannot open the file.
TiffHandle openTiff(const std::string& path, const char* mode);

// A TIFF as libtiff's own reader sees it.
struct TiffImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bitsPerSample = 0;
    std::uint16_t samplesPerPixel = 0;
    std::uint16_t photometric = 0;
    std::uint16_t compression = 0;
    std::uint16_t orientation = 0;
    std::uint16_t planarConfig = 0;
    std::uint32_t rowsPerStrip = 0;
    std::uint32_t strips = 0;
    bool bigTiff = false;
    int directories = 0;
    std::vector<std::uint16_t> extraSamples;
    std::vector<std::uint16_t> red, green, blue; // colour map
    std::string artist, description, dateTime, software, documentName;
    float xResolution = 0, yResolution = 0; // 0 when missing
    std::uint16_t resolutionUnit = 0;       // 0 when missing
    std::vector<std::uint8_t> samples;      // scanlines top to bottom, as stored
    // One value per channel per pixel; palette images resolved to 8-bit RGB through the colour map.
    std::vector<std::uint8_t> resolvedSamples() const;
};
TiffImage readTiff(const std::string& path);

// Whether the tests run in CI (CI=true), whose machine scripts/setup-debian.sh has given every reader.
inline bool inContinuousIntegration() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

} // namespace pellucine::test

// Ends the test when another project's program it reads outputs with is missing: skipped, with what to
// install, on a developer's machine; failed in CI, where a missing reader is a fault of the set-up.
#define PELLUCINE_REQUIRE_READER(path, what)                                                                 \
    do {                                                                                                     \
        if (std::filesystem::exists(path))                                                                   \
            break;                                                                                           \
        if (::pellucine::test::inContinuousIntegration())                                                    \
            GTEST_FAIL() << what << " is missing";                                                           \
        GTEST_SKIP() << what                                                                                 \
                     << " is missing, so this test is skipped (scripts/setup-debian.sh installs it)";        \
    } while (false)
