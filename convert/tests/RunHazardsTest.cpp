// What a careless or hostile user, or the machine around the program, may do to a run, and the
// sound end of each: a run writes only where it was asked at Start and never reports a false success.

#include "convert/tests/RunWindow.h"

#include "filelist/FileListModel.h"
#include "tests/support/DropOnList.h"

#include <QApplication>
#include <QMimeData>
#include <QUrl>

#include <functional>
#include <optional>

#include <csignal>
#include <sys/mount.h>

using namespace run_test;

namespace {

constexpr int ManyRows = 40;

QStringList rowsOf(const Form1& window) {
    return window.fileList().rows();
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A memory file system mounted over a folder of the test's, unmounted when it goes.
class ScopedMount {
public:
    ScopedMount(const QString& folder, unsigned long flags) : m_folder(encodePath(folder)) {
        m_mounted = ::mount("tmpfs", m_folder.constData(), "tmpfs", flags, "size=64m,mode=0755") == 0;
    }
    ~ScopedMount() {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    ScopedMount(const ScopedMount&) = delete;
    ScopedMount& operator=(const ScopedMount&) = delete;
    // False where the test may not mount (not root, or in a container that forbids it).
    bool mounted() const { return m_mounted; }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};

class RunHazardTest;

struct HazardCase {
    const char* name;
    // The list, the options and the environment before Start.
    std::function<void(RunHazardTest&)> arrange;
    // What happens once the run has reached its second row; nothing for none.
    std::function<void(RunHazardTest&)> midRun;
    // The sound end, once the run has ended.
    std::function<void(RunHazardTest&)> check;
};

void PrintTo(const HazardCase& c, std::ostream* out) {
    *out << c.name;
}

class RunHazardTest : public RunWindowTest, public testing::WithParamInterface<HazardCase> {
public:
    using RunWindowTest::addRow;
    using RunWindowTest::addTga;
    using RunWindowTest::chooseBesideInput;
    using RunWindowTest::chooseFolder;
    using RunWindowTest::closingMessage;
    using RunWindowTest::dialogs;
    using RunWindowTest::expectAtRest;
    using RunWindowTest::file;
    using RunWindowTest::m_files;
    using RunWindowTest::m_started;
    using RunWindowTest::messageTexts;
    using RunWindowTest::privateFolder;
    using RunWindowTest::restartWindow;
    using RunWindowTest::window;

    // ManyRows small images in "in", numbered from 01; their rows in that order.
    QStringList addManyRows() {
        QStringList inputs;
        for (int row = 1; row <= ManyRows; ++row)
            inputs.append(addTga(QStringLiteral("in/%1.tga").arg(row, 2, 10, QLatin1Char('0'))));
        return inputs;
    }

    // The results of addManyRows() in a folder, and nothing else there.
    void expectManyResultsIn(const QString& folder) {
        QStringList expected;
        for (int row = 1; row <= ManyRows; ++row)
            expected.append(QStringLiteral("%1.tiff").arg(row, 2, 10, QLatin1Char('0')));
        EXPECT_EQ(filesIn(folder), expected);
        for (const QString& name : expected)
            expectConvertedImage(folder + "/" + name);
    }

    void dropOnList(const QString& path, bool* accepted) {
        dropPathsOnList(*window().listView1().viewport(), {path}, accepted);
    }

    QPoint centreOfRow(int row) {
        return window().listView1().visualRect(window().fileList().index(row)).center();
    }

    // TEMP mounted noexec, or the converter started from memory at once where mounting is refused.
    void mountTempNoexec() {
        mount.emplace(file("tmp"), MS_NOEXEC | MS_NOSUID | MS_NODEV);
        if (!mount->mounted())
            m_started.startFromMemory = true;
        restartWindow();
    }
    void pointTempAt(const QString& folder) { temp.emplace("TEMP", folder); }

    QStringList rowsAtStart;
    bool dropAccepted = false;
    QString runFolder;
    QString tempFolder;
    std::optional<ScopedMount> mount;
    std::optional<ScopedEnvironment> temp;
    struct sigaction childSignalBefore {};
    std::optional<ScopedDoubleClickInterval> doubleClick;
};

TEST_P(RunHazardTest, EndsSoundly) {
    const HazardCase& c = GetParam();
    c.arrange(*this);
    if (IsSkipped() || HasFatalFailure())
        return;
    rowsAtStart = rowsOf(window());
    bool reached = false;
    QObject::connect(&window().progressBar1(), &ProgressBar::progressTextChanged, &window(),
                     [&](const QString& text) {
                         // The bar names a row once the run's converter has started.
                         if (reached || !c.midRun || !text.startsWith(QStringLiteral("Processing: ")))
                             return;
                         reached = true;
                         c.midRun(*this);
                     });

    pressButton2();

    EXPECT_TRUE(reached || !c.midRun) << "the run never reached its rows";
    c.check(*this);
}

const HazardCase FieldEditedMidRun{
    "field_edited_mid_run",
    [](RunHazardTest& t) {
        t.addManyRows();
        ASSERT_TRUE(QDir().mkpath(t.file("out")) && QDir().mkpath(t.file("other")));
        t.chooseFolder(t.file("out"));
    },
    [](RunHazardTest& t) {
        // Typed a key at a time, through every half-typed folder on the way, then the other option.
        QLineEdit& text1 = t.window().text1();
        text1.selectAll();
        QTest::keyClicks(&text1, t.file("other") + "/");
        t.chooseBesideInput();
    },
    [](RunHazardTest& t) {
        EXPECT_EQ(t.closingMessage(), doneMessage(ManyRows));
        t.expectManyResultsIn(t.file("out"));
        EXPECT_EQ(filesIn(t.file("other")), QStringList());
        EXPECT_EQ(QDir(t.file("in")).entryList({"*.tiff"}, QDir::Files), QStringList());
        EXPECT_EQ(QDir(t.m_files.path()).entryList({"*.tiff"}, QDir::Files), QStringList());
        EXPECT_EQ(t.window().text1().text(), t.file("other") + "/") << "what the user typed stays";
        EXPECT_TRUE(t.window().option2().isChecked());
        t.expectAtRest();
    }};

const HazardCase RowsAddedAndDraggedMidRun{
    "rows_added_and_dragged_mid_run",
    [](RunHazardTest& t) {
        t.addManyRows();
        t.chooseBesideInput();
    },
    [](RunHazardTest& t) {
        const QString late = t.m_files.write("late/late.tga", tgaFile());
        Form1& window = t.window();
        t.dialogs().openFilesAnswers.push_back({late});
        QTest::mouseClick(&window.pushButton1(), Qt::LeftButton);
        t.dialogs().promptAnswers.push_back("tga");
        t.dialogs().folderAnswers.push_back(t.file("late"));
        QTest::mouseClick(&window.pushButton4(), Qt::LeftButton);
        QTest::mouseClick(&window.pushButton7(), Qt::LeftButton);
        t.dropOnList(late, &t.dropAccepted);
        QWidget& viewport = *window.listView1().viewport();
        QTest::mousePress(&viewport, Qt::LeftButton, {}, t.centreOfRow(5));
        for (int row = 6; row <= 9; ++row)
            QTest::mouseMove(&viewport, t.centreOfRow(row));
        QTest::mouseRelease(&viewport, Qt::LeftButton, {}, t.centreOfRow(9));
        QTest::keyClick(&window.listView1(), Qt::Key_Delete);
        QTest::mouseDClick(&viewport, Qt::LeftButton, {}, t.centreOfRow(3));
        QTest::mouseClick(&window.pushButton6(), Qt::LeftButton);
    },
    [](RunHazardTest& t) {
        EXPECT_EQ(t.closingMessage(), doneMessage(static_cast<int>(t.rowsAtStart.size())));
        EXPECT_EQ(rowsOf(t.window()), t.rowsAtStart) << "the list took no edit during the run";
        EXPECT_FALSE(t.dropAccepted);
        EXPECT_TRUE(t.dialogs().openFilesTitles.empty() && t.dialogs().prompts.empty() &&
                    t.dialogs().browses.empty())
            << "no adder asked anything during the run";
        QStringList tgas;
        for (const QString& input : t.rowsAtStart)
            tgas.append(QFileInfo(input).fileName());
        QStringList expected = tgas;
        for (const QString& tga : tgas)
            expected.append(QFileInfo(tga).completeBaseName() + ".tiff");
        expected.sort();
        EXPECT_EQ(filesIn(t.file("in")), expected);
        EXPECT_EQ(filesIn(t.file("late")), QStringList{"late.tga"});
        t.expectAtRest();

        // After the run the list takes edits again.
        t.dialogs().openFilesAnswers.push_back({t.file("late/late.tga")});
        QTest::mouseClick(&t.window().pushButton1(), Qt::LeftButton);
        EXPECT_EQ(rowsOf(t.window()).size(), t.rowsAtStart.size() + 1);
        QTest::mouseClick(&t.window().pushButton6(), Qt::LeftButton);
        EXPECT_EQ(rowsOf(t.window()), QStringList());
    }};

// Add All "*" beside the inputs, run again, picks up the earlier result photo.tiff beside photo.tga: no
// TGA, it is refused for what it is and keeps nothing from being converted again.
const HazardCase EarlierResultBesideItsTga{
    "earlier_result_beside_its_tga",
    [](RunHazardTest& t) {
        t.m_files.write("in/photo.tga", tgaFile());
        t.m_files.write("in/photo.tiff", QByteArray("II*\0\x08\0\0\0", 8) + "an earlier result");
        t.m_files.write("in/other.tga", tgaFile());
        t.chooseBesideInput();
        t.dialogs().promptAnswers.push_back("*");
        t.dialogs().folderAnswers.push_back(t.file("in"));
        QTest::mouseClick(&t.window().pushButton4(), Qt::LeftButton);
        ASSERT_EQ(rowsOf(t.window()).size(), 3);
    },
    nullptr,
    [](RunHazardTest& t) {
        EXPECT_EQ(t.closingMessage(), "2 of 3 files converted, 1 could not be converted:\n" +
                                          t.file("in/photo.tiff") + ": a TIFF image, not a TGA");
        expectConvertedImage(t.file("in/photo.tiff"));
        expectConvertedImage(t.file("in/other.tiff"));
        t.expectAtRest();
    }};

// One file three times: by the same text twice, and through a linked folder.
const HazardCase DuplicateRow{
    "duplicate_row",
    [](RunHazardTest& t) {
        const QString a = t.addTga("in/a.tga");
        t.addRow(a);
        ASSERT_TRUE(QFile::link(t.file("in"), t.file("link")));
        t.addRow(t.file("link/a.tga"));
        t.addTga("in/b.tga");
        t.chooseFolder(t.file("in"));
    },
    nullptr,
    [](RunHazardTest& t) {
        // Each row whose result is the first row's, from the same file, is named as converted once.
        EXPECT_EQ(t.closingMessage(),
                  "Done.\n2 of 4 files converted, 2 listed more than once:\n" + t.file("in/a.tga") +
                      ": listed more than once: converted once, as row 1\n" + t.file("link/a.tga") +
                      ": listed more than once: converted once, as row 1");
        expectConvertedImage(t.file("in/a.tiff"));
        expectConvertedImage(t.file("in/b.tiff"));
        EXPECT_EQ(filesIn(t.file("in")), (QStringList{"a.tga", "a.tiff", "b.tga", "b.tiff"}));
        t.expectAtRest();
    }};

// As a cleaner of temporary folders would: the run's folder goes, converter and all, once the run's
// converter has started: it goes on from the file it was started from, and the run ends soundly.
const HazardCase RunFolderDeletedMidRun{"run_folder_deleted_mid_run",
                                        [](RunHazardTest& t) {
                                            t.addManyRows();
                                            ASSERT_TRUE(QDir().mkpath(t.file("out")));
                                            t.chooseFolder(t.file("out"));
                                        },
                                        [](RunHazardTest& t) {
                                            const QStringList runs =
                                                QDir(t.privateFolder()).entryList({"run-*"}, QDir::Dirs);
                                            ASSERT_EQ(runs.size(), 1);
                                            t.runFolder = t.privateFolder() + "/" + runs.front();
                                            ASSERT_TRUE(QDir(t.runFolder).removeRecursively());
                                        },
                                        [](RunHazardTest& t) {
                                            EXPECT_EQ(t.dialogs().errorReports(), std::vector<QString>());
                                            EXPECT_EQ(t.closingMessage(), doneMessage(ManyRows));
                                            t.expectManyResultsIn(t.file("out"));
                                            t.expectAtRest();
                                        }};

// Hardened systems mount the temporary folder so that no file there may be run.
const HazardCase NoexecTemp{"noexec_temp",
                            [](RunHazardTest& t) {
                                t.mountTempNoexec();
                                t.addTga("in/a.tga");
                                t.addTga("in/b.tga");
                                t.chooseBesideInput();
                            },
                            nullptr,
                            [](RunHazardTest& t) {
                                EXPECT_EQ(t.closingMessage(), doneMessage(2));
                                expectConvertedImage(t.file("in/a.tiff"));
                                expectConvertedImage(t.file("in/b.tiff"));
                                t.expectAtRest();
                            }};

// A converter that runs neither from there nor from memory: a script, which a sealed memory file
// can't start. One message says so.
const HazardCase NothingRunsInNoexecTemp{
    "nothing_runs_in_noexec_temp",
    [](RunHazardTest& t) {
        t.m_started.converter = [] { return QByteArray("#!/bin/sh\nexit 0\n"); };
        t.mountTempNoexec();
        if (!t.mount->mounted())
            GTEST_SKIP() << "mounting a noexec folder is refused here";
        t.addTga("in/a.tga");
        t.addTga("in/b.tga");
        t.chooseBesideInput();
    },
    nullptr,
    [](RunHazardTest& t) {
        EXPECT_EQ(t.dialogs().errorReports(), std::vector<QString>());
        EXPECT_EQ(t.closingMessage(),
                  "No file was converted: the converter could be started neither from the "
                  "temporary folder " +
                      t.file("tmp") + " (Permission denied) nor from memory (No such file or directory).");
        EXPECT_EQ(filesIn(t.file("in")), (QStringList{"a.tga", "b.tga"}));
        t.expectAtRest();
    }};

// TEMP names a folder the converter can't be written to: one plain message says which and why.
// makeTemp gives that folder, or nothing where it can't be made.
HazardCase unwritableTemp(const char* name, std::function<QString(RunHazardTest&)> makeTemp,
                          const char* reason) {
    return {name,
            [makeTemp](RunHazardTest& t) {
                t.tempFolder = makeTemp(t);
                if (t.tempFolder.isEmpty())
                    GTEST_SKIP() << "such a folder can't be made here (mounting is refused)";
                t.pointTempAt(t.tempFolder);
                t.addTga("in/a.tga");
                t.chooseBesideInput();
            },
            nullptr,
            [reason](RunHazardTest& t) {
                EXPECT_EQ(t.dialogs().errorReports(), std::vector<QString>());
                EXPECT_EQ(
                    t.closingMessage(),
                    "No file was converted: the converter could not be written to the temporary folder " +
                        t.tempFolder + " (" + reason + ": " + t.tempFolder + "/pellucine-" +
                        QString::number(::geteuid()) +
                        "). Set TEMP to a folder of your own that you can write to.");
                EXPECT_EQ(filesIn(t.file("in")), QStringList{"a.tga"});
                t.expectAtRest();
            }};
}

const HazardCase TempMissing = unwritableTemp(
    "temp_missing", [](RunHazardTest& t) { return t.file("missing"); }, "No such file or directory");
const HazardCase TempIsAFile = unwritableTemp(
    "temp_is_a_file", [](RunHazardTest& t) { return t.m_files.write("a file", ""); }, "Not a directory");
const HazardCase TempReadOnly = unwritableTemp(
    "temp_read_only",
    [](RunHazardTest& t) {
        const QString folder = t.m_files.folder("read-only");
        t.mount.emplace(folder, MS_RDONLY);
        return t.mount->mounted() ? folder : QString();
    },
    "Read-only file system");

// A program started with SIGCHLD ignored: each converter's exit status must still come through.
const HazardCase SigchldIgnored{"sigchld_ignored",
                                [](RunHazardTest& t) {
                                    struct sigaction ignore {};
                                    ignore.sa_handler = SIG_IGN;
                                    ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &t.childSignalBefore), 0);
                                    t.restartWindow();
                                    t.addTga("in/good.tga");
                                    t.addTga("in/broken.tga", tgaFile().left(30));
                                    t.chooseBesideInput();
                                },
                                nullptr,
                                [](RunHazardTest& t) {
                                    EXPECT_EQ(t.closingMessage(),
                                              "1 of 2 files converted, 1 could not be converted:\n" +
                                                  t.file("in/broken.tga") + ": truncated pixel data");
                                    expectConvertedImage(t.file("in/good.tiff"));
                                    ::sigaction(SIGCHLD, &t.childSignalBefore, nullptr);
                                    t.expectAtRest();
                                }};

// The window system reports a double-click on Start as a press and its release, then a double-click
// press and its release; the second pair arrives while the run has just begun.
const HazardCase DoubleClickOnStart{
    "double_click_on_start",
    [](RunHazardTest& t) {
        t.doubleClick.emplace(10'000); // generous, as the machine may be slow
        t.addManyRows();
        t.chooseBesideInput();
        QPushButton& start = t.window().pushButton2();
        const QPointF at = QRectF(start.rect()).center();
        for (const QEvent::Type type : {QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(
                &start, new QMouseEvent(type, at, start.mapToGlobal(at), Qt::LeftButton,
                                        type == QEvent::MouseButtonRelease ? Qt::NoButton
                                                                           : Qt::MouseButtons(Qt::LeftButton),
                                        Qt::NoModifier));
    },
    nullptr,
    [](RunHazardTest& t) {
        EXPECT_EQ(t.closingMessage(), doneMessage(ManyRows))
            << "the double-click started the run and stopped nothing";
        QStringList expected;
        for (int row = 1; row <= ManyRows; ++row)
            expected << QStringLiteral("%1.tga").arg(row, 2, 10, QLatin1Char('0'))
                     << QStringLiteral("%1.tiff").arg(row, 2, 10, QLatin1Char('0'));
        EXPECT_EQ(filesIn(t.file("in")), expected);
        t.expectAtRest();
    }};

INSTANTIATE_TEST_SUITE_P(Cases, RunHazardTest,
                         testing::Values(FieldEditedMidRun, RowsAddedAndDraggedMidRun,
                                         EarlierResultBesideItsTga, DuplicateRow, RunFolderDeletedMidRun,
                                         NoexecTemp, NothingRunsInNoexecTemp, TempMissing, TempIsAFile,
                                         TempReadOnly, SigchldIgnored, DoubleClickOnStart),
                         [](const testing::TestParamInfo<HazardCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
