/*
 * Checks selectionLength against the text the open-files buffer would hold for a choice of paths,
 * written with "|" for each NUL: nothing for no choice, one path and one NUL for a single file,
 * otherwise the shared folder, each name relative to it and two closing NULs. A second test pads a
 * choice to exactly OpenFilesBufferSize and to one more, to pin where selectionFitsBuffer turns
 * false.
 */
#include "filelist/SelectionText.h"

#include <gtest/gtest.h>

using namespace filelist;

namespace {

struct SelectionCase {
    const char* name;
    QStringList chosen;
    const char* buffer; // the buffer's text, "|" standing for each NUL
};

void PrintTo(const SelectionCase& c, std::ostream* out) {
    *out << c.name;
}

class SelectionLengthTest : public testing::TestWithParam<SelectionCase> {};

TEST_P(SelectionLengthTest, IsWhatTheBufferHolds) {
    // strlen counts each "|" as one character, just as each NUL takes one: "/f/one|a.tga|b.tga||"
    // gives 6 + 1 + 5 + 1 + 5 + 2 = 20.
    EXPECT_EQ(selectionLength(GetParam().chosen), qsizetype(std::strlen(GetParam().buffer)));
}

INSTANTIATE_TEST_SUITE_P(
    Choices, SelectionLengthTest,
    testing::Values(
        SelectionCase{"none", {}, ""}, SelectionCase{"one", {"/f/one/a.tga"}, "/f/one/a.tga|"},
        SelectionCase{"one_folder", {"/f/one/a.tga", "/f/one/b.tga"}, "/f/one|a.tga|b.tga||"},
        SelectionCase{"two_folders", {"/f/one/a.tga", "/f/two/b.tga"}, "/f|one/a.tga|two/b.tga||"},
        SelectionCase{
            "a_folder_and_its_namesake", {"/f/one/a.tga", "/f/onex/b.tga"}, "/f|one/a.tga|onex/b.tga||"},
        SelectionCase{"a_folder_and_its_subfolder", {"/f/a.tga", "/f/sub/b.tga"}, "/f|a.tga|sub/b.tga||"},
        SelectionCase{"only_the_root_shared", {"/a.tga", "/f/b.tga"}, "/|a.tga|f/b.tga||"}),
    [](const testing::TestParamInfo<SelectionCase>& info) { return std::string(info.param.name); });

// Names of one folder, "/img/" and names of "b"s, taking the given room in the buffer.
QStringList choiceTaking(qsizetype length, int files) {
    QStringList chosen;
    for (int i = 0; i < files; ++i)
        chosen.append(QStringLiteral("/img/") + QChar(u'a' + i));
    // The padding goes into the last name, which stays in "/img/", so each added "b" adds one to
    // the length.
    chosen.back() += QString(length - selectionLength(chosen), QLatin1Char('b'));
    return chosen;
}

TEST(SelectionText, FitsTheBufferUpToItsLastCharacter) {
    for (const int files : {1, 3}) {
        EXPECT_TRUE(selectionFitsBuffer(choiceTaking(OpenFilesBufferSize, files))) << files;
        EXPECT_FALSE(selectionFitsBuffer(choiceTaking(OpenFilesBufferSize + 1, files))) << files;
    }
}

} // namespace
