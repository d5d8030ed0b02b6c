/*
 * Tests for case-insensitive wildcard matching, for IsExistingFile and for ListFilesInFolder, all
 * run against real entries in a TempFolder. The wildcard cases come from a parameterized table,
 * and each listing case is checked twice: once with the plain folder path and once with a trailing
 * slash. Listings are sorted before comparison because the order of the file system does not
 * matter here.
 */
#include "filelist/FolderListing.h"
#include "platform/FileSystem.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>

using namespace filelist;

namespace {

// Sorted case-sensitively, so "B.TGA" comes before "a.tga" and ".hidden.tga" comes first; expected
// lists below are written in that order.
QStringList sorted(QStringList names) {
    names.sort();
    return names;
}

struct WildcardCase {
    const char16_t* name;
    const char16_t* pattern;
    bool matches;
};

class WildcardTest : public testing::TestWithParam<WildcardCase> {};

TEST_P(WildcardTest, MatchesWithoutRegardToCase) {
    const WildcardCase& c = GetParam();
    EXPECT_EQ(matchesWildcard(QString::fromUtf16(c.name), QString::fromUtf16(c.pattern)), c.matches)
        << QString::fromUtf16(c.name).toStdString() << " ~ " << QString::fromUtf16(c.pattern).toStdString();
}

// The table pins the rules: case is ignored on both sides, including non-ASCII letters like Ä and
// ä; "*.*" also matches a name with no dot; "*..tga" needs two dots; "?" matches exactly one
// character; "*" backtracks, so "aaab" matches "*a*b" while "aaa" does not.
INSTANTIATE_TEST_SUITE_P(
    Names, WildcardTest,
    testing::Values(WildcardCase{u"a.tga", u"*.tga", true}, WildcardCase{u"A.TGA", u"*.tga", true},
                    WildcardCase{u"a.tga", u"*.TGA", true}, WildcardCase{u"a.tgax", u"*.tga", false},
                    WildcardCase{u"tga", u"*.tga", false}, WildcardCase{u".tga", u"*.tga", true},
                    WildcardCase{u"noext", u"*.*", true}, WildcardCase{u"a.b.c", u"*.*", true},
                    WildcardCase{u"a.tga", u"*..tga", false}, WildcardCase{u"a..tga", u"*..tga", true},
                    WildcardCase{u"ab", u"?", false}, WildcardCase{u"b", u"?", true},
                    WildcardCase{u"x1y2.tga", u"x?y*.tga", true},
                    WildcardCase{u"ÄRGER.tga", u"ärger.*", true}, WildcardCase{u"aaab", u"*a*b", true},
                    WildcardCase{u"aaa", u"*a*b", false}));

// Links are judged by their target: a link to a file counts, while links to a folder, to a FIFO or
// to nothing do not. A file stripped of all permissions still counts, so the check is not about
// opening the file. The empty path gives false.
TEST(IsExistingFile, OnlyRegularFilesThatCanBeOpened) {
    TempFolder tree;
    const QString unreadable = tree.file(QStringLiteral("secret.tga"));
    QFile::setPermissions(unreadable, QFile::Permissions());
    const QString fifo = tree.path(QStringLiteral("pipe.tga"));
    // mkfifo makes a named pipe, which is an entry that exists but is not a regular file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const std::vector<std::pair<QString, bool>> cases = {
        {tree.file(QStringLiteral("a.tga")), true},
        {unreadable, true},
        {tree.link(QStringLiteral("to-file"), tree.path(QStringLiteral("a.tga"))), true},
        {tree.folder(QStringLiteral("dir")), false},
        {tree.link(QStringLiteral("to-dir"), tree.path(QStringLiteral("dir"))), false},
        {tree.link(QStringLiteral("dangling"), tree.path(QStringLiteral("gone"))), false},
        {fifo, false},
        {tree.link(QStringLiteral("to-fifo"), fifo), false},
        {tree.path(QStringLiteral("missing.tga")), false},
        {QString(), false},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(files::IsExistingFile(path), expected) << path.toStdString();
}

class ListFilesTest : public testing::Test {
protected:
    void SetUp() override {
        // The tree mixes names that must be listed (hidden, tilde-prefixed, double-dotted, no
        // extension) with a folder and a dangling link, both named to match "*.tga", which must
        // never appear.
        for (const char* name : {"a.tga", "B.TGA", "noext", ".hidden.tga", "c.txt", "x..tga", "~temp.tga"})
            tree.file(QString::fromUtf8(name));
        tree.folder(QStringLiteral("folder.tga"));
        tree.link(QStringLiteral("dangling.tga"), tree.path(QStringLiteral("gone")));
    }
    TempFolder tree;
};

TEST_F(ListFilesTest, PatternsPickFilesNeverFolders) {
    const std::vector<std::pair<QString, QStringList>> cases = {
        {QStringLiteral("*.*"), {".hidden.tga", "B.TGA", "a.tga", "c.txt", "noext", "x..tga", "~temp.tga"}},
        {QStringLiteral("*.tga"), {".hidden.tga", "B.TGA", "a.tga", "x..tga", "~temp.tga"}},
        {QStringLiteral("*.TGA"), {".hidden.tga", "B.TGA", "a.tga", "x..tga", "~temp.tga"}},
        {QStringLiteral("*..tga"), {"x..tga"}},
        {QStringLiteral("*.bmp"), {}},
    };
    for (const auto& [pattern, expected] : cases) {
        EXPECT_EQ(sorted(ListFilesInFolder(tree.path(), pattern)), expected) << pattern.toStdString();
        // A trailing slash on the folder must give the same names.
        EXPECT_EQ(sorted(ListFilesInFolder(tree.path() + QLatin1Char('/'), pattern)), expected);
    }
}

TEST_F(ListFilesTest, EmptyAndMissingFoldersGiveNoNames) {
    EXPECT_TRUE(ListFilesInFolder(tree.folder(QStringLiteral("empty")), QStringLiteral("*.*")).isEmpty());
    // A folder that does not exist gives an empty list, the same as an existing empty one.
    EXPECT_TRUE(ListFilesInFolder(tree.path(QStringLiteral("missing")), QStringLiteral("*.*")).isEmpty());
}

} // namespace
