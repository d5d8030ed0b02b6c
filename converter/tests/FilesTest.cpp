// What happens to files around a conversion: the kinds of file IN and OUT may be, links, modes and owners,
// failures part way, signals, and a full disk as RLIMIT_FSIZE makes one. Through the real executable. Windows
// has the kinds of file, links, failures and folders it can hold; the rest is Linux only.

#include "TestSupport.h"
#include "TgaBuilder.h"
#include "cli/Cli.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <thread>
#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <grp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace pellucine::test {
namespace {

namespace fs = std::filesystem;

// True colour that compresses badly, so that writing it takes a while.
std::vector<std::uint8_t> noisyImage(std::uint16_t width, std::uint16_t height) {
    return noisyTrueColourImage(width, height, 2463534242u).build();
}

#ifdef _WIN32
// Everything under a folder, links not followed: each entry's attributes, with the bytes of files.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const DWORD attributes = ::GetFileAttributesW(entry.path().c_str());
        std::string description = std::to_string(attributes);
        if (!(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
            const std::vector<std::uint8_t> bytes = readFile(utf8(entry.path()));
            description.append(" ").append(bytes.begin(), bytes.end());
        }
        entries[utf8(entry.path().lexically_relative(root))] = description;
    }
    return entries;
}
#else
// Everything under a folder as lstat shows it, links not followed, with the bytes of regular files.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) != 0)
            throw std::runtime_error("lstat failed on " + entry.path().string());
        std::string description = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + ":" +
                                  std::to_string(st.st_gid) + " " + std::to_string(st.st_rdev);
        if (S_ISREG(st.st_mode)) {
            const std::vector<std::uint8_t> bytes = readFile(entry.path().string());
            description.append(" ").append(bytes.begin(), bytes.end());
        } else if (S_ISLNK(st.st_mode)) {
            description += " -> " + fs::read_symlink(entry.path()).string();
        }
        entries[entry.path().lexically_relative(root).string()] = description;
    }
    return entries;
}

constexpr mode_t kUmask = 027;
constexpr uid_t kNobody = 65534;
#endif

enum class In { Tga, Missing, Folder, Fifo, Device };
enum class Out {
    New,
    Regular, // 0600, and owned by nobody when the test runs as root
    InMissingFolder,
    InLockedFolder, // a folder without write permission, tried without root's privileges
    Folder,
    Fifo,
    Socket,
    Device,
    Link,         // to a regular file
    DanglingLink, // to a name in an existing folder
    LinkChain,    // relative, then absolute, to a regular file in another folder
    LinkToInput,
    HardLinkToInput,
    Input,
};

struct FileCase {
    std::string name;
    In in;
    Out out;
    int exitCode;
    std::string reason;      // after "pellucine-convert: IN: "; {dir} stands for the test's folder
    std::string linuxOnly{}; // why Windows can't have the case, when it can't
};

std::ostream& operator<<(std::ostream& os, const FileCase& c) {
    return os << c.name;
}

struct Scene {
    std::string in;
    std::string out;
    std::string written; // where a result must land: OUT, or the last target of its links
};

#ifdef _WIN32
// Windows folders hold none of these; the cases that need them are Linux only.
bool makeDevice(const std::string&) {
    throw std::logic_error("no device files in Windows folders");
}

void makeSocket(const std::string&) {
    throw std::logic_error("no sockets in Windows folders");
}

void makeFifo(const std::string&) {
    throw std::logic_error("no FIFOs in Windows folders");
}
#else
bool makeDevice(const std::string& path) {
    return ::mknod(path.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) == 0; // what /dev/null is
}

void makeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    if (!bound)
        throw std::runtime_error("cannot bind a socket at " + path);
}

void makeFifo(const std::string& path) {
    if (::mkfifo(path.c_str(), 0644) != 0)
        throw std::runtime_error("mkfifo failed");
}
#endif

std::string prepareInput(In kind, const TempDir& dir) {
    switch (kind) {
    case In::Tga:
        writeFile(dir.file("in.tga"), smallTrueColourImage().build());
        fs::permissions(pathOf(dir.file("in.tga")), fs::perms(0644));
        return dir.file("in.tga");
    case In::Missing:
        return dir.file("absent.tga");
    case In::Folder:
        fs::create_directory(pathOf(dir.file("folder.tga")));
        return dir.file("folder.tga");
    case In::Fifo:
        makeFifo(dir.file("fifo.tga"));
        return dir.file("fifo.tga");
    case In::Device:
        return makeDevice(dir.file("device.tga")) ? dir.file("device.tga") : std::string();
    }
    return {};
}

// Lays out the files a case names; nullopt when this machine can't (no mknod).
std::optional<Scene> prepare(const FileCase& c, const TempDir& dir) {
    Scene scene{prepareInput(c.in, dir), dir.file("out.tiff"), dir.file("out.tiff")};
    if (scene.in.empty())
        return std::nullopt;
    const std::vector<std::uint8_t> old{'o', 'l', 'd'};
    switch (c.out) {
    case Out::New:
        break;
    case Out::Regular:
        writeFile(scene.out, old);
        fs::permissions(pathOf(scene.out), fs::perms(0600));
#ifndef _WIN32
        if (::geteuid() == 0 && ::chown(scene.out.c_str(), kNobody, kNobody) != 0)
            throw std::runtime_error("chown failed");
#endif
        break;
    case Out::InMissingFolder:
        scene.out = scene.written = dir.file("absent/out.tiff");
        break;
    case Out::InLockedFolder:
        fs::create_directory(pathOf(dir.file("locked")));
        fs::permissions(pathOf(dir.file("locked")), fs::perms(0555));
        scene.out = scene.written = dir.file("locked/out.tiff");
        break;
    case Out::Folder:
        fs::create_directory(pathOf(scene.out));
        break;
    case Out::Fifo:
        makeFifo(scene.out);
        break;
    case Out::Socket:
        makeSocket(scene.out);
        break;
    case Out::Device:
        if (!makeDevice(scene.out))
            return std::nullopt;
        break;
    case Out::Link:
        writeFile(dir.file("target.tiff"), old);
        createSymlink("target.tiff", scene.out);
        scene.written = dir.file("target.tiff");
        break;
    case Out::DanglingLink:
        fs::create_directory(pathOf(dir.file("sub")));
        createSymlink("sub/new.tiff", scene.out);
        scene.written = dir.file("sub/new.tiff");
        break;
    case Out::LinkChain:
        fs::create_directories(pathOf(dir.file("sub")));
        fs::create_directories(pathOf(dir.file("real")));
        writeFile(dir.file("real/target.tiff"), old);
        createSymlink(dir.file("real/target.tiff"), dir.file("sub/middle"));
        createSymlink("sub/middle", scene.out);
        scene.written = dir.file("real/target.tiff");
        break;
    case Out::LinkToInput:
        createSymlink("in.tga", scene.out);
        break;
    case Out::HardLinkToInput:
        fs::create_hard_link(pathOf(scene.in), pathOf(scene.out));
        break;
    case Out::Input:
        scene.out = scene.written = scene.in;
        break;
    }
    return scene;
}

class Files : public testing::TestWithParam<FileCase> {};

bool throughLinks(Out out) {
    return out == Out::Link || out == Out::DanglingLink || out == Out::LinkChain || out == Out::LinkToInput;
}

TEST_P(Files, ConvertOrRefuseLeavingEverythingElseAsItWas) {
    const FileCase& c = GetParam();
    if (!c.linuxOnly.empty())
        PELLUCINE_LINUX_ONLY(c.linuxOnly);
    if (const std::string missing = symbolicLinksMissing(); throughLinks(c.out) && !missing.empty())
        GTEST_SKIP() << missing;
    TempDir dir;
    fs::permissions(dir.path(), fs::perms(0755)); // reachable without root's privileges
    const std::optional<Scene> scene = prepare(c, dir);
    if (!scene)
        GTEST_SKIP() << "mknod is not permitted here";
#ifndef _WIN32
    struct stat replaced {};
    const bool replacing = ::stat(scene->written.c_str(), &replaced) == 0;
#endif
    auto before = snapshot(dir.path());

#ifdef _WIN32
    ChildProcess converter({PELLUCINE_CONVERT_EXE, "-out", "tiff", "-o", scene->out, scene->in});
#else
    // Root writes into any folder, so that case runs as nobody, with a copy of the converter anyone may run.
    const bool unprivileged = c.out == Out::InLockedFolder && ::geteuid() == 0;
    TempDir tools;
    std::string converterPath = PELLUCINE_CONVERT_EXE;
    if (unprivileged) {
        fs::permissions(tools.path(), fs::perms(0755));
        converterPath = tools.file("pellucine-convert");
        fs::copy_file(PELLUCINE_CONVERT_EXE, converterPath);
    }
    ChildProcess converter({converterPath, "-out", "tiff", "-o", scene->out, scene->in}, {.beforeExec = [&] {
                               ::umask(kUmask);
                               if (unprivileged && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 ||
                                                    ::setuid(kNobody) != 0))
                                   ::_exit(125);
                           }});
#endif
    const ChildResult result = converter.wait();

    ASSERT_FALSE(result.timedOut) << "the converter hung";
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    std::string reason = c.reason;
    if (const auto at = reason.find("{dir}"); at != std::string::npos)
        reason.replace(at, 5, utf8(dir.path()));
    EXPECT_EQ(result.err, reason.empty() ? "" : "pellucine-convert: " + scene->in + ": " + reason + "\n");
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(anyTemporaryFile(dir.path()));

    auto after = snapshot(dir.path());
    if (c.exitCode == ExitOk) {
        EXPECT_EQ(readTiff(scene->written).samples, rgbSamples(smallTrueColourImage()));
#ifndef _WIN32 // modes and owners; Windows has access lists, which WindowsProcessTest sees kept
        struct stat written {};
        ASSERT_EQ(::stat(scene->written.c_str(), &written), 0);
        EXPECT_EQ(written.st_mode & 07777, replacing ? replaced.st_mode & 07777 : 0666 & ~kUmask);
        EXPECT_EQ(written.st_uid, replacing ? replaced.st_uid : ::geteuid());
        EXPECT_EQ(written.st_gid, replacing ? replaced.st_gid : ::getegid());
#endif
        const std::string name = utf8(pathOf(scene->written).lexically_relative(dir.path()));
        before.erase(name);
        after.erase(name);
    }
    EXPECT_EQ(after, before) << "something besides the result changed";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Kinds, Files, testing::Values(
    FileCase{"NewOutputTakesTheUmask", In::Tga, Out::New, ExitOk, ""},
    FileCase{"ReplacedOutputKeepsModeOwnerAndGroup", In::Tga, Out::Regular, ExitOk, ""},
    FileCase{"LinkStaysAndItsTargetIsReplaced", In::Tga, Out::Link, ExitOk, ""},
    FileCase{"DanglingLinkGetsItsTarget", In::Tga, Out::DanglingLink, ExitOk, "",
             "Windows follows a link only to what exists"},
    FileCase{"ChainOfLinksIsFollowedToTheEnd", In::Tga, Out::LinkChain, ExitOk, ""},
    FileCase{"OutputIsTheInput", In::Tga, Out::Input, ExitIo, "output is the input file"},
    FileCase{"OutputIsALinkToTheInput", In::Tga, Out::LinkToInput, ExitIo, "output is the input file"},
    FileCase{"OutputIsAHardLinkToTheInput", In::Tga, Out::HardLinkToInput, ExitIo, "output is the input file"},
    FileCase{"OutputIsAFolder", In::Tga, Out::Folder, ExitIo, "output is a folder, not a file"},
    FileCase{"OutputIsAFifo", In::Tga, Out::Fifo, ExitIo, "output is not a regular file",
             "Windows folders hold no FIFOs"},
    FileCase{"OutputIsASocket", In::Tga, Out::Socket, ExitIo, "output is not a regular file",
             "Windows folders hold no sockets"},
    FileCase{"OutputIsADevice", In::Tga, Out::Device, ExitIo, "output is not a regular file",
             "Windows folders hold no device files (WindowsProcessTest gives device names)"},
    FileCase{"OutputFolderIsMissing", In::Tga, Out::InMissingFolder, ExitIo, "output folder {dir}/absent does not exist"},
    FileCase{"OutputFolderIsNotWritable", In::Tga, Out::InLockedFolder, ExitIo,
             "cannot create a file in output folder {dir}/locked: Permission denied",
             "a folder's mode bits: Windows has access lists"},
    FileCase{"InputIsMissing", In::Missing, Out::New, ExitIo, "cannot open input: No such file or directory"},
    FileCase{"InputIsAFolder", In::Folder, Out::New, ExitIo, "input is a folder, not a file"},
    FileCase{"InputIsAFifo", In::Fifo, Out::New, ExitIo, "input is not a regular file",
             "Windows folders hold no FIFOs"},
    FileCase{"InputIsADevice", In::Device, Out::New, ExitIo, "input is not a regular file",
             "Windows folders hold no device files (WindowsProcessTest gives device names)"}
), [](const testing::TestParamInfo<FileCase>& info) { return info.param.name; });
// clang-format on

// Uncompressed colour-mapped data whose last scanline holds an index outside the map: the failure
// comes only after the output file has been started.
std::vector<std::uint8_t> failsWhileWriting() {
    TgaBuilder b;
    b.imageType = 1;
    b.pixelBits = 8;
    b.mapEntryBits = 24;
    b.mapEntries = {bgr24(1, 1, 1)};
    b.width = 1200;
    b.height = 1000;
    b.origin = Origin::TopLeft;
    b.pixels.assign(std::size_t{b.width} * b.height, 0);
    b.pixels.back() = 1;
    return b.build();
}

#ifdef _WIN32
// Windows has no limit on the size of the files a process writes; the case is Linux only.
constexpr void (*limitFileSize)() = nullptr;
#else
// A limit on the size of files the converter may write, set in the child: the disk is full.
void limitFileSize() {
    const rlimit limit{64 * 1024, 64 * 1024};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        ::_exit(125);
}
#endif

struct FailureCase {
    std::string name;
    std::vector<std::uint8_t> (*input)();
    void (*beforeExec)();
    int exitCode;
    std::string reason;
    std::string linuxOnly{}; // why Windows can't have the case, when it can't
};

std::ostream& operator<<(std::ostream& os, const FailureCase& c) {
    return os << c.name;
}

class ExistingOutput : public testing::TestWithParam<FailureCase> {};

TEST_P(ExistingOutput, SurvivesAFailedConversionUntouched) {
    const FailureCase& c = GetParam();
    if (!c.linuxOnly.empty())
        PELLUCINE_LINUX_ONLY(c.linuxOnly);
    TempDir dir;
    writeFile(dir.file("in.tga"), c.input());
    const std::vector<std::uint8_t> previous{'o', 'l', 'd'};
    writeFile(dir.file("out.tiff"), previous);

    ChildOptions options;
#ifndef _WIN32
    if (c.beforeExec)
        options.beforeExec = c.beforeExec;
#endif
    const ChildResult result =
        runConverterExecutable({"-out", "tiff", "-o", dir.file("out.tiff"), dir.file("in.tga")}, options);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.err, "pellucine-convert: " + dir.file("in.tga") + ": " + c.reason + "\n");
    EXPECT_EQ(readFile(dir.file("out.tiff")), previous);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.tga", "out.tiff"}));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Failures, ExistingOutput, testing::Values(
    FailureCase{"BeforeWriting", [] { return std::vector<std::uint8_t>(40, 0xEE); }, nullptr, ExitUnsupported,
                "not a TGA"},
    FailureCase{"WhileWriting", failsWhileWriting, nullptr, ExitMalformed, "colour index 1 outside the colour map"},
    FailureCase{"DiskFull", [] { return noisyImage(200, 200); }, limitFileSize, ExitIo,
                "cannot write TIFF: File too large", "a full disk made with RLIMIT_FSIZE, which Windows lacks"}
), [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });
// clang-format on

TEST(Paths, RelativeOutputLandsInTheWorkingFolder) {
    TempDir dir;
    writeFile(dir.file("in.tga"), smallTrueColourImage().build());
    const ChildResult result = runConverterExecutable({"-out", "tiff", "-o", "out.tiff", "in.tga"},
                                                      {.workingFolder = utf8(dir.path())});
    ASSERT_EQ(result.exitCode, ExitOk) << result.err;
    EXPECT_EQ(readTiff(dir.file("out.tiff")).samples, rgbSamples(smallTrueColourImage()));
}

#ifndef _WIN32 // signals, which Windows lacks (WindowsProcessTest ends a converter with TerminateProcess)
bool waitForTemporaryFile(const TempDir& dir) {
    return waitUntil([&] { return anyTemporaryFile(dir.path()); });
}

class Signals : public testing::TestWithParam<int> {};

TEST_P(Signals, DuringAWriteRemoveTheTemporaryFileAndLeaveTheOldOutput) {
    TempDir dir;
    writeFile(dir.file("in.tga"), noisyImage(2000, 2000)); // a second or so to compress
    const std::vector<std::uint8_t> previous{'o', 'l', 'd'};
    writeFile(dir.file("out.tiff"), previous);

    ChildProcess converter({PELLUCINE_CONVERT_EXE, "-out", "tiff", "-c", "deflate", "-o",
                            dir.file("out.tiff"), dir.file("in.tga")});
    ASSERT_TRUE(waitForTemporaryFile(dir)) << "no temporary file appeared";
    ::kill(converter.pid(), GetParam());
    const ChildResult result = converter.wait();

    EXPECT_EQ(result.signal, 0) << "ended by the signal, not by the converter";
    EXPECT_EQ(result.exitCode, 128 + GetParam()) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFile(dir.file("out.tiff")), previous);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.tga", "out.tiff"}));
}

INSTANTIATE_TEST_SUITE_P(Ending, Signals, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });
#endif

} // namespace
} // namespace pellucine::test
