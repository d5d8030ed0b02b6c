// The system seam (files/System.h) on its own: what the rooms above it rely on, against real files.

#include "TestSupport.h"
#include "files/System.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <algorithm>
#include <filesystem>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace pellucine::test {
namespace {

struct GatheredWrite {
    const char* name;
    std::vector<std::size_t> pieceSizes;
};

class GatheredWrites : public ::testing::TestWithParam<GatheredWrite> {};

// Opened to read and write, as the converter opens its temporary files.
pellucine::FileDescriptor openToWrite(const std::string& path) {
#ifdef _WIN32
    return pellucine::FileDescriptor(::_wopen(pathOf(path).c_str(), _O_RDWR | _O_BINARY | _O_NOINHERIT));
#else
    return pellucine::FileDescriptor(::open(path.c_str(), O_RDWR | O_CLOEXEC));
#endif
}

// The pieces land one after another from the offset, however many there are, empty ones among them; the
// bytes before the offset stay as they were.
TEST_P(GatheredWrites, LandInOrderFromTheOffset) {
    const TempDir dir;
    const std::string path = dir.file("out");
    const std::vector<std::uint8_t> before(5, 0xEE);
    writeFile(path, before);
    std::vector<std::vector<std::uint8_t>> pieces;
    std::uint8_t next = 0;
    for (const std::size_t size : GetParam().pieceSizes) {
        std::vector<std::uint8_t>& piece = pieces.emplace_back(size);
        for (std::uint8_t& byte : piece)
            byte = next++;
    }
    std::vector<WritePiece> gathered;
    for (const auto& piece : pieces)
        gathered.push_back({piece.data(), piece.size()});
    const pellucine::FileDescriptor file = openToWrite(path);
    ASSERT_TRUE(file);
    ASSERT_EQ(writeWholeAt(file.get(), gathered, before.size()), 0);

    const std::size_t total =
        std::accumulate(GetParam().pieceSizes.begin(), GetParam().pieceSizes.end(), std::size_t{0});
    std::vector<std::uint8_t> read(before.size() + total + 1);
    ASSERT_EQ(readAt(file, read, 0), static_cast<long>(before.size() + total));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), read.begin()));
    for (std::size_t i = 0; i < total; ++i)
        ASSERT_EQ(read[before.size() + i], static_cast<std::uint8_t>(i)) << i;
}

INSTANTIATE_TEST_SUITE_P(Seam, GatheredWrites,
                         ::testing::Values(GatheredWrite{"One", {300}}, GatheredWrite{"Two", {7, 70000}},
                                           GatheredWrite{"AnEmptyOneBetween", {3, 0, 4}},
                                           GatheredWrite{"MoreThanOneCallTakes", {1, 2, 3, 4, 5, 6, 7}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A listing gives every name, and a name looked up in the folder tells a link from what it leads to (where
// links can be made).
TEST(Seam, AFolderListsItsNamesAndLooksThemUp) {
    const TempDir dir;
    writeFile(dir.file("a.tga"), {1, 2, 3});
    std::filesystem::create_directory(dir.path() / "sub");
    const bool links = symbolicLinksMissing().empty();
    if (links)
        createSymlink("sub", dir.file("link"));

    Folder folder = Folder::open(utf8(dir.path()), Links::NoFollow);
    ASSERT_TRUE(folder);
    std::vector<std::string> names;
    int error = 0;
    while (const std::optional<Folder::Entry> entry = folder.next(error))
        names.emplace_back(entry->name);
    EXPECT_EQ(error, 0);
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected{".", "..", "a.tga", "sub"};
    if (links)
        expected.insert(expected.begin() + 3, "link");
    EXPECT_EQ(names, expected);

    std::map<std::string, std::pair<FileKind, FileKind>> kinds = {
        {"a.tga", {FileKind::Regular, FileKind::Regular}},
        {"sub", {FileKind::Folder, FileKind::Folder}},
    };
    if (links)
        kinds["link"] = {FileKind::Link, FileKind::Folder};
    for (const auto& [name, kind] : kinds) {
        EXPECT_EQ(folder.statusOf(name.c_str(), Links::NoFollow)->kind, kind.first) << name;
        EXPECT_EQ(folder.statusOf(name.c_str(), Links::Follow)->kind, kind.second) << name;
    }
    EXPECT_EQ(folder.statusOf("a.tga", Links::NoFollow)->size, 3u);
    EXPECT_FALSE(folder.statusOf("missing", Links::NoFollow));
    if (!links)
        return;
    EXPECT_EQ(folder.statusOf("link", Links::Follow)->identity,
              statusOf(dir.file("sub"), Links::NoFollow)->identity);
    EXPECT_FALSE(Folder::open(dir.file("link"), Links::NoFollow)); // a link is not entered unless told
    EXPECT_TRUE(Folder::open(dir.file("link"), Links::Follow));
}

} // namespace
} // namespace pellucine::test
