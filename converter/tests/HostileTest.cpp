// The converter started as a careless or hostile user might start it: standard streams closed, the output
// folder moved while a file is written, names that would drive a terminal, a full standard output, a
// folder given inside another, a folder that cannot be read, far more threads than cores. Through the real
// executable, each case to what it must write and say. Windows has the cases it can set up; the rest,
// which stop the converter, drop its privileges, or make what Windows can't hold, are Linux only.

#include "TestSupport.h"
#include "TgaBuilder.h"
#include "cli/Cli.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <thread>
#ifndef _WIN32
#include <grp.h>
#include <unistd.h>
#endif

namespace pellucine::test {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
constexpr uid_t kNobody = 65534;
#endif

enum class Start {
    Plain,
    StreamsClosed,       // standard input, output and error all closed
    OutputToAFullDevice, // standard output redirected by a shell to /dev/full
    Unprivileged,        // as nobody when the tests run as root, who reads every folder
    MemoryMeasured,      // its peak memory written to peak-kib in the test's folder
};

struct HostileCase {
    std::string name;
    // Lays out the files under the test's folder; the command line after the program's name.
    std::function<std::vector<std::string>(const TempDir&)> prepare;
    Start start;
    // When given, runs once a temporary file has appeared, with the converter stopped meanwhile.
    std::function<void(const TempDir&, ChildProcess::Id)> whileWriting;
    int exitCode;
    std::vector<std::string> lines; // standard error, each after "pellucine-convert: "; {dir} is the folder
    std::function<void(const TempDir&, const ChildResult&)> check = {};
    std::string linuxOnly = {}; // why Windows can't have the case, when it can't
};

std::ostream& operator<<(std::ostream& os, const HostileCase& c) {
    return os << c.name;
}

void put(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(pathOf(path).parent_path());
    writeFile(path, bytes);
}

// 40 bytes no TGA reader takes: "not a TGA".
std::vector<std::uint8_t> unreadable() {
    return std::vector<std::uint8_t>(40, 0xEE);
}

// Noise at Deflate's default level: long enough to write that the converter can be caught at it.
TgaBuilder slowImage() {
    return noisyTrueColourImage(2000, 2000, 7);
}

#ifndef _WIN32
// The converter, once it has stopped; whether it did before the deadline.
bool stopped(pid_t pid) {
    ::kill(pid, SIGSTOP);
    return waitUntil([pid] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const auto end = text.rfind(')'); // the state follows the command's name, which may hold spaces
        return end != std::string::npos && end + 2 < text.size() && text[end + 2] == 'T';
    });
}

#endif

std::string descriptorTarget(ChildProcess::Id pid, int fd) {
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), error).string();
}

void moveFolder(const TempDir& dir, const std::string& from, const std::string& to) {
    fs::rename(pathOf(dir.file(from)), pathOf(dir.file(to)));
}

#ifndef _WIN32
// The folder and the converter a run as nobody needs: reachable by anyone.
struct Privileges {
    TempDir tools;
    std::string converter = PELLUCINE_CONVERT_EXE;
    bool dropped = false;

    explicit Privileges(Start start) {
        dropped = start == Start::Unprivileged && ::geteuid() == 0;
        if (!dropped)
            return;
        fs::permissions(tools.path(), fs::perms(0755));
        converter = tools.file("pellucine-convert");
        fs::copy_file(PELLUCINE_CONVERT_EXE, converter);
    }
};

std::vector<std::string> commandLine(Start start, const TempDir& dir, const std::string& converter,
                                     const std::vector<std::string>& args) {
    std::vector<std::string> argv{converter};
    if (start == Start::OutputToAFullDevice)
        argv = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full", converter};
    if (start == Start::MemoryMeasured)
        argv = {PELLUCINE_PEAK_MEMORY, dir.file("peak-kib"), converter};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

long numberIn(const std::string& path) {
    const std::vector<std::uint8_t> bytes = readFile(path);
    return std::stol(std::string(bytes.begin(), bytes.end()));
}

// Peak memory in KiB of a conversion with `threads`, as Start::MemoryMeasured measures it.
long peakMemoryKiB(const TempDir& dir, const std::string& threads) {
    const std::string peak = dir.file("peak-" + threads);
    const ChildResult result = ChildProcess({PELLUCINE_PEAK_MEMORY, peak, PELLUCINE_CONVERT_EXE, "-out",
                                             "tiff", "-c", "deflate", "-l", "1", "-j", threads, "-o",
                                             dir.file("out-" + threads + ".tiff"), dir.file("in.tga")})
                                   .wait();
    EXPECT_EQ(result.exitCode, ExitOk) << result.err;
    return numberIn(peak);
}
#endif

class Hostile : public testing::TestWithParam<HostileCase> {};

TEST_P(Hostile, NothingIsWrittenWhereNotAskedAndNoFailureGoesUntold) {
    const HostileCase& c = GetParam();
    if (!c.linuxOnly.empty())
        PELLUCINE_LINUX_ONLY(c.linuxOnly);
    TempDir dir;
    fs::permissions(dir.path(), fs::perms(0755));
    std::vector<std::string> args;
    for (const std::string& arg : c.prepare(dir))
        args.push_back(inDir(arg, dir));
#ifdef _WIN32
    args.insert(args.begin(), PELLUCINE_CONVERT_EXE);
    ChildProcess converter(args);
#else
    const Privileges privileges(c.start);

    ChildProcess converter(commandLine(c.start, dir, privileges.converter, args), {.beforeExec = [&] {
                               if (c.start == Start::StreamsClosed)
                                   for (int fd = 0; fd <= 2; ++fd)
                                       ::close(fd);
                               if (privileges.dropped && (::setgroups(0, nullptr) != 0 ||
                                                          ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
                                   ::_exit(125);
                           }});
    if (c.whileWriting) {
        ASSERT_TRUE(waitUntil([&] { return anyTemporaryFile(dir.path()); })) << "no temporary file appeared";
        ASSERT_TRUE(stopped(converter.pid())) << "the converter did not stop";
        ASSERT_TRUE(anyTemporaryFile(dir.path())) << "the converter finished before it could be stopped";
        c.whileWriting(dir, converter.pid());
        ::kill(converter.pid(), SIGCONT);
    }
#endif
    const ChildResult result = converter.wait();

    ASSERT_FALSE(result.timedOut) << "the converter hung";
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    std::string expectedErr;
    for (const std::string& line : c.lines)
        expectedErr += "pellucine-convert: " + inDir(line, dir) + "\n";
    EXPECT_EQ(result.err, expectedErr);
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(anyTemporaryFile(dir.path()));
    if (c.check)
        c.check(dir, result);
}

// One slow single-form conversion into the folder "o", which the rows below move away mid-write.
std::vector<std::string> slowSingleIntoFolderO(const TempDir& dir) {
    put(dir.file("in.tga"), slowImage().build());
    fs::create_directory(dir.file("o"));
    return {"-out", "tiff", "-c", "deflate", "-o", "{dir}/o/big.tiff", "{dir}/in.tga"};
}

void nothingLeftInMovedO(const TempDir& dir, const ChildResult&) {
    EXPECT_TRUE(fs::is_empty(dir.file("o.moved")));
}

const std::string kStopped = "the converter stopped mid-write (SIGSTOP)";
#ifdef _WIN32
// Windows refuses a name with control characters as invalid rather than look for it.
const std::string kNotFound = "Invalid argument";
#else
const std::string kNotFound = "No such file or directory";
#endif

// clang-format off
std::vector<HostileCase> hostileCases() {
    return {
    // A file opened while descriptor 2 is closed would be given it, and another thread's error line
    // would be written into it: a TIFF beginning with "pellucine-convert: ...".
    HostileCase{"StandardStreamsClosed",
        [](const TempDir& dir) {
            put(dir.file("src/a.tga"), slowImage().build());
            put(dir.file("src/b.tga"), smallTrueColourImage().build());
            fs::create_directories(dir.file("out/b.tiff")); // so that b fails while a is written
            return std::vector<std::string>{"-out", "tiff", "-c", "deflate", "-j", "2", "-d", "{dir}/out",
                                            "{dir}/src"};
        },
        Start::StreamsClosed,
        [](const TempDir&, ChildProcess::Id pid) {
            for (int fd = 0; fd <= 2; ++fd)
                EXPECT_EQ(descriptorTarget(pid, fd), "/dev/null") << "descriptor " << fd;
        },
        ExitSomeFailed, {},
        [](const TempDir& dir, const ChildResult&) {
            EXPECT_EQ(readTiff(dir.file("out/a.tiff")).samples, rgbSamples(slowImage()));
            EXPECT_TRUE(fs::is_directory(dir.file("out/b.tiff")));
        },
        kStopped + ", its descriptors read in /proc"},
    HostileCase{"OutputFolderMovedWhileWriting",
        slowSingleIntoFolderO,
        Start::Plain,
        [](const TempDir& dir, ChildProcess::Id) { moveFolder(dir, "o", "o.moved"); },
        ExitIo, {"{dir}/in.tga: cannot replace {dir}/o/big.tiff: No such file or directory"},
        nothingLeftInMovedO, kStopped + ", and Windows keeps a folder in use from being moved"},
#ifndef _WIN32 // SIGTERM, which Windows lacks
    HostileCase{"OutputFolderMovedThenSignalled",
        slowSingleIntoFolderO,
        Start::Plain,
        [](const TempDir& dir, ChildProcess::Id pid) {
            moveFolder(dir, "o", "o.moved");
            ::kill(pid, SIGTERM); // taken once the converter goes on
        },
        128 + SIGTERM, {},
        nothingLeftInMovedO},
#endif
    HostileCase{"BatchOutputFolderMovedWhileWriting",
        [](const TempDir& dir) {
            put(dir.file("src/big.tga"), slowImage().build());
            return std::vector<std::string>{"-out", "tiff", "-c", "deflate", "-d", "{dir}/out", "{dir}/src"};
        },
        Start::Plain,
        [](const TempDir& dir, ChildProcess::Id) { moveFolder(dir, "out", "out.moved"); },
        ExitSomeFailed,
        {"{dir}/src/big.tga: cannot replace {dir}/out/big.tiff: No such file or directory",
         "1 of 1 files failed"},
        [](const TempDir& dir, const ChildResult&) {
            EXPECT_TRUE(fs::is_empty(dir.file("out.moved")));
        },
        kStopped + ", and Windows keeps a folder in use from being moved"},
    // Inputs are read from the folders the plan found, and a file is not followed through a link that
    // took its place: what changed is named, and nothing of "other" is written under a planned name.
    HostileCase{"InputFolderSwappedForALinkMidBatch",
        [](const TempDir& dir) {
            put(dir.file("src/a/big.tga"), slowImage().build());
            put(dir.file("src/a/y.tga"), smallTrueColourImage().build());
            put(dir.file("src/b/x.tga"), smallTrueColourImage().build());
            put(dir.file("other/x.tga"), unreadable());
            put(dir.file("other/y.tga"), unreadable());
            return std::vector<std::string>{"-out", "tiff", "-c", "deflate", "-j", "1", "-d", "{dir}/out",
                                            "{dir}/src"};
        },
        Start::Plain,
        [](const TempDir& dir, ChildProcess::Id) {
            fs::remove(dir.file("src/a/y.tga"));
            createSymlink(dir.file("other/y.tga"), dir.file("src/a/y.tga"));
            moveFolder(dir, "src", "src.moved");
            fs::create_directory(dir.file("src"));
            createSymlink(dir.file("other"), dir.file("src/b"));
        },
        ExitSomeFailed,
        {"{dir}/src/a/y.tga: not converted: it was replaced by a symbolic link since the batch looked at it",
         "{dir}/src/b/x.tga: not converted: its folder was replaced since the batch looked at it",
         "2 of 3 files failed"},
        [](const TempDir& dir, const ChildResult&) {
            EXPECT_EQ(tiffFilesUnder(dir.file("out")), std::vector<std::string>{"a/big.tiff"});
            EXPECT_EQ(readTiff(dir.file("out/a/big.tiff")).samples, rgbSamples(slowImage()));
        },
        kStopped},
    // C0, DEL and C1, the last as a stray byte and as UTF-8; other UTF-8 is kept, 0x9B inside "ě" too.
    HostileCase{"ControlCharactersInABatch",
        [](const TempDir& dir) {
            for (const char* name : {"c1\xc2\x9b.tga", "del\x7f.tga", "esc\x1b[31m.tga", "kept\xc4\x9b\xc3\xa9.tga",
                                     "raw\x9b.tga"})
                put(dir.file(std::string("src/") + name), unreadable());
            return std::vector<std::string>{"-out", "tiff", "-j", "1", "-d", "{dir}/out", "{dir}/src"};
        },
        Start::Plain, {}, ExitSomeFailed,
        {"{dir}/src/c1\\xc2\\x9b.tga: not a TGA",
         "{dir}/src/del\\x7f.tga: not a TGA",
         "{dir}/src/esc\\x1b[31m.tga: not a TGA",
         "{dir}/src/kept\xc4\x9b\xc3\xa9.tga: not a TGA",
         "{dir}/src/raw\\x9b.tga: not a TGA",
         "5 of 5 files failed"},
        {}, "Windows names hold no C0 controls or bytes that are not UTF-8"},
    HostileCase{"ControlCharactersInTheSingleForm",
        [](const TempDir&) {
            return std::vector<std::string>{"-out", "tiff", "-o", "{dir}/out.tiff", "{dir}/esc\x1b[31mred\n\xc2\x9b.tga"};
        },
        Start::Plain, {}, ExitIo,
        {"{dir}/esc\\x1b[31mred\\n\\xc2\\x9b.tga: cannot open input: " + kNotFound}},
    HostileCase{"HelpToAFullDevice",
        [](const TempDir&) { return std::vector<std::string>{"--help"}; },
        Start::OutputToAFullDevice, {}, ExitIo, {"cannot write to standard output: No space left on device"},
        {}, "a full standard output, made with /dev/full"},
    HostileCase{"FolderGivenInsideAnotherGivesEachOutputItsFile",
        [](const TempDir& dir) {
            put(dir.file("src/x.tga"), smallTrueColourImage().build());
            put(dir.file("src/a/y.tga"), smallTrueColourImage().build());
            return std::vector<std::string>{"-out", "tiff", "-d", "{dir}/o1", "{dir}/src", "{dir}/src/a"};
        },
        Start::Plain, {}, ExitOk, {},
        [](const TempDir& dir, const ChildResult&) {
            EXPECT_EQ(tiffFilesUnder(dir.path()),
                      (std::vector<std::string>{"o1/a/y.tiff", "o1/x.tiff", "o1/y.tiff"}));
        }},
    HostileCase{"UnreadableFolderIsCountedAsAFolder",
        [](const TempDir& dir) {
            put(dir.file("src/bad.tga"), unreadable());
            put(dir.file("src/good.tga"), smallTrueColourImage().build());
            put(dir.file("src/locked/x.tga"), smallTrueColourImage().build());
            fs::permissions(dir.file("src/locked"), fs::perms::none);
            fs::create_directory(dir.file("out"));
            fs::permissions(dir.file("out"), fs::perms::all);
            return std::vector<std::string>{"-out", "tiff", "-j", "1", "-d", "{dir}/out", "{dir}/src"};
        },
        Start::Unprivileged, {}, ExitSomeFailed,
        {"{dir}/src/locked: cannot read folder: Permission denied",
         "{dir}/src/bad.tga: not a TGA",
         "1 of 2 files failed, 1 folder could not be read"},
        [](const TempDir& dir, const ChildResult&) {
            fs::permissions(dir.file("src/locked"), fs::perms::owner_all);
            EXPECT_EQ(tiffFilesUnder(dir.path()), std::vector<std::string>{"out/good.tiff"});
        },
        "a folder's mode bits, read as nobody: Windows has access lists"},
#ifndef _WIN32 // a peak memory measured with wait4
    // Threads beyond the cores would each hold two strips and a compressor, for nothing.
    HostileCase{"ThreadsBeyondTheCoresCostNoMemory",
        [](const TempDir& dir) {
            put(dir.file("in.tga"), noisyTrueColourImage(3000, 2000, 11).build()); // 18 strips of 1 MiB
            return std::vector<std::string>{"-out", "tiff", "-c", "deflate", "-l", "1", "-j", "1024", "-o",
                                            "{dir}/out.tiff", "{dir}/in.tga"};
        },
        Start::MemoryMeasured, {}, ExitOk, {},
        [](const TempDir& dir, const ChildResult&) {
            const std::string cores = std::to_string(std::max(std::thread::hardware_concurrency(), 1u));
            const long manyThreads = numberIn(dir.file("peak-kib"));
            const long onePerCore = peakMemoryKiB(dir, cores);
            EXPECT_LE(manyThreads, onePerCore * 5 / 4 + 4096) << "KiB at -j 1024 against -j " << cores;
            EXPECT_EQ(readFile(dir.file("out.tiff")), readFile(dir.file("out-" + cores + ".tiff")));
        }}
#endif
    };
}
// clang-format on

INSTANTIATE_TEST_SUITE_P(Runs, Hostile, testing::ValuesIn(hostileCases()),
                         [](const testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

} // namespace
} // namespace pellucine::test
