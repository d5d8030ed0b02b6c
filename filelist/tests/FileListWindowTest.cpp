/*
 * Drives the real main window through a harness. StartedWindow starts the program with scripted
 * dialogs: the tests queue answers in them and read back each call. The fixture shows the window
 * and waits until it is exposed, so simulated mouse and key events reach real widgets. The groups
 * cover removal keys, drag reordering and its scrolling, pointer shapes, the Add files and Add All
 * dialogs, batched scans, drops and the sample files. Each parameterized case carries a name that
 * both PrintTo and the suite's name generator use.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <sys/stat.h>

#include <QApplication>
#include <QGroupBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>
#include <QUrl>

#include "app/ProgressBar.h"
#include "filelist/FileListModel.h"
#include "filelist/ScannedRows.h"
#include "filelist/Scrambler.h"
#include "platform/NativePath.h"
#include "platform/Pointer.h"
#include "shell/ApplicationTitle.h"
#include "shell/SettingKeys.h"
#include "shell/WindowActivity.h"
#include "tests/support/DropOnList.h"
#include "tests/support/StartedWindow.h"
#include "tests/support/TempFolder.h"

using namespace filelist;

namespace {

// The model's rows in order; expectations compare the whole list at once.
QStringList rowsOf(const Form1& window) {
    return window.fileList().rows();
}

// Clears first, so each case starts from exactly the given rows, whatever an earlier step left.
void fill(Form1& window, const QStringList& rows) {
    window.fileList().clear();
    window.fileList().appendRows(rows);
}

// The row's centre in viewport coordinates. That is why presses, moves and releases are sent to
// the viewport rather than the view.
QPoint centreOfRow(const Form1& window, int row) {
    return window.listView1().visualRect(window.fileList().index(row)).center();
}

// The pointer moving over a widget, as the window system reports it: the event goes to whatever
// widget is there, with its enter and leave events.
void movePointerOver(QWidget& widget, QPoint at) {
    // The widget's point is mapped into its top-level window and the move is sent to that window's
    // handle, so the window decides which widget receives it.
    QTest::mouseMove(widget.window()->windowHandle(), widget.mapTo(widget.window(), at));
}

// Sorts a copy, for checks where the scan's order is not what is being tested.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

class FileListWindowTest : public testing::Test {
protected:
    // Asserting here stops the test before any event is sent to a window that is not on screen
    // yet.
    void SetUp() override {
        window = &program.start();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    QTreeView& list() { return window->listView1(); }
    FileListModel& rows() { return window->fileList(); }
    QWidget& viewport() { return *window->listView1().viewport(); }

    StartedWindow program;
    // Owned by program; the fixture only keeps the pointer that start returned.
    Form1* window = nullptr;
};

// ---- Removing rows and clearing

enum class Removal { Delete, ShiftDelete, CtrlDelete, DoubleClick, ClearList };

struct RemovalCase {
    const char* name;
    Removal action;
    QStringList rows;
    int selected; // -1: none
    QStringList expected;
};

// googletest prints a failing parameter through PrintTo, so the report shows the case's name.
void PrintTo(const RemovalCase& c, std::ostream* os) {
    *os << c.name;
}

class RemovalTest : public FileListWindowTest, public testing::WithParamInterface<RemovalCase> {};

TEST_P(RemovalTest, RemovesTheSelectedRowOrClearsUnlessBusy) {
    const RemovalCase& c = GetParam();
    fill(*window, c.rows);
    // With selected at -1 no row is made current, which covers Delete with nothing selected.
    if (c.selected >= 0)
        list().setCurrentIndex(rows().index(c.selected));
    switch (c.action) {
    case Removal::Delete:
        QTest::keyClick(&list(), Qt::Key_Delete);
        break;
    case Removal::ShiftDelete:
        QTest::keyClick(&list(), Qt::Key_Delete, Qt::ShiftModifier);
        break;
    case Removal::CtrlDelete:
        QTest::keyClick(&list(), Qt::Key_Delete, Qt::ControlModifier);
        break;
    case Removal::DoubleClick:
        // With nothing selected the double-click lands at (5, 5), near the viewport's corner,
        // which hits no row on an empty list.
        QTest::mouseDClick(&viewport(), Qt::LeftButton, {},
                           c.selected >= 0 ? centreOfRow(*window, c.selected) : QPoint(5, 5));
        break;
    case Removal::ClearList:
        QTest::mouseClick(&window->pushButton6(), Qt::LeftButton);
        break;
    }
    EXPECT_EQ(rowsOf(*window), c.expected);
    // No removal, not even on an empty list, shows a message.
    EXPECT_TRUE(program.dialogs.messages.empty());
}

// Three distinct paths, so which two remain shows which row was removed.
const QStringList abc = {"/a.tga", "/b.tga", "/c.tga"};

// Delete, Shift+Delete, Ctrl+Delete and a double-click each remove the current row. With no
// current row or an empty list nothing changes. Clear empties the list whatever is selected.
INSTANTIATE_TEST_SUITE_P(
    Editing, RemovalTest,
    testing::Values(RemovalCase{"delete", Removal::Delete, abc, 1, {"/a.tga", "/c.tga"}},
                    RemovalCase{"shift_delete", Removal::ShiftDelete, abc, 0, {"/b.tga", "/c.tga"}},
                    RemovalCase{"ctrl_delete", Removal::CtrlDelete, abc, 2, {"/a.tga", "/b.tga"}},
                    RemovalCase{"double_click", Removal::DoubleClick, abc, 1, {"/a.tga", "/c.tga"}},
                    RemovalCase{"delete_none_selected", Removal::Delete, abc, -1, abc},
                    RemovalCase{"delete_empty_list", Removal::Delete, {}, -1, {}},
                    RemovalCase{"double_click_empty_list", Removal::DoubleClick, {}, -1, {}},
                    RemovalCase{"clear", Removal::ClearList, abc, 1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Reordering by dragging

struct DragCase {
    const char* name;
    QStringList rows;
    // The row pressed first; movesOver lists the rows moved over in turn, and the release happens
    // over the last one.
    int pressed;
    std::vector<int> movesOver;
    QStringList expected;
    int selectedAfter;
};

void PrintTo(const DragCase& c, std::ostream* os) {
    *os << c.name;
}

class DragTest : public FileListWindowTest, public testing::WithParamInterface<DragCase> {};

// Each move trades the dragged text with the row under the pointer, and the current row follows
// the text.
TEST_P(DragTest, DraggedTextTradesPlacesWithEachRowReached) {
    const DragCase& c = GetParam();
    fill(*window, c.rows);
    QTest::mousePress(&viewport(), Qt::LeftButton, {}, centreOfRow(*window, c.pressed));
    for (const int row : c.movesOver)
        QTest::mouseMove(&viewport(), centreOfRow(*window, row));
    // movesOver must not be empty: back() on an empty vector is undefined.
    QTest::mouseRelease(&viewport(), Qt::LeftButton, {}, centreOfRow(*window, c.movesOver.back()));
    EXPECT_EQ(rowsOf(*window), c.expected);
    EXPECT_EQ(list().currentIndex().row(), c.selectedAfter);

    // After the release, moving over rows changes nothing.
    QTest::mouseMove(&viewport(), centreOfRow(*window, 0));
    EXPECT_EQ(rowsOf(*window), c.expected);
}

const QStringList abcde = {"a", "b", "c", "d", "e"};

// Trace of down_one_at_a_time: "a" is pressed, and moving over rows 1, 2 and 3 gives b a c d e,
// then b c a d e, then b c d a e, leaving row 3 current. In skipping_rows_keeps_them, "d" jumps
// straight to row 1 and trades only with "b", giving a d c b e. In same_text_never_trades, row 2
// holds "a" like the dragged row, so nothing trades; row 3 then trades, giving c b a a.
INSTANTIATE_TEST_SUITE_P(
    Reordering, DragTest,
    testing::Values(DragCase{"down_one_at_a_time", abcde, 0, {1, 2, 3}, {"b", "c", "d", "a", "e"}, 3},
                    DragCase{"up_to_the_top", abcde, 4, {3, 2, 1, 0}, {"e", "a", "b", "c", "d"}, 0},
                    DragCase{"skipping_rows_keeps_them", abcde, 3, {1}, {"a", "d", "c", "b", "e"}, 1},
                    DragCase{"back_again", abcde, 1, {2, 1}, abcde, 1},
                    DragCase{"over_itself", abcde, 2, {2}, abcde, 2},
                    DragCase{
                        "same_text_never_trades", {"a", "b", "a", "c"}, 0, {2, 3}, {"c", "b", "a", "a"}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// Near the viewport's top or bottom edge the row beyond the target comes into view, wherever the
// window stands on the screen.
TEST_F(FileListWindowTest, DragScrollsByThePointersPlaceInTheList) {
    // Sixty rows, "row 00" to "row 59", more than the viewport holds, so the list can scroll both
    // ways.
    QStringList texts;
    for (int i = 0; i < 60; ++i)
        texts.append(QStringLiteral("row %1").arg(i, 2, 10, QLatin1Char('0')));
    // Two window positions on the screen show that scrolling follows the pointer's place in the
    // viewport, not screen coordinates.
    for (const QPoint windowAt : {QPoint(0, 0), QPoint(400, 500)}) {
        SCOPED_TRACE(windowAt.y());
        window->move(windowAt);
        fill(*window, texts);
        const QScrollBar& scroll = *list().verticalScrollBar();
        // A row counts as visible only when its whole rectangle lies inside the viewport.
        const auto visible = [&](int row) {
            return viewport().rect().contains(list().visualRect(rows().index(row)));
        };
        // Row 30 at the top makes row 31, pressed next, the second visible row.
        list().scrollTo(rows().index(30), QAbstractItemView::PositionAtTop);
        const int top = scroll.value();

        // Drag from the second visible row to the top edge: the row above the target comes into view.
        const int x = viewport().width() / 2;
        QTest::mousePress(&viewport(), Qt::LeftButton, {}, centreOfRow(*window, 31));
        // y = 1 lies on the viewport's top edge, over row 30, so "row 31" trades upward.
        QTest::mouseMove(&viewport(), QPoint(x, 1));
        EXPECT_EQ(list().currentIndex().data().toString(), texts[31]);
        EXPECT_TRUE(visible(29));
        EXPECT_LT(scroll.value(), top);

        // A swap in the middle of the viewport scrolls nothing.
        const int before = scroll.value();
        // The centre moves the dragged text again without reaching an edge.
        QTest::mouseMove(&viewport(), viewport().rect().center());
        EXPECT_EQ(list().currentIndex().data().toString(), texts[31]);
        EXPECT_EQ(scroll.value(), before);

        // To the bottom edge: the row below the target comes into view.
        const QPoint bottomEdge(x, viewport().height() - 2);
        // The target is read before the move, because the move may scroll the list.
        const int target = list().indexAt(bottomEdge).row();
        QTest::mouseMove(&viewport(), bottomEdge);
        // The dragged text now sits in the target row.
        EXPECT_EQ(rows().rows().at(target), texts[31]);
        EXPECT_TRUE(visible(target + 1));
        QTest::mouseRelease(&viewport(), Qt::LeftButton, {}, bottomEdge);
    }
}

// Dragging onto row 0 still trades "b" with "a", but there is no row above it to bring into view,
// so the list stays at 0.
TEST_F(FileListWindowTest, DragAtTheEndsScrollsNothingPastThem) {
    fill(*window, abcde);
    QTest::mousePress(&viewport(), Qt::LeftButton, {}, centreOfRow(*window, 1));
    QTest::mouseMove(&viewport(), centreOfRow(*window, 0));
    QTest::mouseRelease(&viewport(), Qt::LeftButton, {}, centreOfRow(*window, 0));
    EXPECT_EQ(list().verticalScrollBar()->value(), 0);
    EXPECT_EQ(rowsOf(*window), (QStringList{"b", "a", "c", "d", "e"}));
}

// ---- Pointers

TEST_F(FileListWindowTest, HandOverButtonsDefaultElsewhereNeverOverTheHourglass) {
    QWidget* const buttons[] = {&window->pushButton1(), &window->pushButton2(), &window->pushButton4(),
                                &window->pushButton6(), &window->pushButton7(), &window->pushButton9()};
    QWidget* const backgrounds[] = {window, &window->frame1(), &window->frame4(), &viewport()};
    // Each pass first sets the opposite pointer, so the check proves the move itself changed it.
    for (QWidget* button : buttons) {
        pointer::set(*window, pointer::Default);
        movePointerOver(*button, button->rect().center());
        EXPECT_EQ(pointer::valueOf(*window), pointer::Custom) << button->objectName().toStdString();
    }
    for (QWidget* background : backgrounds) {
        pointer::set(*window, pointer::Custom);
        movePointerOver(*background, QPoint(2, 2));
        EXPECT_EQ(pointer::valueOf(*window), pointer::Default) << background->objectName().toStdString();
    }
    // During keeps the Scanning state for its scope. The hourglass then stays over both buttons
    // and backgrounds.
    const WindowActivity::During busy(window->activity(), WindowActivity::State::Scanning);
    EXPECT_EQ(pointer::valueOf(*window), pointer::Hourglass);
    movePointerOver(*buttons[0], buttons[0]->rect().center());
    movePointerOver(*backgrounds[1], QPoint(2, 2));
    EXPECT_EQ(pointer::valueOf(*window), pointer::Hourglass);
}

TEST_F(FileListWindowTest, RowClickShowsTheDragPictureUntilRelease) {
    fill(*window, abc);
    // Without "drag.ico" the list keeps the pointer it had.
    QTest::mousePress(&viewport(), Qt::LeftButton, {}, centreOfRow(*window, 0));
    EXPECT_EQ(pointer::valueOf(list()), pointer::Default);
    QTest::mouseRelease(&viewport(), Qt::LeftButton, {}, centreOfRow(*window, 0));
    // After release the list shows Arrow, not the Default it had before the press.
    EXPECT_EQ(pointer::valueOf(list()), pointer::Arrow);

    // With drag.ico in the program folder, the next press shows the custom drag picture.
    QFile::copy(QStringLiteral(PELLUCINE_RESOURCES_DIR "/drag.ico"), program.programFolder() + "/drag.ico");
    QTest::mousePress(&viewport(), Qt::LeftButton, {}, centreOfRow(*window, 1));
    EXPECT_EQ(pointer::valueOf(list()), pointer::Custom);
    EXPECT_TRUE(pointer::hasCustomPicture(list()));
    EXPECT_EQ(list().cursor().shape(), Qt::BitmapCursor);

    // The window's hourglass shows over the list too, and the list's own pointer comes back after.
    {
        const WindowActivity::During busy(window->activity(), WindowActivity::State::Converting);
        // The list gives up its own cursor while the window is busy, so the window's wait cursor
        // shows over it; the bitmap comes back when the scope ends.
        EXPECT_FALSE(list().testAttribute(Qt::WA_SetCursor));
        EXPECT_EQ(list().cursor().shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(list().cursor().shape(), Qt::BitmapCursor);

    QTest::mouseRelease(&viewport(), Qt::LeftButton, {}, centreOfRow(*window, 1));
    EXPECT_EQ(pointer::valueOf(list()), pointer::Arrow);
    EXPECT_EQ(list().cursor().shape(), Qt::ArrowCursor);
}

// ---- Add files dialog

TEST_F(FileListWindowTest, AddFilesAddsEachChosenPathAsTheDialogGaveIt) {
    // No choice, one file, a name that does not exist, several files and a duplicate. Each must be
    // added exactly as given, the missing path and the duplicate included.
    const std::vector<QStringList> cases = {
        {},
        {"/img/one.tga"},
        {"/img/typed name that does not exist.bmp"},
        {"/img/a.tga", "/img/b.tga", "/img/c.tga"},
        {"/a.tga", "/a.tga"},
    };
    for (const QStringList& chosen : cases) {
        rows().clear();
        // The scripted dialog answers the next open-files call with this list; the empty list adds
        // nothing.
        program.dialogs.openFilesAnswers.push_back(chosen);
        QTest::mouseClick(&window->pushButton1(), Qt::LeftButton);
        EXPECT_EQ(rowsOf(*window), chosen);
    }
    EXPECT_EQ(program.dialogs.openFilesTitles.back(),
              QStringLiteral("Add File(s) - Hold Ctrl to select multiple files"));
    EXPECT_TRUE(program.dialogs.messages.empty());
}

TEST_F(FileListWindowTest, SelectionBeyondTheBufferPointsToAddAllAndAddsNothing) {
    // "/img", then each name and its NUL: 29 characters a name.
    QStringList chosen;
    // The loop stops at 1035 names (1035 × 29 = 30015). The buffer would then need 5 for "/img"
    // and its NUL, plus 30015, plus the final NUL: 30021, beyond 30000. At 1034 names it would
    // take 29992 and fit.
    while (chosen.size() * 29 < 30000)
        chosen.append(QStringLiteral("/img/picture-with-a-long-name.tga"));
    program.dialogs.openFilesAnswers.push_back(chosen);
    QTest::mouseClick(&window->pushButton1(), Qt::LeftButton);

    // A refused selection adds none of its files.
    EXPECT_EQ(rows().rowCount(), 0);
    ASSERT_EQ(program.dialogs.messages.size(), 1u);
    EXPECT_EQ(program.dialogs.messages[0].text,
              QStringLiteral(
                  "You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button."));
    EXPECT_EQ(program.dialogs.messages[0].caption, applicationTitle());
    EXPECT_EQ(program.dialogs.messages[0].icon, MessageIcon::None);
}

// ---- Add all files in a folder

class AddAllTest : public FileListWindowTest {
protected:
    // Both answers are queued before the click: the prompt takes the extension and the folder
    // browser takes the folder.
    void pressAddAll(const QString& extension, const QString& folder) {
        program.dialogs.promptAnswers.push_back(extension);
        program.dialogs.folderAnswers.push_back(folder);
        QTest::mouseClick(&window->pushButton4(), Qt::LeftButton);
    }
    // Each test gets its own temporary folder tree.
    TempFolder tree{QStringLiteral("pictures")};
};

TEST_F(AddAllTest, TypedExtensionIsSavedAsTypedAndOfferedNextTime) {
    for (const char* name : {"a.tga", "sub/b.TGA", "sub/c.txt"})
        tree.file(QString::fromUtf8(name));
    pressAddAll(QStringLiteral("TGA"), tree.path());

    // "TGA" matches a.tga and b.TGA but not c.txt, so matching ignores case. The rows are sorted
    // because only the first row's place is checked.
    EXPECT_EQ(sorted(rowsOf(*window)), sorted({tree.path("a.tga"), tree.path("sub/b.TGA")}));
    // The folder's own files come before those of its subfolders.
    EXPECT_EQ(rowsOf(*window).front(), tree.path("a.tga"));
    EXPECT_EQ(program.stored(setting_key::Extension), QStringLiteral("TGA"));
    EXPECT_EQ(program.stored(setting_key::LastFolder), tree.path());
    EXPECT_EQ(pointer::valueOf(*window), pointer::Default);
    ASSERT_EQ(program.dialogs.prompts.size(), 1u);
    // Before anything is stored the prompt offers "tga". The second prompt offers "TGA", exactly
    // as typed.
    EXPECT_EQ(program.dialogs.prompts[0].defaultAnswer, QStringLiteral("tga"));
    EXPECT_EQ(program.dialogs.prompts[0].caption, applicationTitle());
    EXPECT_EQ(program.dialogs.browses[0].title, QStringLiteral("Please select folder:"));

    // "*" matches all three files, so the list grows from 2 rows to 5. The browser starts at the
    // folder stored by the first press.
    pressAddAll(QStringLiteral("*"), tree.path());
    EXPECT_EQ(program.dialogs.prompts[1].defaultAnswer, QStringLiteral("TGA"));
    EXPECT_EQ(program.dialogs.browses[1].startFolder, tree.path());
    EXPECT_EQ(rows().rowCount(), 2 + 3);
    EXPECT_TRUE(program.dialogs.messages.empty());
}

TEST_F(AddAllTest, FoldersOfEveryNameAreScanned) {
    QStringList expected;
    // Folder names holding a question mark, a tab and the character U+0085 must all be entered.
    for (const char* name : {"why?/a.tga", "tab\there/b.tga", "c1\u0085/c.tga"})
        expected.append(tree.file(QString::fromUtf8(name)));
    // A folder whose name is not UTF-8, as the file system holds it.
    const QByteArray folder = QFile::encodeName(tree.path()) + "/caf\xe9";
    // A raw mkdir keeps the folder name exactly as these bytes.
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    std::ofstream(folder.toStdString() + "/d.tga") << "x";
    // The expected row is the path as decodePath reads those bytes.
    expected.append(decodePath(folder + "/d.tga"));

    pressAddAll(QStringLiteral("tga"), tree.path());
    EXPECT_EQ(sorted(rowsOf(*window)), sorted(expected));
    EXPECT_TRUE(program.dialogs.messages.empty());
}

// An empty prompt answer ends before the browser opens, and no extension is stored.
TEST_F(AddAllTest, CancelInThePromptOrTheBrowserEndsQuietly) {
    tree.file(QStringLiteral("a.tga"));
    pressAddAll(QString(), tree.path());
    EXPECT_TRUE(program.dialogs.browses.empty());
    EXPECT_FALSE(program.isStored(setting_key::Extension));

    // The first press queued a folder answer it never used; clearing it makes the second press
    // receive the empty folder. The typed extension is then stored, but no folder is stored and
    // nothing is scanned.
    program.dialogs.folderAnswers.clear();
    pressAddAll(QStringLiteral(".tga"), QString());
    EXPECT_EQ(program.stored(setting_key::Extension), QStringLiteral(".tga"));
    EXPECT_FALSE(program.isStored(setting_key::LastFolder));
    EXPECT_EQ(rows().rowCount(), 0);
    EXPECT_EQ(pointer::valueOf(*window), pointer::Default);
    EXPECT_TRUE(program.dialogs.messages.empty());
}

// A long scan puts its rows in a batch at a time, tells its count on the bar, and ends at Escape with
// the rows it found.
TEST_F(AddAllTest, ScanAddsInBatchesTellsItsCountAndEndsAtEscapeKeepingWhatItFound) {
    // 2 × 500 + 200 = 1200 files, spread over folders 0, 1 and 2 by i % 3. The scan crosses
    // folders and ends with a partial batch of 200.
    constexpr int Files = 2 * ScannedRows::BatchRows + 200;
    for (int i = 0; i < Files; ++i)
        tree.file(QStringLiteral("%1/%2.tga").arg(i % 3).arg(i));
    // The kept row makes the first insertion start at row 1 and shows that the scan appends.
    fill(*window, {"/kept.tga"});
    std::vector<std::pair<int, int>> insertions;
    QObject::connect(&rows(), &QAbstractItemModel::rowsInserted, window,
                     [&](const QModelIndex&, int first, int last) { insertions.emplace_back(first, last); });
    QStringList texts;
    QObject::connect(&window->progressBar1(), &ProgressBar::progressTextChanged, window,
                     [&](const QString& text) { texts.append(text); });

    pressAddAll(QStringLiteral("tga"), tree.path());
    EXPECT_EQ(rows().rowCount(), 1 + Files);
    // Rows 1–500, 501–1000 and 1001–1200. The last batch is inserted only when the scan's rows are
    // put in at the end.
    const std::vector<std::pair<int, int>> batches = {
        {1, ScannedRows::BatchRows},
        {1 + ScannedRows::BatchRows, 2 * ScannedRows::BatchRows},
        {1 + 2 * ScannedRows::BatchRows, Files}};
    EXPECT_EQ(insertions, batches) << "one insertion a batch";
    // The first text, with 0 files, is shown before any file is found; the resting text comes
    // last.
    EXPECT_EQ(texts.front(), "Scanning: 0 files found");
    EXPECT_TRUE(texts.contains(QStringLiteral("Scanning: %1 files found").arg(ScannedRows::BatchRows)));
    EXPECT_EQ(texts.back(), ProgressBar::RestingText);

    // Escape as the first batch goes in: the scan ends there, and the batch stays.
    fill(*window, {});
    // This second connection presses Escape at every insertion. The first batch's insertion ends
    // the scan, so exactly 500 rows stay.
    QObject::connect(&rows(), &QAbstractItemModel::rowsInserted, window,
                     [&] { QTest::keyClick(window, Qt::Key_Escape); });
    pressAddAll(QStringLiteral("tga"), tree.path());
    EXPECT_EQ(rows().rowCount(), ScannedRows::BatchRows);
    // An ended scan still returns the window to Idle, the pointer to Default and the bar to its
    // resting text.
    EXPECT_EQ(window->activity().state(), WindowActivity::State::Idle);
    EXPECT_EQ(pointer::valueOf(*window), pointer::Default);
    EXPECT_EQ(window->progressBar1().progressText(), ProgressBar::RestingText);
    EXPECT_TRUE(program.dialogs.messages.empty());
}

// ---- Drops

TEST_F(FileListWindowTest, DroppedFilesAndFolderTreesAreAddedInTheSourcesOrder) {
    // A separate tree for the drop, removed with this object.
    TempFolder tree{QStringLiteral("dropped")};
    const QString loose = tree.file(QStringLiteral("notes.txt"));
    for (const char* name : {"A/a1.tga", "A/~lock.tga", "A/deeper/a2.png", "B/b1.tga"})
        tree.file(QString::fromUtf8(name));
    // A dropped folder adds its regular files only.
    ASSERT_EQ(::mkfifo(QFile::encodeName(tree.path("A/pipe.tga")).constData(), 0600), 0);
    tree.folder(QStringLiteral("empty"));
    // A file URL naming localhost still counts as this machine; one naming another host does not.
    QUrl onLocalhost = QUrl::fromLocalFile(tree.path("B/b1.tga"));
    onLocalhost.setHost(QStringLiteral("localhost"));
    QUrl onAnotherMachine = QUrl::fromLocalFile(loose);
    onAnotherMachine.setHost(QStringLiteral("fileserver"));
    QMimeData data;
    // The order mixes files, folders, a web URL, another machine's file, an empty folder, a repeat
    // and a missing file, so the expected rows show what each kind adds.
    data.setUrls({QUrl::fromLocalFile(loose), QUrl::fromLocalFile(tree.path("A")),
                  QUrl(QStringLiteral("https://example.org/remote.tga")), onAnotherMachine,
                  QUrl::fromLocalFile(tree.path("empty")), QUrl::fromLocalFile(tree.path("B")),
                  QUrl::fromLocalFile(loose), QUrl::fromLocalFile(tree.path("missing.tga")), onLocalhost});
    bool accepted = false;
    dropOnList(viewport(), data, &accepted);

    EXPECT_TRUE(accepted);
    // Expected: notes.txt; A's tree without "~lock.tga" and its pipe, with a2.png included because
    // a dropped folder takes any extension; nothing for the web URL, the other host or the empty
    // folder; B's file; notes.txt again; missing.tga as given, though absent; and the localhost
    // file.
    EXPECT_EQ(rowsOf(*window),
              (QStringList{loose, tree.path("A/a1.tga"), tree.path("A/deeper/a2.png"), tree.path("B/b1.tga"),
                           loose, tree.path("missing.tga"), tree.path("B/b1.tga")}));
    EXPECT_TRUE(program.dialogs.messages.empty());
}

TEST_F(FileListWindowTest, ADroppedNameWithANulIsLeftOutAndNamed) {
    TempFolder tree{QStringLiteral("dropped")};
    const QString file = tree.file(QStringLiteral("a.tga"));
    QMimeData data;
    // "%00" added to the encoded URL puts a NUL at the end of the decoded path. The message shows
    // that NUL as "\0" after the name.
    data.setUrls(
        {QUrl::fromEncoded(QUrl::fromLocalFile(file).toEncoded() + "%00"), QUrl::fromLocalFile(file)});
    dropOnList(viewport(), data);

    EXPECT_EQ(rowsOf(*window), QStringList{file});
    ASSERT_EQ(program.dialogs.messages.size(), 1u);
    // The valid copy of the same file is still added; only the NUL name is named in the message.
    EXPECT_EQ(program.dialogs.messages[0].text,
              "These files were not added:\r\r" + file +
                  "\\0: its name holds a NUL character, which no file's name can");
}

// Plain text that looks like a path, a web URL and a file URL on another host are each refused at
// the drag.
TEST_F(FileListWindowTest, DragsWithoutLocalFilesAreRefusedAndTheirDropDoesNothing) {
    QMimeData text;
    text.setText(QStringLiteral("/looks/like/a/path.tga"));
    QMimeData remote;
    remote.setUrls({QUrl(QStringLiteral("https://example.org/a.tga"))});
    QMimeData anotherMachine;
    anotherMachine.setUrls({QUrl(QStringLiteral("file://fileserver/tmp/a.tga"))});
    for (QMimeData* data : {&text, &remote, &anotherMachine}) {
        // Starting at true shows that the drop itself reported refusal.
        bool accepted = true;
        dropOnList(viewport(), *data, &accepted);
        EXPECT_FALSE(accepted);
    }
    EXPECT_EQ(rows().rowCount(), 0);
}

// ---- Samples

TEST_F(FileListWindowTest, SamplesLoadedTwiceAddEachOnceAndAskBothTimes) {
    // The start-up records the samples present then, and only while nothing is recorded yet.
    for (const char* name : {"one.tga", "two.tga"})
        program.writeProgramFile(QStringLiteral("Samples/") + name, "tga");
    // This start records one.tga and two.tga. three.tga, written later, is never in the record
    // because the next start finds a record already there.
    program.restart();
    program.writeProgramFile(QStringLiteral("Samples/three.tga"), "added later, never offered");
    window = &program.restart();
    window->show();
    const QString samples = program.programFolder() + QStringLiteral("/Samples/");
    // Both rows are in the list before loading. ONE.tga is a different row from one.tga, and
    // two.tga is then deleted.
    AddFileRow(rows(), samples + "two.tga");
    AddFileRow(rows(), samples + "ONE.tga");
    QFile::remove(samples + "two.tga");

    // The first answer, No, opens nothing; the second, Yes, opens the samples folder once. Across
    // both loads only one.tga is added: two.tga is already a row and is gone from the disk.
    program.dialogs.messageAnswers = {MessageAnswer::No, MessageAnswer::Yes};
    QTest::mouseClick(&window->pushButton7(), Qt::LeftButton);
    QTest::mouseClick(&window->pushButton7(), Qt::LeftButton);

    EXPECT_EQ(rowsOf(*window), (QStringList{samples + "two.tga", samples + "ONE.tga", samples + "one.tga"}));
    ASSERT_EQ(program.dialogs.messages.size(), 2u);
    for (const auto& question : program.dialogs.messages) {
        EXPECT_EQ(question.buttons, MessageButtons::YesNo);
        EXPECT_EQ(question.caption, applicationTitle());
        EXPECT_TRUE(
            question.text.startsWith(QStringLiteral("Would you like this software to open the folder")));
    }
    // The opened folder is named with its final separator.
    EXPECT_EQ(program.dialogs.openedFolders, std::vector<QString>{samples});
}

// What the settings hold before a start decides whether the start records the samples again.
struct RecordedSamplesCase {
    const char* name;
    QStringList recorded; // "@" stands for the program's samples folder
    QStringList loaded;   // the rows after "Load Sample/Example Files", the same way
};

void PrintTo(const RecordedSamplesCase& c, std::ostream* out) {
    *out << c.name;
}

// No fixture here: each case stores its record before the program starts.
class RecordedSamplesTest : public testing::TestWithParam<RecordedSamplesCase> {};

TEST_P(RecordedSamplesTest, ARecordOfFilesThatAreAllGoneIsTakenAgain) {
    const auto here = [](QStringList paths, const QString& samples) {
        return paths.replaceInStrings(QStringLiteral("@"), samples);
    };
    StartedWindow program;
    const QString samples = program.programFolder() + QStringLiteral("/Samples");
    for (const char* name : {"one.tga", "two.tga"})
        program.writeProgramFile(QStringLiteral("Samples/") + name, "tga");
    // An empty record stores nothing at all, rather than an empty Snapshot.
    if (!GetParam().recorded.isEmpty())
        program.store(setting_key::Snapshot,
                      ScrambleText(here(GetParam().recorded, samples).join(u'|'), ScramblerKey));
    Form1& window = program.start();
    window.show();

    QTest::mouseClick(&window.pushButton7(), Qt::LeftButton);
    // The expected lists are already in sorted order, so only the loaded rows need sorting.
    EXPECT_EQ(sorted(rowsOf(window)), here(GetParam().loaded, samples));
}

// In one_recorded_file_left, one.tga still exists, so the record stands and two.tga, though on
// disk, is never loaded.
INSTANTIATE_TEST_SUITE_P(
    Starts, RecordedSamplesTest,
    testing::Values(RecordedSamplesCase{"nothing_recorded", {}, {"@/one.tga", "@/two.tga"}},
                    // The program moved: its build tree's samples are gone, the installed ones are here.
                    RecordedSamplesCase{"all_recorded_files_gone",
                                        {"/build/bin/Samples/one.tga", "/build/bin/Samples/two.tga"},
                                        {"@/one.tga", "@/two.tga"}},
                    // A sample deleted by hand is left out; the record stands while one file is there.
                    RecordedSamplesCase{
                        "one_recorded_file_left", {"@/one.tga", "@/gone.tga"}, {"@/one.tga"}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
