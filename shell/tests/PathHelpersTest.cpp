#include "shell/PathHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using paths::PathStyle;

namespace {

struct TextCase {
    const char* input;
    const char* expected;
    PathStyle style;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << '"' << c.input << '"';
}

class FileNameOfTest : public testing::TestWithParam<TextCase> {};
TEST_P(FileNameOfTest, TakesTextAfterLastSeparator) {
    EXPECT_EQ(paths::FileNameOf(GetParam().input, GetParam().style), QString(GetParam().expected));
}
INSTANTIATE_TEST_SUITE_P(Paths, FileNameOfTest,
                         testing::Values(TextCase{R"(C:\in\a.b.tga)", "a.b.tga", PathStyle::Windows},
                                         TextCase{"a.tga", "a.tga", PathStyle::Windows},
                                         TextCase{R"(C:\in\)", "", PathStyle::Windows},
                                         TextCase{"C:/in/a.tga", "C:/in/a.tga", PathStyle::Windows},
                                         TextCase{"/in/a.b.tga", "a.b.tga", PathStyle::Posix},
                                         TextCase{"/in/", "", PathStyle::Posix},
                                         TextCase{R"(in\a.tga)", R"(in\a.tga)", PathStyle::Posix}));

class FolderOfTest : public testing::TestWithParam<TextCase> {};
TEST_P(FolderOfTest, KeepsTheTrailingSeparator) {
    EXPECT_EQ(paths::FolderOf(GetParam().input, GetParam().style), QString(GetParam().expected));
}
INSTANTIATE_TEST_SUITE_P(Paths, FolderOfTest,
                         testing::Values(TextCase{R"(C:\in\a.tga)", R"(C:\in\)", PathStyle::Windows},
                                         TextCase{R"(C:\)", R"(C:\)", PathStyle::Windows},
                                         TextCase{"a.tga", "", PathStyle::Windows},
                                         TextCase{"/in/a.tga", "/in/", PathStyle::Posix},
                                         TextCase{"/", "/", PathStyle::Posix},
                                         TextCase{"a.tga", "", PathStyle::Posix}));

class StripExtensionTest : public testing::TestWithParam<TextCase> {};
TEST_P(StripExtensionTest, DropsOnlyTheLastExtension) {
    EXPECT_EQ(paths::StripExtension(GetParam().input), QString(GetParam().expected));
}
INSTANTIATE_TEST_SUITE_P(Paths, StripExtensionTest,
                         testing::Values(TextCase{"photo.tga", "photo", PathStyle::Windows},
                                         TextCase{"a.b.tga", "a.b", PathStyle::Windows},
                                         TextCase{"archive.tar.tga", "archive.tar", PathStyle::Windows},
                                         TextCase{".tga", ".tga", PathStyle::Windows},
                                         TextCase{"noext", "noext", PathStyle::Windows},
                                         TextCase{"x.", "x", PathStyle::Windows},
                                         TextCase{"", "", PathStyle::Windows}));

class CollapseBackslashesTest : public testing::TestWithParam<TextCase> {};
TEST_P(CollapseBackslashesTest, CollapsesPairsInOnePass) {
    EXPECT_EQ(paths::CollapseBackslashes(GetParam().input, GetParam().style), QString(GetParam().expected));
}
INSTANTIATE_TEST_SUITE_P(
    Paths, CollapseBackslashesTest,
    testing::Values(TextCase{R"(C:\out\\a.tiff)", R"(C:\out\a.tiff)", PathStyle::Windows},
                    TextCase{R"(\\srv\share\\a.tiff)", R"(\\srv\share\a.tiff)", PathStyle::Windows},
                    TextCase{R"(\\\srv\a)", R"(\\srv\a)", PathStyle::Windows},
                    TextCase{R"(\dir\a)", R"(\\dir\a)", PathStyle::Windows},
                    TextCase{R"(a\\\b)", R"(a\\b)", PathStyle::Windows},
                    TextCase{R"(a\\\\b)", R"(a\\b)", PathStyle::Windows},
                    TextCase{R"(\\\)", R"(\\)", PathStyle::Windows}, TextCase{"", "", PathStyle::Windows},
                    TextCase{"/out//a.tiff", "/out/a.tiff", PathStyle::Posix},
                    TextCase{"//srv/share//a.tiff", "/srv/share/a.tiff", PathStyle::Posix},
                    TextCase{"///srv/a", "/srv/a", PathStyle::Posix},
                    TextCase{"a///b", "a//b", PathStyle::Posix}, TextCase{"///", "/", PathStyle::Posix},
                    TextCase{R"(C:\\x)", R"(C:\\x)", PathStyle::Posix}));

TEST(FileSystemTests, AnswerFalseRatherThanFail) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("a.tga");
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
    EXPECT_GT(desktop.size(), 1);
}

} // namespace
