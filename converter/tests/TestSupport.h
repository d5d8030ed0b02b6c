#pragma once

#include "cli/Cli.h"
#include "tiff/TiffHandle.h"

#include <tiffio.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace pellucine::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    const std::filesystem::path& path() const { return m_path; }
    std::string file(const std::string& name) const { return (m_path / name).string(); }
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

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor();
    int get() const { return m_fd; }

private:
    int m_fd;
};

// A program started with fork and exec, its standard output and error captured.
class ChildProcess {
public:
    // beforeExec runs in the child between fork and exec: async-signal-safe calls only.
    explicit ChildProcess(const std::vector<std::string>& argv, const std::function<void()>& beforeExec = {});
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess(); // kills and reaps a child still running

    pid_t pid() const { return m_pid; }
    // Past the timeout the child is killed with SIGKILL.
    ChildResult wait(std::chrono::milliseconds timeout = std::chrono::seconds(60));

private:
    FileDescriptor m_out;
    FileDescriptor m_err;
    pid_t m_pid = -1;
};

// Asks `condition` until it holds or 30 seconds have gone by; whether it held.
bool waitUntil(const std::function<bool()>& condition);

// `text` with every "{dir}" replaced by the test folder's path.
std::string inDir(std::string text, const TempDir& dir);

// The real pellucine-convert with these arguments, as the window starts it.
ChildResult runConverterExecutable(const std::vector<std::string>& args,
                                   const std::function<void()>& beforeExec = {});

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
