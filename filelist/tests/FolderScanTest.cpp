/*
 * Tests for the folder scan GetSubDirectories2016 and the file walk addFilesInFolderTree on real
 * trees. The scan extends a list of folder paths in place, each ending in "/", and reports through
 * an ErrorReport whose ScriptedDialogs collects any message shown. Most tests end by checking that
 * nothing was shown. Events are delivered while the scan runs, and VanishOnPump uses them to
 * delete folders mid-scan. The walk hands each matching file to a callback, and the tests check
 * which files come and in what order.
 */
#include "filelist/FolderScan.h"
#include "filelist/NameOrder.h"
#include "platform/NativePath.h"
#include "shell/ErrorReport.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WithoutFilePrivileges.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <unistd.h>

using namespace filelist;

namespace {

class FolderScanTest : public testing::Test {
protected:
    // The scan appends to the list it is given, so the given folders are copied first and the
    // whole grown list is returned.
    QStringList scan(const QStringList& given, bool recurse = true) {
        QStringList folders = given;
        GetSubDirectories2016(folders, recurse, report);
        return folders;
    }
    // Relative to the tree's root, each ending in "/" as the scan appends them.
    QString entry(const QString& relative) const {
        // The empty relative path stands for the root itself, written with a trailing slash.
        return relative.isEmpty() ? tree.path() + QLatin1Char('/') : tree.path(relative) + QLatin1Char('/');
    }
    QStringList entries(std::initializer_list<const char*> relatives) const {
        QStringList list;
        for (const char* relative : relatives)
            list.append(entry(QString::fromUtf8(relative)));
        return list;
    }
    static QStringList sorted(QStringList list) {
        list.sort();
        return list;
    }

    TempFolder tree{QStringLiteral("R")};
    ScriptedDialogs dialogs;
    ErrorReport report{dialogs, nullptr, QStringLiteral("support@example.org")};
};

// Breadth-first: depth never decreases, and within one depth the folders come grouped by their
// parents, in the order the parents stand.
void expectBreadthFirst(const QStringList& result) {
    for (qsizetype i = 1; i < result.size(); ++i) {
        const auto depth = [](const QString& folder) { return folder.count(QLatin1Char('/')); };
        const auto parentAt = [&](const QString& folder) {
            // lastIndexOf from -2 skips the entry's own trailing slash, and keeping one more
            // character keeps the parent's slash. For example "R/A/A1/" gives "R/A/", whose index
            // in the result is its position.
            return result.indexOf(folder.left(folder.lastIndexOf(QLatin1Char('/'), -2) + 1));
        };
        ASSERT_LE(depth(result[i - 1]), depth(result[i])) << result[i].toStdString();
        // From the third entry on: the root has no parent in the list, so it takes no part in the
        // comparison.
        if (depth(result[i - 1]) == depth(result[i]) && i > 1) {
            EXPECT_LE(parentAt(result[i - 1]), parentAt(result[i])) << result[i].toStdString();
        }
    }
}

TEST_F(FolderScanTest, ListsTheTreeBreadthFirst) {
    for (const char* folder : {"A/A1/A1x", "A/A2", "B/B1", "C", ".hidden/inner"})
        tree.folder(QString::fromUtf8(folder));
    tree.file(QStringLiteral("A/file.tga"));

    // Hidden folders are scanned and files are never listed; the given root must stay first.
    const QStringList result = scan({entry({})});
    EXPECT_EQ(result.front(), entry({}));
    EXPECT_EQ(sorted(result), sorted(entries({"", "A", "A/A1", "A/A1/A1x", "A/A2", "B", "B/B1", "C",
                                              ".hidden", ".hidden/inner"})));
    expectBreadthFirst(result);
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(FolderScanTest, WithoutRecursionOnlyDirectSubfoldersAndEmptyListStaysEmpty) {
    tree.folder(QStringLiteral("A/A1"));
    tree.folder(QStringLiteral("B"));
    EXPECT_EQ(sorted(scan({entry({})}, false)), sorted(entries({"", "A", "B"})));
    // An empty list gives an empty list even with recursion on.
    EXPECT_TRUE(scan({}).isEmpty());
}

TEST_F(FolderScanTest, FoldersOfEveryNameAreScanned) {
    for (const char* folder :
         {"日本語 – Résumé/内側", "bad\x01name/below", "c1\u0085code", "why?/below", "tab\there", "del\x7f"})
        tree.folder(QString::fromUtf8(folder));
    // A name the file system holds as bytes that are not UTF-8.
    const QByteArray undecodable = QFile::encodeName(tree.path()) + "/caf\xe9";
    ASSERT_EQ(::mkdir(undecodable.constData(), 0755), 0);
    ASSERT_EQ(::mkdir((undecodable + "/below").constData(), 0755), 0);
    const QString undecodableEntry = decodePath(undecodable) + QLatin1Char('/');

    const QStringList result = scan({entry({})});
    EXPECT_EQ(
        sorted(result),
        sorted(entries({"", "日本語 – Résumé", "日本語 – Résumé/内側", "bad\x01name", "bad\x01name/below",
                        "c1\u0085code", "why?", "why?/below", "tab\there", "del\x7f"}) +
               QStringList{undecodableEntry, undecodableEntry + QStringLiteral("below/")}));
    EXPECT_TRUE(dialogs.messages.empty());
}

// Links whose target is already inside the tree, back to the root or across to A, are not entered
// and are not listed. A link to a folder outside the tree is listed, and so are its subfolders.
TEST_F(FolderScanTest, LinksBackUpTheTreeAreNotFollowedAndOthersAre) {
    tree.folder(QStringLiteral("A"));
    tree.folder(QStringLiteral("B"));
    tree.link(QStringLiteral("A/loop"), tree.path());
    tree.link(QStringLiteral("B/sideways"), tree.path(QStringLiteral("A")));
    TempFolder elsewhere;
    elsewhere.folder(QStringLiteral("X1"));
    tree.link(QStringLiteral("outside"), elsewhere.path());

    const QStringList result = scan({entry({})});
    EXPECT_EQ(sorted(result), sorted(entries({"", "A", "B", "outside", "outside/X1"})));
    EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(FolderScanTest, GivenFoldersThatAreMissingStayAndAddNothing) {
    tree.folder(QStringLiteral("A"));
    const QString missing = entry(QStringLiteral("missing"));
    // The missing folder keeps its place at the front, and only the root's subfolder is added
    // after the given entries.
    EXPECT_EQ(scan({missing, entry({})}), (QStringList{missing, entry({}), entry(QStringLiteral("A"))}));
}

TEST_F(FolderScanTest, FolderThatCannotBeListedIsRemoved) {
    tree.folder(QStringLiteral("open/inner"));
    tree.folder(QStringLiteral("locked/inner"));
    // Removing every permission makes "locked" unlistable, but only without privileges that bypass
    // permission checks, hence the guard object.
    QFile::setPermissions(tree.path(QStringLiteral("locked")), QFile::Permissions());

    QStringList result;
    {
        const WithoutFilePrivileges asAnOrdinaryUser;
        ASSERT_TRUE(asAnOrdinaryUser.active());
        result = scan({entry({})});
    }
    // The permissions are given back so the folder can be listed and removed again.
    QFile::setPermissions(tree.path(QStringLiteral("locked")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // "locked" is dropped from the result without any message, and its subfolder is never reached.
    EXPECT_EQ(sorted(result), sorted(entries({"", "open", "open/inner"})));
    EXPECT_TRUE(dialogs.messages.empty());
}

// Removes a folder when the scan pumps events for the n-th time: each pump delivers this event
// once, and it posts itself again until its turn comes.
class VanishOnPump : public QObject {
public:
    // The first event is posted here. For pump 3, the first delivery drops the count to 2 and
    // posts again, the second drops it to 1 and posts again, and the third reaches 0 and removes
    // the folder. Events still pending when the object is destroyed are discarded along with it.
    VanishOnPump(QString folder, int pump) : m_folder(std::move(folder)), m_pumpsLeft(pump) {
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }
    bool vanished() const { return m_vanished; }

protected:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        if (--m_pumpsLeft > 0)
            QCoreApplication::postEvent(this, new QEvent(QEvent::User));
        else
            m_vanished = QDir(m_folder).removeRecursively();
        return true;
    }

private:
    QString m_folder;
    int m_pumpsLeft;
    bool m_vanished = false;
};

TEST_F(FolderScanTest, FolderThatVanishesBeforeItIsEnteredIsDropped) {
    // R holds only A: the first pump comes as R is entered, the second after R's listing found A,
    // the third as A is entered, before A is listed.
    for (int pump = 1; pump <= 3; ++pump) {
        SCOPED_TRACE(pump);
        tree.folder(QStringLiteral("A/A1"));
        // Constructed fresh each round, after A/A1 has been recreated, so each round deletes A at
        // a different point of the scan.
        const VanishOnPump vanish(tree.path(QStringLiteral("A")), pump);
        const QStringList result = scan({entry({})});
        ASSERT_TRUE(vanish.vanished());
        // Whichever point A vanishes at, it is left out, and only the given root remains.
        EXPECT_EQ(result, QStringList{entry({})});
        EXPECT_TRUE(dialogs.messages.empty());
    }
}

class FolderWalkTest : public FolderScanTest {
protected:
    QStringList walk(const QString& folder, const QString& pattern) {
        QStringList rows;
        // The walk runs inside a GuardedProcedure, as it does for the add-all procedure, and each
        // path reaching the callback becomes a row.
        GuardedProcedure procedure(report, procedure_id::AddAll);
        addFilesInFolderTree(procedure, report, folder, pattern,
                             [&](const QString& path) { rows.append(path); });
        return rows;
    }
    // The rows of one folder come together; compare each folder's rows without their order.
    static QStringList byFolder(QStringList rows) {
        // A stable sort by slash count leaves the rows unchanged only if their depth never
        // decreases, so comparing it with the walk's own order checks that a folder's files come
        // before deeper ones.
        std::stable_sort(rows.begin(), rows.end(), [](const QString& a, const QString& b) {
            return a.count(QLatin1Char('/')) < b.count(QLatin1Char('/'));
        });
        return rows;
    }
};

TEST_F(FolderWalkTest, ExtensionsAsTypedSelectFilesFolderByFolder) {
    // Unlike ListFilesInFolder, the walk leaves out the name that starts with "~" in every case
    // below, and it never adds the folder named like a file.
    for (const char* name : {"a.tga", "B.TGA", "~lock.tga", "notes.txt", "noext", ".hidden.tga", "x..tga",
                             "sub/c.tga", "sub/deeper/d.Tga", "sub/deeper/e.txt"})
        tree.file(QString::fromUtf8(name));
    tree.folder(QStringLiteral("folder.tga"));
    const auto rows = [&](std::initializer_list<const char*> names) {
        QStringList paths;
        for (const char* name : names)
            paths.append(tree.path(QString::fromUtf8(name)));
        return paths;
    };
    const std::vector<std::pair<QString, QStringList>> cases = {
        {QStringLiteral("*.*"), rows({"a.tga", "B.TGA", "notes.txt", "noext", ".hidden.tga", "x..tga",
                                      "sub/c.tga", "sub/deeper/d.Tga", "sub/deeper/e.txt"})},
        {QStringLiteral("*.TGA"),
         rows({"a.tga", "B.TGA", ".hidden.tga", "x..tga", "sub/c.tga", "sub/deeper/d.Tga"})},
        {QStringLiteral("*..tga"), rows({"x..tga"})},
    };
    for (const auto& [pattern, expected] : cases) {
        const QStringList added = walk(tree.path(), pattern);
        EXPECT_EQ(byFolder(added), added) << pattern.toStdString();
        EXPECT_EQ(sorted(added), sorted(expected)) << pattern.toStdString();
    }
    EXPECT_TRUE(walk(tree.folder(QStringLiteral("empty")), QStringLiteral("*.*")).isEmpty());
    EXPECT_TRUE(dialogs.messages.empty());
}

// Rows come as a file manager shows a folder, whatever order the file system lists it in: numbers by
// value, letter case aside; each folder's own files, then its subfolders in the same order.
TEST_F(FolderWalkTest, RowsComeInNameOrder) {
    for (const char* name : {"noise121.tga", "b.tga", "noise10.tga", "set10/x.tga", "noise089.tga", "A.tga",
                             "noise9.tga", "Set2/x.tga", "noise120.tga", "set9/x.tga"})
        tree.file(QString::fromUtf8(name));
    QStringList expected;
    // The order puts a folder's own files before its subfolders. Digits compare by value, so
    // noise9 < noise10 < noise089 (89) < noise120, and case does not matter, so Set2 < set9 <
    // set10.
    for (const char* name : {"A.tga", "b.tga", "noise9.tga", "noise10.tga", "noise089.tga", "noise120.tga",
                             "noise121.tga", "Set2/x.tga", "set9/x.tga", "set10/x.tga"})
        expected.append(tree.path(QString::fromUtf8(name)));
    EXPECT_EQ(walk(tree.path(), QStringLiteral("*.tga")), expected);
}

TEST(NameOrder, NumbersByValueCaseAsideAndEveryTieBroken) {
    // Values decide before padding or case do: "2024-1-9" comes before "2024-01-10" because 9 < 10
    // decides, even though "07" comes before "7" when the numbers tie. A prefix comes first, and
    // "A.tga" before "a.tga" breaks the last tie by case.
    const std::vector<std::pair<const char*, const char*>> inOrder = {
        {"a2", "a10"}, {"a9.tga", "a10.tga"}, {"x", "X1"},    {"Apple", "banana"}, {"img07a", "img7b"},
        {"07", "7"},   {"A.tga", "a.tga"},    {"a", "a.tga"}, {"-x", "1"},         {"2024-1-9", "2024-01-10"},
    };
    for (const auto& [before, after] : inOrder) {
        EXPECT_TRUE(comesBeforeByName(QString::fromUtf8(before), QString::fromUtf8(after)))
            << before << " " << after;
        EXPECT_FALSE(comesBeforeByName(QString::fromUtf8(after), QString::fromUtf8(before)))
            << before << " " << after;
    }
    // Equal names are not ordered, so the comparison is strict.
    EXPECT_FALSE(comesBeforeByName("same", "same"));
}

TEST_F(FolderWalkTest, DoubledSeparatorsOfTheJoinsAreCollapsedInRows) {
    tree.file(QStringLiteral("sub/a.tga"));
    // The root given with a trailing slash must not give "//" in the joined path.
    EXPECT_EQ(walk(tree.path() + QLatin1Char('/'), QStringLiteral("*.*")),
              QStringList{tree.path(QStringLiteral("sub/a.tga"))});
}

} // namespace
