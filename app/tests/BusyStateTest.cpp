// The window's one busy state: while a scan adds rows or a run converts them, Start, a drop, an
// adder, Delete and Clear each leave the list and the run alone.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include <QApplication>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>
#include <QUrl>

#include "app/Form1.h"
#include "filelist/FileListModel.h"
#include "platform/Pointer.h"
#include "shell/WindowActivity.h"
#include "tests/support/StartedWindow.h"
#include "tests/support/TempFolder.h"

namespace {

// The two ways the window becomes busy, crossed with each action below to give the ten cases.
enum class Busy { Scanning, Converting };
enum class Try { Start, Drop, Adder, Delete, Clear };

struct BusyCase {
    const char* name;
    Busy busy;
    Try action;
};

// Googletest prints a parameter through this, so a failure names its case instead of its bytes.
void PrintTo(const BusyCase& c, std::ostream* out) {
    *out << c.name;
}

class BusyStateTest : public testing::TestWithParam<BusyCase> {
protected:
    // One row is listed and made current, so Delete has a target and Clear has something to
    // remove; the second option keeps Start from needing a folder in Text1.
    void SetUp() override {
        m_window = &m_program.start();
        m_window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window));
        // The content is not an image, so a run over it ends quickly yet still ends with its
        // closing message.
        m_listed = m_files.write(QStringLiteral("listed.tga"), "not a picture");
        // It stands below a subfolder of "tree", so the scan must go down through the folders to
        // find it.
        m_found = m_files.write(QStringLiteral("tree/sub/found.tga"), "not a picture");
        m_window->fileList().appendRows({m_listed});
        m_window->listView1().setCurrentIndex(m_window->fileList().index(0));
        m_window->option2().click();
    }

    // Queued now, it runs at the first pump of events of the scan or the run started next.
    void whileBusy(const std::function<void()>& action) {
        QMetaObject::invokeMethod(
            qApp,
            [this, action] {
                // Read when the queued action runs, that is while busy; the action's own effect is
                // checked after the scan or the run ends.
                m_stateDuring = m_window->activity().state();
                m_pointerDuring = pointer::valueOf(*m_window);
                action();
            },
            Qt::QueuedConnection);
    }

    // Clicks without mouse events, so that nothing pumps events before the scan or the run does.
    void startBeingBusy(Busy busy) {
        if (busy == Busy::Converting) {
            m_window->pushButton2().click();
            return;
        }
        // The fake dialogs answer in order: the extension prompt with "tga", then the folder
        // prompt with "tree".
        m_program.dialogs.promptAnswers.push_back(QStringLiteral("tga"));
        m_program.dialogs.folderAnswers.push_back(m_files.path(QStringLiteral("tree")));
        m_window->pushButton4().click();
    }

    void tryAction(Try action) {
        Form1& window = *m_window;
        switch (action) {
        case Try::Start:
            QTest::mouseClick(&window.pushButton2(), Qt::LeftButton);
            break;
        // The events are sent straight to the viewport, so no drag loop pumps events; whether the
        // enter was accepted is all the drop check needs.
        case Try::Drop: {
            QWidget& viewport = *window.listView1().viewport();
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(m_listed)});
            const QPoint at = viewport.rect().center();
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&viewport, &enter);
            m_dropAccepted = enter.isAccepted();
            QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(&viewport, &drop);
            break;
        }
        case Try::Adder:
            // An answer is queued so that an adder that did ask would add a row; openFilesTitles
            // stays empty only if none asked.
            m_program.dialogs.openFilesAnswers.push_back({m_listed});
            QTest::mouseClick(&window.pushButton1(), Qt::LeftButton);
            break;
        case Try::Delete:
            QTest::keyClick(&window.listView1(), Qt::Key_Delete);
            break;
        case Try::Clear:
            QTest::mouseClick(&window.pushButton6(), Qt::LeftButton);
            break;
        }
    }

    StartedWindow m_program;
    TempFolder m_files;
    // Points TEMP into the test's own folder for as long as the fixture lives.
    const ScopedEnvironment m_temp{"TEMP", m_files.folder(QStringLiteral("tmp"))};
    Form1* m_window = nullptr;
    QString m_listed;
    QString m_found;
    // Idle and -1 are what the checks see if the queued action never ran, so they fail in that
    // case.
    WindowActivity::State m_stateDuring = WindowActivity::State::Idle;
    int m_pointerDuring = -1;
    bool m_dropAccepted = false;
};

TEST_P(BusyStateTest, LeavesTheListAndTheRunAlone) {
    const BusyCase& c = GetParam();
    // Queued before the busy state starts, the action first runs from inside the scan's or the
    // run's own event pumping.
    whileBusy([&] { tryAction(c.action); });

    // Returns only once the scan or the run has finished.
    startBeingBusy(c.busy);

    const bool scanning = c.busy == Busy::Scanning;
    EXPECT_EQ(m_stateDuring, scanning ? WindowActivity::State::Scanning : WindowActivity::State::Converting);
    EXPECT_EQ(m_pointerDuring, pointer::Hourglass) << "the pointer shows the state";
    // The scan adds found.tga after listed.tga; a run adds nothing. Any accepted edit would change
    // this list: Delete or Clear would remove listed.tga, and a drop or an adder would add it a
    // second time.
    const QStringList expected = scanning ? QStringList{m_listed, m_found} : QStringList{m_listed};
    EXPECT_EQ(m_window->fileList().rows(), expected) << "the list took no edit";
    EXPECT_FALSE(m_dropAccepted);
    EXPECT_TRUE(m_program.dialogs.openFilesTitles.empty()) << "no adder asked anything";
    // A scan starts no run, so nothing is said; a run says its closing message, once: Start did not
    // start a second one.
    EXPECT_EQ(m_program.dialogs.messages.size(), scanning ? 0u : 1u);
    // Once the busy state is over the window is idle again, with the default pointer and Start's
    // resting caption.
    EXPECT_EQ(m_window->activity().state(), WindowActivity::State::Idle);
    EXPECT_EQ(pointer::valueOf(*m_window), pointer::Default);
    EXPECT_EQ(m_window->pushButton2().text(), "Start Converting");
}

// The generator names each case by its name field, which Googletest accepts only as letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Actions, BusyStateTest,
                         testing::Values(BusyCase{"start_while_scanning", Busy::Scanning, Try::Start},
                                         BusyCase{"drop_while_scanning", Busy::Scanning, Try::Drop},
                                         BusyCase{"adder_while_scanning", Busy::Scanning, Try::Adder},
                                         BusyCase{"delete_while_scanning", Busy::Scanning, Try::Delete},
                                         BusyCase{"clear_while_scanning", Busy::Scanning, Try::Clear},
                                         BusyCase{"start_while_converting", Busy::Converting, Try::Start},
                                         BusyCase{"drop_while_converting", Busy::Converting, Try::Drop},
                                         BusyCase{"adder_while_converting", Busy::Converting, Try::Adder},
                                         BusyCase{"delete_while_converting", Busy::Converting, Try::Delete},
                                         BusyCase{"clear_while_converting", Busy::Converting, Try::Clear}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
