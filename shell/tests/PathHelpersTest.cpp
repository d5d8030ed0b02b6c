/*
 * Checks the path-string helpers in paths against tables of cases, and the file-system queries
 * against a real temporary folder. Each string helper has a parameterized suite fed TextCase pairs
 * of input and expected output, compared as QString. The file-system test makes its own file
 * before asking about it, so the answers never depend on the machine. Throughout, "/" is the only
 * separator; a backslash is kept as an ordinary character.
 */
#include "shell/PathHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

struct TextCase {
    const char* input;
    const char* expected;
};

// gtest finds this by argument-dependent lookup and uses it to name a failing case by its input
// text.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << '"' << c.input << '"';
}

class FileNameOfTest : public testing::TestWithParam<TextCase> {};
TEST_P(FileNameOfTest, TakesTextAfterLastSeparator) {
    EXPECT_EQ(paths::FileNameOf(GetParam().input), QString(GetParam().expected));
}
// "/in/" gives an empty name because nothing follows the last "/"; "in\a.tga" comes back whole
// because a backslash is not a separator.
INSTANTIATE_TEST_SUITE_P(Paths, FileNameOfTest,
                         testing::Values(TextCase{"/in/a.b.tga", "a.b.tga"}, TextCase{"a.tga", "a.tga"},
                                         TextCase{"/in/", ""}, TextCase{R"(in\a.tga)", R"(in\a.tga)"}));

class FolderOfTest : public testing::TestWithParam<TextCase> {};
TEST_P(FolderOfTest, KeepsTheTrailingSeparator) {
    EXPECT_EQ(paths::FolderOf(GetParam().input), QString(GetParam().expected));
}
// With no "/" at all, as in "a.tga" or a backslash path, the folder is empty; "/" stays "/".
INSTANTIATE_TEST_SUITE_P(Paths, FolderOfTest,
                         testing::Values(TextCase{"/in/a.tga", "/in/"}, TextCase{"/", "/"},
                                         TextCase{"a.tga", ""}, TextCase{R"(C:\in\a.tga)", ""}));

class StripExtensionTest : public testing::TestWithParam<TextCase> {};
TEST_P(StripExtensionTest, DropsOnlyTheLastExtension) {
    EXPECT_EQ(paths::StripExtension(GetParam().input), QString(GetParam().expected));
}
// ".tga" stays whole, so a lone leading dot is not taken as an extension, while "x." loses its
// bare dot.
INSTANTIATE_TEST_SUITE_P(Paths, StripExtensionTest,
                         testing::Values(TextCase{"photo.tga", "photo"}, TextCase{"a.b.tga", "a.b"},
                                         TextCase{"archive.tar.tga", "archive.tar"}, TextCase{".tga", ".tga"},
                                         TextCase{"noext", "noext"}, TextCase{"x.", "x"}, TextCase{"", ""}));

class CollapseBackslashesTest : public testing::TestWithParam<TextCase> {};
TEST_P(CollapseBackslashesTest, CollapsesPairsInOnePass) {
    EXPECT_EQ(paths::CollapseBackslashes(GetParam().input), QString(GetParam().expected));
}
// A leading run of slashes shrinks to one, as "///" to "/"; elsewhere each pair becomes one slash
// in a single pass, so "a///b" and "a////b" both give "a//b". Backslashes are left as they are.
INSTANTIATE_TEST_SUITE_P(Paths, CollapseBackslashesTest,
                         testing::Values(TextCase{"/out//a.tiff", "/out/a.tiff"},
                                         TextCase{"//srv/share//a.tiff", "/srv/share/a.tiff"},
                                         TextCase{"///srv/a", "/srv/a"}, TextCase{"a///b", "a//b"},
                                         TextCase{"a////b", "a//b"}, TextCase{"///", "/"}, TextCase{"", ""},
                                         TextCase{R"(C:\\x)", R"(C:\\x)"}));

// FileExists answers true for a folder as well as a file, and IsFolder accepts a trailing "/";
// missing and empty paths give false on both.
TEST(FileSystemTests, AnswerFalseRatherThanFail) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("a.tga");
    // Opening for writing creates the file empty; existence needs no contents.
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.close();

    EXPECT_TRUE(paths::FileExists(file));
    EXPECT_TRUE(paths::FileExists(dir.path()));
    EXPECT_FALSE(paths::FileExists(dir.filePath("missing")));
    EXPECT_FALSE(paths::FileExists(""));

    EXPECT_TRUE(paths::IsFolder(dir.path()));
    EXPECT_TRUE(paths::IsFolder(dir.path() + "/"));
    EXPECT_FALSE(paths::IsFolder(file));
    EXPECT_FALSE(paths::IsFolder(dir.filePath("missing")));
    EXPECT_FALSE(paths::IsFolder(""));
}

TEST(DesktopFolderPath, EndsWithTheSeparator) {
    const QString desktop = paths::DesktopFolderPath();
    EXPECT_TRUE(desktop.endsWith(paths::separator()));
    // Above one character, so a bare separator does not pass.
    EXPECT_GT(desktop.size(), 1);
}

} // namespace
