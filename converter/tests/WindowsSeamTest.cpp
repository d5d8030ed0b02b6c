// The seam's Windows half on its own: names between the converter's UTF-8 and the system's UTF-16, the
// device names it never opens, and files found under names of any script and past MAX_PATH.

#include "TestSupport.h"
#include "files/System.h"
#include "files/TemporaryFile.h"
#include "files/WindowsSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace pellucine::test {
namespace {

namespace fs = std::filesystem;

struct Name {
    const char* name;
    std::string utf8;
    std::wstring utf16;
};

std::ostream& operator<<(std::ostream& os, const Name& n) {
    return os << n.name;
}

class Names : public testing::TestWithParam<Name> {};

// Each name goes to the system and comes back as it was: a lone surrogate as WTF-8 carries it.
TEST_P(Names, CrossToUtf16AndBack) {
    EXPECT_EQ(widened(GetParam().utf8), GetParam().utf16);
    EXPECT_EQ(narrowed(GetParam().utf16), GetParam().utf8);
    EXPECT_EQ(argumentFromSystem(GetParam().utf16.c_str()), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Seam, Names,
    testing::Values(Name{"Ascii", "photo 1.tga", L"photo 1.tga"},
                    Name{"LatinAndCjk", "Stra\u00dfe-\u65e5\u672c.tga", L"Stra\u00dfe-\u65e5\u672c.tga"},
                    Name{"Emoji", "\U0001F4F7.tga", L"\U0001F4F7.tga"},
                    Name{"LoneSurrogate", "x\xed\xa0\x80.tga", L"x\xd800.tga"},
                    Name{"LoneLowSurrogateAtTheEnd", "x\xed\xb0\x80", L"x\xdc00"}),
    [](const auto& info) { return std::string(info.param.name); });

// Bytes that are not UTF-8 name nothing on Windows: each stands for one U+FFFD.
TEST(Seam, BytesThatAreNotUtf8WidenToReplacementCharacters) {
    EXPECT_EQ(widened("a\xff\xfe-\xc3"), L"a\xfffd\xfffd-\xfffd");
}

struct DevicePath {
    std::string path;
    bool device;
};

// Opened, a device waits for a peer or does things of its own: it is known by its name and never opened.
TEST(Seam, DevicesAreKnownByTheirNames) {
    const std::vector<DevicePath> paths{
        {"NUL", true},
        {"nul.tga", true},
        {"C:/photos/CON", true},
        {"sub\\com1.tiff", true},
        {"LPT9", true},
        {"AUX .tga", true},
        {"CONIN$", true},
        {"\\\\.\\pipe\\x", true},
        {"//./pipe/x", true},
        {"\\\\.\\COM1", true},
        {"\\\\?\\GLOBALROOT\\Device\\Null", true},
        {"console.tga", false},
        {"COM10", false},
        {"photos/nul/a.tga", false},
        {"\\\\?\\C:\\photos\\a.tga", false},
        {"\\\\?\\UNC\\server\\share\\a.tga", false},
        {"LPT", false},
    };
    for (const auto& [path, device] : paths)
        EXPECT_EQ(isDevicePath(path), device) << path;
}

const std::string kLatinAndCjk = "Stra\u00dfe-\u65e5\u672c.tga";
const std::string kEmoji = "\U0001F4F7.tga";

struct FileName {
    const char* name;
    std::function<std::string(const TempDir&)> make; // the name, relative to the folder, its folders made
};

std::ostream& operator<<(std::ostream& os, const FileName& n) {
    return os << n.name;
}

class FileNames : public testing::TestWithParam<FileName> {};

// Names of any script and paths past MAX_PATH lead to the file they name, and back to it from its real path.
TEST_P(FileNames, LeadToTheirFiles) {
    const TempDir dir;
    const std::string path = dir.file(GetParam().make(dir));
    if (underWine() && path.size() >= MAX_PATH)
        GTEST_SKIP() << "wine's GetFinalPathNameByHandleW takes no path past MAX_PATH";
    writeFile(path, {1, 2, 3});
    const std::optional<FileStatus> status = statusOf(path, Links::NoFollow);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->kind, FileKind::Regular);
    EXPECT_EQ(status->size, 3u);
    const FileDescriptor file = openToRead(path, Links::NoFollow);
    ASSERT_TRUE(file);
    std::vector<std::uint8_t> bytes(8);
    EXPECT_EQ(readAt(file, bytes, 0), 3);
    const std::optional<std::string> real = realPath(path);
    ASSERT_TRUE(real);
    EXPECT_EQ(statusOf(*real, Links::NoFollow)->identity, status->identity);
}

INSTANTIATE_TEST_SUITE_P(Seam, FileNames,
                         testing::Values(FileName{"LatinAndCjk", [](const TempDir&) { return kLatinAndCjk; }},
                                         FileName{"Emoji", [](const TempDir&) { return kEmoji; }},
                                         FileName{"PastMaxPath",
                                                  [](const TempDir& dir) {
                                                      std::string deep = "deep";
                                                      while (dir.file(deep).size() < 300)
                                                          deep += "/a-folder-of-twenty-c";
                                                      fs::create_directories(pathOf(dir.file(deep)));
                                                      return deep + "/long.tga";
                                                  }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Seam, AFolderListsNamesOfAnyScriptAsTheyAre) {
    const TempDir dir;
    writeFile(dir.file(kLatinAndCjk), {});
    writeFile(dir.file(kEmoji), {});
    Folder folder = Folder::open(utf8(dir.path()), Links::NoFollow);
    ASSERT_TRUE(folder);
    std::vector<std::string> listed;
    int error = 0;
    while (const std::optional<Folder::Entry> entry = folder.next(error))
        listed.emplace_back(entry->name);
    EXPECT_EQ(error, 0);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{".", "..", kLatinAndCjk, kEmoji}));
}

// A temporary file is marked for deletion while it is written, so that the system removes it however the
// process ends; once closed it is kept until renamed into place.
TEST(Seam, ATemporaryFileGoesWithItsLastHandleUntilClosed) {
    const TempDir dir;
    {
        TemporaryFile abandoned(utf8(dir.path()), ".pellucine-abandoned.tmp", 0666);
        EXPECT_EQ(dir.entries(), std::vector<std::string>{".pellucine-abandoned.tmp"});
    }
    EXPECT_TRUE(dir.entries().empty());

    TemporaryFile kept(utf8(dir.path()), ".pellucine-kept.tmp", 0666);
    const char bytes[] = "kept";
    WritePiece piece{bytes, 4};
    ASSERT_EQ(writeWholeAt(kept.fd(), std::span(&piece, 1), 0), 0);
    ASSERT_EQ(kept.close(), 0);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{".pellucine-kept.tmp"});
    ASSERT_EQ(kept.renameTo(dir.file("result.tiff"), false), 0);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"result.tiff"});
    EXPECT_EQ(readFile(dir.file("result.tiff")), (std::vector<std::uint8_t>{'k', 'e', 'p', 't'}));
}

} // namespace
} // namespace pellucine::test
