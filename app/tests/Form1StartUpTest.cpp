/*
 * Checks the main window's start-up in this process, each test running it through a StartedWindow.
 * A test may first seed that window's settings store, home folder or program folder, then calls
 * start(), and sometimes restart() to see what a second start reads back. It then inspects the
 * widgets, the stored values and program.dialogs, which holds the messages and error reports the
 * program showed. The helpers at the top measure controls in window coordinates and the room their
 * captions need, so the layout checks hold whatever the design's exact figures are.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <QToolTip>
#include <QTreeView>
#include <QUrl>

#include "app/CommandLine.h"
#include "app/Form1Design.h"
#include "app/ProgressBar.h"
#include "app/Skin.h"
#include "app/Twips.h"
#include "filelist/FileListModel.h"
#include "platform/Pointer.h"
#include "shell/ApplicationTitle.h"
#include "shell/SettingKeys.h"
#include "tests/support/ScopedAppearance.h"
#include "tests/support/StartedWindow.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WithoutFilePrivileges.h"

namespace {

// Builds the whole text expected of an error report from the form's load procedure, for one line
// and one description, with the support address, so a test can compare complete reports rather
// than fragments.
QString startUpReport(int line, const QString& description) {
    return errorReportText(procedure_id::FormLoad, line, description, PELLUCINE_SUPPORT_EMAIL);
}

// The controls a user sees and works: those that stand in the window or in one of its frames, not
// the inner parts of a control (a list's viewport, scroll bars and header).
QList<QWidget*> controlsOf(Form1& window) {
    // A widget counts when its parent is the window or a frame (QGroupBox) and it is not a window
    // itself. A list's viewport, scroll bars and header have the list or its inner parts as
    // parent, so they are left out, and so are tooltips and dialogs.
    QList<QWidget*> controls;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        const QWidget* container = widget->parentWidget();
        if (!widget->isWindow() && (container == &window || qobject_cast<const QGroupBox*>(container)))
            controls.append(widget);
    }
    return controls;
}

// Maps the control's origin through every parent up to its top-level window, so that controls in
// different frames can be compared in one coordinate system; the size stays as it is.
QRect inWindow(const QWidget& control) {
    return QRect(control.mapTo(control.window(), QPoint(0, 0)), control.size());
}

// The width and height a control's caption needs: its text in its font, with what the style
// draws beside it (a button's margins, an option's indicator).
QSize captionNeeds(const QWidget& control) {
    // Each branch adds to the text's size whatever the style draws beside it, and a kind not
    // listed here (a list, a text box) needs nothing, so only containment and overlap are checked
    // for it.
    const QFontMetrics metrics = control.fontMetrics();
    // For an option or check box, sizeHint's width already includes the indicator and its spacing,
    // and the height is the larger of a text line and the indicator.
    if (const auto* option = qobject_cast<const QRadioButton*>(&control)) {
        const int indicator =
            option->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, option);
        return {option->sizeHint().width(), std::max(metrics.height(), indicator)};
    }
    if (const auto* box = qobject_cast<const QCheckBox*>(&control)) {
        const int indicator = box->style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, box);
        return {box->sizeHint().width(), std::max(metrics.height(), indicator)};
    }
    if (const auto* label = qobject_cast<const QLabel*>(&control))
        return {metrics.horizontalAdvance(label->text()), metrics.height()};
    // A button needs its text plus the style's margin on both sides; with 60 pixels of text and a
    // margin of 6, that is 72.
    if (const auto* button = qobject_cast<const QPushButton*>(&control)) {
        const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        return {metrics.horizontalAdvance(button->text()) + 2 * margin, metrics.height()};
    }
    if (const auto* frame = qobject_cast<const QGroupBox*>(&control))
        return {frame->title().isEmpty() ? 0 : metrics.horizontalAdvance(frame->title()), metrics.height()};
    if (const auto* bar = qobject_cast<const QProgressBar*>(&control))
        return {metrics.horizontalAdvance(bar->text()), metrics.height()};
    return {0, 0};
}

// Every control inside the window and inside its container, no two controls on top of each other
// unless one holds the other, and every caption whole on its control.
void expectEveryControlInPlace(Form1& window) {
    // Each control must lie inside the window in window coordinates, and inside its parent in that
    // parent's coordinates, so a control in a frame that spills over the frame's edge fails even
    // when it is still within the window.
    const QList<QWidget*> controls = controlsOf(window);
    for (QWidget* control : controls) {
        // Names the control in every failure raised inside this loop.
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_TRUE(window.rect().contains(inWindow(*control))) << "inside the window";
        EXPECT_TRUE(control->parentWidget()->rect().contains(control->geometry())) << "inside its container";
        const QSize needs = captionNeeds(*control);
        EXPECT_LE(needs.width(), control->width()) << "the caption's width fits";
        EXPECT_LE(needs.height(), control->height()) << "the caption's height fits";
    }
    // Overlap is checked pairwise in window coordinates, so controls in different frames are
    // compared too.
    for (QWidget* one : controls)
        for (QWidget* other : controls) {
            // Comparing the pointers checks each unordered pair once and skips a control paired
            // with itself. A frame and the options it holds overlap by design, and a hidden
            // control takes up no room on screen, so those pairs are skipped.
            if (one >= other || one->isAncestorOf(other) || other->isAncestorOf(one) || !one->isVisible() ||
                !other->isVisible())
                continue;
            EXPECT_FALSE(inWindow(*one).intersects(inWindow(*other)))
                << one->objectName().toStdString() << " overlaps " << other->objectName().toStdString();
        }
}

// Converts the design's client width and height from twips to pixels, the size a first start opens
// at and the smallest the window may take.
QSize designSize() {
    return {twipsToPixels(form1_design::ClientWidth), twipsToPixels(form1_design::ClientHeight)};
}

// What a user needs of the layout, whatever its figures, at the design's size and at a larger one the
// user gave it.
TEST(Form1Test, EveryControlIsInsideTheWindowApartFromTheOthersAndShowsItsWholeCaption) {
    StartedWindow program;
    Form1& window = program.start();
    window.show();
    // Geometry is measured only after the window system has exposed the window, because sizes set
    // before then may not have taken effect yet.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(window.size(), designSize()) << "a first start opens at the design's size";
    EXPECT_EQ(window.minimumSize(), designSize()) << "and the window is never smaller";
    // A maximum above the design's size on both axes is what lets the user enlarge the window at
    // all.
    EXPECT_GT(window.maximumWidth(), designSize().width());
    EXPECT_GT(window.maximumHeight(), designSize().height());
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    // Controls are looked up by object name, which is also the name SCOPED_TRACE prints when a
    // layout check fails.
    for (const char* name :
         {"ListView1", "PushButton1", "PushButton2", "PushButton4", "PushButton6", "PushButton7",
          "PushButton9", "Frame1", "Frame4", "Option1", "Option2", "Text1", "ProgressBar1"})
        EXPECT_NE(window.findChild<QWidget*>(name), nullptr) << name;
    // The layout is checked at the design's size and at 250 by 200 pixels more.
    for (const QSize size : {designSize(), designSize() + QSize(250, 200)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        window.resize(size);
        // The platform may apply a resize asynchronously, so the size is polled, for up to a
        // minute, before the layout is measured.
        QTRY_COMPARE_WITH_TIMEOUT(window.size(), size, 60'000);
        expectEveryControlInPlace(window);
    }
    EXPECT_EQ(window.pushButton1().font().pointSizeF(), form1_design::ButtonFontPoints);
    EXPECT_TRUE(window.pushButton1().font().bold());
    EXPECT_EQ(window.text1().font().pointSizeF(), form1_design::FontPoints);
    EXPECT_TRUE(window.text1().font().bold());
    EXPECT_TRUE(window.listView1().toolTip().startsWith("Drag and drop files here. Double-click item"));
}

// The list takes what the user adds to the window's size, and what stands below it moves down by as
// much; the output folder's field and the bar take the width. The size comes back at the next start.
TEST(Form1Test, TheListGrowsWithTheWindowAndTheSizeComesBackAtTheNextStart) {
    StartedWindow program;
    Form1& window = program.start();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Twelve nested folders make the path wider than the list, so its row shows elided.
    const QString longPath = "/" + QString("deep folder/").repeated(12) + "texture.tga";
    filelist::AddFileRow(window.fileList(), longPath);
    // Positions before the resize are pushed grown first, then moved, so before[0] to before[2]
    // are the list, the text box and the bar, and before[3] to before[6] are the four moved
    // controls in the order listed.
    QWidget* const grown[] = {&window.listView1(), &window.text1(), &window.progressBar1()};
    QWidget* const moved[] = {&window.pushButton1(), &window.frame1(), &window.pushButton2(),
                              &window.pushButton9()};
    std::vector<QRect> before;
    for (QWidget* control : grown)
        before.push_back(inWindow(*control));
    for (QWidget* control : moved)
        before.push_back(inWindow(*control));

    // Within the offscreen screen's 800 by 800 pixels, which a remembered size never passes.
    const QSize gained(200, 150);
    // Waiting for the stored size doubles as waiting for the resize: with a design size of 600 by
    // 400, the store must come to hold "800x550".
    window.resize(designSize() + gained);
    QTRY_COMPARE_WITH_TIMEOUT(
        program.stored(setting_key::WindowSize),
        QString("%1x%2").arg(designSize().width() + 200).arg(designSize().height() + 150), 60'000);

    // The list takes all of the gain on both axes; the text box and the bar only widen.
    const QSize listGained = inWindow(window.listView1()).size() - before[0].size();
    EXPECT_EQ(listGained, gained) << "the list takes the width and the height";
    EXPECT_EQ(inWindow(window.text1()).width() - before[1].width(), gained.width());
    EXPECT_EQ(inWindow(window.progressBar1()).width() - before[2].width(), gained.width());
    // Controls below the list move straight down by the height gained.
    EXPECT_EQ(inWindow(window.pushButton1()).topLeft(), before[3].topLeft() + QPoint(0, gained.height()));
    EXPECT_EQ(inWindow(window.frame1()).topLeft(), before[4].topLeft() + QPoint(0, gained.height()));
    EXPECT_EQ(inWindow(window.pushButton2()).topLeft(), before[5].topLeft() + QPoint(0, gained.height()));
    // PushButton9 also moves right by the width gained, keeping its place at the right-hand end.
    EXPECT_EQ(inWindow(window.pushButton9()).topLeft(),
              before[6].topLeft() + QPoint(gained.width(), gained.height()));
    QTreeView& list = window.listView1();
    // The two columns together fill the viewport exactly, which is polled because the header may
    // settle after the layout does.
    QTRY_COMPARE_WITH_TIMEOUT(list.columnWidth(0) + list.columnWidth(1), list.viewport()->width(), 60'000);
    EXPECT_EQ(list.textElideMode(), Qt::ElideMiddle);

    // The whole path of a row shown elided comes as its tooltip.
    const QRect row = list.visualRect(window.fileList().index(0));
    // A tooltip request is sent straight to the viewport at the row's centre, with the matching
    // global position, just as hovering over the row would send it.
    QHelpEvent help(QEvent::ToolTip, row.center(), list.viewport()->mapToGlobal(row.center()));
    QApplication::sendEvent(list.viewport(), &help);
    QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), longPath, 60'000);

    // A second start in the same store must reopen at the remembered size, not at the design's
    // size.
    Form1& restarted = program.restart();
    restarted.show();
    EXPECT_EQ(restarted.size(), designSize() + gained);
}

// The output folder of a first start in a home that has none of the user folders.
QString bareHome(const StartedWindow& program) {
    // A home with none of the user folders gives the home folder itself, with a trailing slash, as
    // the output folder.
    return program.homeFolder() + "/";
}

// With nothing stored, every control takes its design state and no message appears.
TEST(Form1Test, FirstStartWithAnEmptyStore) {
    StartedWindow program;
    Form1& window = program.start();
    const QString outputFolder = bareHome(program);

    EXPECT_EQ(window.windowTitle(), "Pellucine");
    EXPECT_FALSE(window.windowIcon().isNull());
    EXPECT_EQ(applicationTitle(), "Pellucine");
    ASSERT_EQ(window.listView1().model()->columnCount(), 2);
    EXPECT_EQ(window.fileList().headerData(0, Qt::Horizontal).toString(), "TGA File(s)");
    EXPECT_EQ(window.fileList().headerData(1, Qt::Horizontal).toString(), "Result");
    EXPECT_FALSE(window.listView1().isHeaderHidden());
    EXPECT_EQ(window.fileList().rowCount(), 0);
    EXPECT_EQ(window.text1().text(), outputFolder);
    EXPECT_TRUE(window.option1().isChecked());
    EXPECT_FALSE(window.option2().isChecked());
    EXPECT_TRUE(window.frame4().isEnabled());
    EXPECT_EQ(window.progressBar1().progressText(), "Progress Bar");
    EXPECT_EQ(window.progressBar1().progressValue(), 0.0);
    // Nothing was placed beside the program, so the window has no custom pointer picture.
    EXPECT_FALSE(pointer::hasCustomPicture(window));
    // Without a skin, the window's background is the application's own.
    EXPECT_EQ(window.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Window));
    EXPECT_TRUE(program.dialogs.messages.empty());

    // Filling Text1 ran its change handler; the options were already in their design state.
    EXPECT_EQ(program.stored(setting_key::Text1), outputFolder);
}

// A home folder to build before a first start, and the output folder that start is expected to
// choose.
struct HomeCase {
    const char* name;
    std::vector<const char*> folders; // made in the home folder
    const char* userDirectories;      // the XDG user-dirs.dirs file, or none
    const char* outputFolder;         // relative to the home folder
};

void PrintTo(const HomeCase& c, std::ostream* out) {
    *out << c.name;
}

class FirstStartHomeTest : public testing::TestWithParam<HomeCase> {};

// Folders are made in the home folder before start(); when a user-dirs.dirs text is given, it is
// written under the home's .config folder. An empty outputFolder expects the bare home folder.
TEST_P(FirstStartHomeTest, TheOutputFolderIsOneThatExists) {
    const HomeCase& home = GetParam();
    StartedWindow program;
    for (const char* folder : home.folders)
        ASSERT_TRUE(QDir(program.homeFolder()).mkpath(folder));
    if (home.userDirectories) {
        ASSERT_TRUE(QDir(program.homeFolder()).mkpath(".config"));
        QFile file(program.homeFolder() + "/.config/user-dirs.dirs");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(home.userDirectories);
    }
    Form1& window = program.start();

    const QString expected = program.homeFolder() + "/" + home.outputFolder;
    EXPECT_EQ(window.text1().text(), expected);
    EXPECT_EQ(program.stored(setting_key::Text1), expected);
    EXPECT_TRUE(program.dialogs.messages.empty());
}

// Desktop is preferred over Pictures. Once user-dirs.dirs names the folders, the names it gives
// count and the plain Desktop and Pictures do not: in NamedDesktopMissing the named Bureau is
// absent, so Images is used even though Desktop exists; in NamedFoldersMissing neither named
// folder exists, so the choice falls back to the home folder.
INSTANTIATE_TEST_SUITE_P(
    Homes, FirstStartHomeTest,
    testing::Values(HomeCase{"NoUserFolders", {}, nullptr, ""},
                    HomeCase{"PicturesOnly", {"Pictures"}, nullptr, "Pictures/"},
                    HomeCase{"DesktopAndPictures", {"Desktop", "Pictures"}, nullptr, "Desktop/"},
                    // A French desktop, as xdg-user-dirs names it.
                    HomeCase{"NamedDesktop",
                             {"Bureau", "Images"},
                             "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\nXDG_PICTURES_DIR=\"$HOME/Images\"\n",
                             "Bureau/"},
                    HomeCase{"NamedDesktopMissing",
                             {"Desktop", "Images"},
                             "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\nXDG_PICTURES_DIR=\"$HOME/Images\"\n",
                             "Images/"},
                    HomeCase{"NamedFoldersMissing",
                             {"Desktop", "Pictures"},
                             "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\nXDG_PICTURES_DIR=\"$HOME/Images\"\n",
                             ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The stored options are text, "True" and "False". Selecting Option2 leaves Frame4, the text box
// and PushButton9 disabled. Both runs must also leave the store unchanged, since start-up writes
// back what it read.
TEST(Form1Test, AFilledStoreComesBackAndSurvivesARestart) {
    StartedWindow program;
    program.store(setting_key::Option1, "False");
    program.store(setting_key::Option2, "True");
    program.store(setting_key::Text1, "/data/out/");

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        Form1& window = run == 1 ? program.start() : program.restart();
        EXPECT_FALSE(window.option1().isChecked());
        EXPECT_TRUE(window.option2().isChecked());
        EXPECT_FALSE(window.frame4().isEnabled());
        EXPECT_FALSE(window.text1().isEnabled());
        EXPECT_FALSE(window.pushButton9().isEnabled());
        EXPECT_EQ(window.text1().text(), "/data/out/");
        EXPECT_EQ(program.stored(setting_key::Option1), "False");
        EXPECT_EQ(program.stored(setting_key::Option2), "True");
        EXPECT_EQ(program.stored(setting_key::Text1), "/data/out/");
    }
    EXPECT_TRUE(program.dialogs.messages.empty());
}

// Text stored for each option, the selection expected after start-up, and the lines, in order, at
// which a type-mismatch report is expected.
struct StoredOptions {
    const char* name;
    const char* option1;
    const char* option2;
    bool option1Selected;
    bool option2Selected;
    std::vector<int> reportedLines;
};

void PrintTo(const StoredOptions& c, std::ostream* out) {
    *out << c.name;
}

class StoredOptionTextTest : public testing::TestWithParam<StoredOptions> {};

// The text box and title are checked after the options, because a failed conversion must not stop
// the start-up steps that follow it.
TEST_P(StoredOptionTextTest, ConvertsToBooleanOrReportsAndGoesOn) {
    const StoredOptions& stored = GetParam();
    StartedWindow program;
    program.store(setting_key::Option1, stored.option1);
    program.store(setting_key::Option2, stored.option2);
    Form1& window = program.start();

    EXPECT_EQ(window.option1().isChecked(), stored.option1Selected);
    EXPECT_EQ(window.option2().isChecked(), stored.option2Selected);
    EXPECT_EQ(window.frame4().isEnabled(), stored.option1Selected);
    std::vector<QString> expectedReports;
    for (int line : stored.reportedLines)
        expectedReports.push_back(startUpReport(line, "Type mismatch"));
    EXPECT_EQ(program.dialogs.errorReports(), expectedReports);
    // The steps before and after the failed ones ran.
    EXPECT_EQ(window.text1().text(), bareHome(program));
    EXPECT_EQ(window.windowTitle(), "Pellucine");
}

// Conversion ignores letter case; a number counts as true when it is not zero, so "-1" and "2.5"
// select while "0" does not. An option whose text isn't a Boolean keeps its design state, but when
// Option2 reads as True, selecting it unselects Option1.
INSTANTIATE_TEST_SUITE_P(
    Texts, StoredOptionTextTest,
    testing::Values(StoredOptions{"Words", "True", "False", true, false, {}},
                    StoredOptions{"OtherLetterCases", "true", "FALSE", true, false, {}},
                    StoredOptions{"Numbers", "0", "-1", false, true, {}},
                    StoredOptions{"Fraction", "2.5", "0", true, false, {}},
                    StoredOptions{"NeitherSelected", "False", "False", false, false, {}},
                    // Not a Boolean: the option keeps its design state.
                    StoredOptions{"Option1NotBoolean", "yes", "0", true, false, {138}},
                    StoredOptions{"Option1NotBooleanOption2Selected", "yes", "True", false, true, {138}},
                    StoredOptions{"Option2NotBoolean", "1", "maybe", true, false, {140}},
                    StoredOptions{"NeitherBoolean", "yes", "maybe", true, false, {138, 140}}),
    [](const auto& info) { return std::string(info.param.name); });

// The cursor file from the resources, copied beside the program, becomes the custom picture, and
// the hot spot checked is the one that file holds.
TEST(Form1Test, TheHandPointerBesideTheProgramBecomesTheWindowsCustomPicture) {
    StartedWindow program;
    QFile::copy(PELLUCINE_RESOURCES_DIR "/HAND-M.CUR", program.programFolder() + "/HAND-M.CUR");
    Form1& window = program.start();

    EXPECT_TRUE(pointer::hasCustomPicture(window));
    pointer::set(window, pointer::Custom);
    EXPECT_EQ(window.cursor().hotSpot(), QPoint(6, 0));
    EXPECT_TRUE(program.dialogs.messages.empty());
}

// The file beside the program holds text, not a cursor, so one "Invalid picture" report is
// expected, and the steps that follow it still set the title and enable Frame4.
TEST(Form1Test, AnUnreadableHandPointerIsReportedAtLine104AndStartUpGoesOn) {
    StartedWindow program;
    program.writeProgramFile("HAND-M.CUR", "scribbles");
    Form1& window = program.start();

    EXPECT_FALSE(pointer::hasCustomPicture(window));
    EXPECT_EQ(program.dialogs.errorReports(), std::vector<QString>{startUpReport(104, "Invalid picture")});
    EXPECT_EQ(window.windowTitle(), "Pellucine");
    EXPECT_TRUE(window.frame4().isEnabled());
}

TEST(Form1Test, StartsWithDefaultsAndSaysWhyWhenTheSettingsFileIsAPipe) {
    StartedWindow program;
    const QByteArray settingsFile = QFile::encodeName(program.settingsFile());
    // A FIFO stands at the settings file's path, which start-up must detect without opening it.
    ASSERT_EQ(::mkfifo(settingsFile.constData(), 0600), 0);

    Form1& window = program.start(); // reading the pipe would wait for a writer for ever
    window.show();

    // Told once, as a plain message once the window is up, and never as a fault of a start-up step.
    QTRY_COMPARE_WITH_TIMEOUT(program.dialogs.messages.size(), 1u, 60'000);
    EXPECT_EQ(program.dialogs.messages[0].text,
              "The settings file is not a regular file, so defaults are used "
              "and nothing is saved: " +
                  program.settingsFile());
    EXPECT_EQ(program.dialogs.messages[0].icon, MessageIcon::None);
    EXPECT_TRUE(program.dialogs.errorReports().empty());
    EXPECT_EQ(window.text1().text(), bareHome(program));
    EXPECT_TRUE(window.option1().isChecked());
    // Clicking Option2 would normally save the change; the stat below shows the pipe is still a
    // FIFO afterwards, so nothing replaced it.
    window.option2().click();
    struct stat status {};
    ASSERT_EQ(::stat(settingsFile.constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "nothing is written through it or over it";
}

TEST(Form1Test, SettingsThatCannotBeSavedAreToldOnceAndKeptForTheRun) {
    StartedWindow program;
    // The settings file's folder can't be written to.
    QFile::setPermissions(program.rootFolder(), QFile::ReadOwner | QFile::ExeOwner);
    {
        // The folder's permissions only bind a process without file privileges, so the test first
        // drops them and checks that this worked.
        const WithoutFilePrivileges asAnOrdinaryUser;
        ASSERT_TRUE(asAnOrdinaryUser.active());
        Form1& window = program.start();
        window.show();
        // Two changes, each of which would save, must still yield a single message.
        window.option2().click();
        window.text1().setText("/data/out/");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !program.dialogs.messages.empty(); }, 30000));
        // Events are processed once more so that a second message, had one been queued, would
        // arrive before the count is checked.
        QApplication::processEvents();
        EXPECT_EQ(program.dialogs.messages.size(), 1u) << "one message for every write that failed";
        EXPECT_EQ(program.dialogs.messages[0].caption, applicationTitle());
        EXPECT_EQ(program.dialogs.messages[0].icon, MessageIcon::None);
        EXPECT_TRUE(program.dialogs.messages[0].text.contains(program.settingsFile()));
    }
    // Write permission is restored so the temporary folder can be removed; the settings file must
    // never have been created.
    QFile::setPermissions(program.rootFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(QFile::exists(program.settingsFile()));
}

TEST(Form1Test, PathsGivenToTheProgramAreAddedAsADropOfThemOnceTheWindowShows) {
    TempFolder given{"given"};
    const QString first = given.file("first.tga");
    const QString second = given.file("sub folder/second.TGA");
    const QString dashed = given.file("-dashed.tga");
    const QString byUri = given.file("by uri é.tga");
    const QString byLocalhost = given.file("by localhost.tga");
    // Creates files inside a folder that is given as a whole; the expected rows show that its
    // nested files are added, but not a name that begins with "~".
    for (const char* name : {"folder/a.tga", "folder/~lock.tga", "folder/deeper/b.txt"})
        given.file(name);
    // One link points to a file that doesn't exist, and one points to itself.
    ASSERT_EQ(::symlink("nowhere.tga", QFile::encodeName(given.path("dangling.tga")).constData()), 0);
    ASSERT_EQ(::symlink("loop.tga", QFile::encodeName(given.path("loop.tga")).constData()), 0);
    // As a shell passes them: one relative to the working folder, file URIs as a file manager gives
    // them, "--" before a name that begins with a dash, and some that lead nowhere.
    const QString working = QDir::currentPath();
    // Relative names resolve against the working folder. It is restored before the paths are
    // added, so they must already be resolved when the command line is read.
    ASSERT_TRUE(QDir::setCurrent(given.path()));
    // The argument list is split at "--", so that "-dashed.tga" after it is a path and not an
    // option.
    const SplitArguments split = splitAtEndOfOptions(
        {QFile::encodeName(first), "sub folder/second.TGA", QUrl::fromLocalFile(byUri).toEncoded(),
         "file://localhost" + QUrl::toPercentEncoding(byLocalhost, "/"),
         QFile::encodeName(given.path("folder")), "missing.tga", "dangling.tga",
         "file://elsewhere/share/x.tga", QUrl::fromLocalFile(first).toEncoded() + "%00",
         "file://" + QUrl::toPercentEncoding(first, "/") + "%00.tga", "--", "-dashed.tga", "loop.tga"});
    const CommandLine commandLine = readCommandLine(split.beforeEnd, split.afterEnd);
    QDir::setCurrent(working);
    ASSERT_EQ(commandLine.action, CommandLine::Action::Open);

    StartedWindow program;
    Form1& window = program.start();
    // Paths are queued here and only added once the window shows.
    window.addWhenShown(commandLine.paths);
    QApplication::processEvents();
    EXPECT_EQ(window.fileList().rowCount(), 0) << "nothing before the window shows";
    window.show();
    // The report of paths that were not added marks the moment the drop has been handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !program.dialogs.messages.empty(); }, 30000));

    // Rows follow the order the arguments were given in, with any path that failed left out.
    EXPECT_EQ(window.fileList().rows(),
              (QStringList{first, second, byUri, byLocalhost, given.path("folder/a.tga"),
                           given.path("folder/deeper/b.txt"), dashed}));
    ASSERT_EQ(program.dialogs.messages.size(), 1u);
    // A NUL, which no name holds, would end the name early on its way to the system.
    const QString nul = "its name holds a NUL character, which no file's name can";
    // Lines are separated by "\r", with a blank line after the heading, and each failure is listed
    // in argument order with its reason.
    EXPECT_EQ(program.dialogs.messages[0].text, "These files were not added:\r\r"
                                                "missing.tga: not found\r"
                                                "dangling.tga: a symbolic link that leads nowhere\r"
                                                "file://elsewhere/share/x.tga: not a file of this machine\r" +
                                                    QUrl::fromLocalFile(first).toEncoded() + "%00: " + nul +
                                                    "\rfile://" + QUrl::toPercentEncoding(first, "/") +
                                                    "%00.tga: " + nul +
                                                    "\r"
                                                    "loop.tga: a loop of symbolic links");
    EXPECT_EQ(program.dialogs.messages[0].caption, applicationTitle());
    EXPECT_EQ(program.dialogs.messages[0].icon, MessageIcon::None);
}

// The program runs as its own process with no HOME set, and user-dirs.dirs places the desktop at
// $HOME, so the output folder must come from the password database's entry for the effective user.
TEST(ProgramTest, WithoutHomeTheDesktopIsThatOfThePasswordDatabasesHome) {
    TempFolder config;
    // A desktop that is the home folder itself, as on many servers: it exists whoever runs the test.
    QFile userDirectories(config.path("user-dirs.dirs"));
    ASSERT_TRUE(userDirectories.open(QIODevice::WriteOnly));
    userDirectories.write("XDG_DESKTOP_DIR=\"$HOME\"\n");
    userDirectories.close();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("HOME");
    environment.insert("XDG_CONFIG_HOME", config.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess pellucine;
    pellucine.setProcessEnvironment(environment);
    pellucine.start(PELLUCINE_PROGRAM, {});
    ASSERT_TRUE(pellucine.waitForStarted());

    // Start-up writes the output folder it shows.
    const QString settingsFile = config.path("Quillfern.ini");
    // The test polls the settings file in the config folder until Text1 appears, then kills the
    // program, since it would otherwise keep its window open.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return SettingsStore(settingsFile).contains(setting_key::Text1); }, 30000));
    pellucine.kill();
    pellucine.waitForFinished();
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    // The chosen folder is the database's home folder with a trailing slash.
    EXPECT_EQ(SettingsStore(settingsFile).read(setting_key::Text1), QFile::decodeName(user->pw_dir) + "/");
}

// How the skin file "x/o.cjs" stands beside the program.
enum class SkinFile { Absent, Ordinary, LinkToOrdinary, Folder, Pipe, TooLarge, BrokenLink };

// How the skin file is placed, whether the window should end up skinned, and the start of the one
// error report expected; nullptr means no message at all.
struct SkinCase {
    const char* name;
    SkinFile file;
    bool skinned;
    const char* reported = nullptr; // what the error report at line 100 begins with
};

void PrintTo(const SkinCase& c, std::ostream* out) {
    *out << c.name;
}

class SkinTest : public testing::TestWithParam<SkinCase> {};

const QByteArray SkinSheet = "QPushButton { color: navy; }";

// Makes the skin's folder, then places the skin file in the way the case names; an absent skin
// leaves the folder empty.
void placeSkinFile(StartedWindow& program, SkinFile kind) {
    const QString folder = program.programFolder() + "/x";
    const QString skin = folder + "/o.cjs";
    QDir().mkpath(folder);
    switch (kind) {
    case SkinFile::Absent:
        break;
    case SkinFile::Ordinary:
        program.writeProgramFile("x/o.cjs", SkinSheet);
        break;
    case SkinFile::LinkToOrdinary:
        program.writeProgramFile("x/real.cjs", SkinSheet);
        QFile::link(folder + "/real.cjs", skin);
        break;
    case SkinFile::Folder:
        QDir().mkpath(skin);
        break;
    case SkinFile::Pipe:
        mkfifo(QFile::encodeName(skin).constData(), 0600);
        break;
    case SkinFile::TooLarge:
        // A style sheet's first rule, then more than a megabyte of what no skin needs.
        program.writeProgramFile("x/o.cjs", SkinSheet + QByteArray(1'100'000, ' '));
        break;
    case SkinFile::BrokenLink:
        QFile::link(folder + "/gone.cjs", skin);
        break;
    }
}

// A theme whose button face differs from its window colour, so that the recolouring shows.
QPalette paletteWithDistinctButtonFace() {
    // Only the button colour changes, so it differs from the window colour the check below
    // compares against.
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Button, QColor(200, 190, 170));
    return palette;
}

TEST_P(SkinTest, OnlyAnOrdinarySkinFileRecoloursAndStylesTheWindow) {
    // Sets the style and the palette for this test's lifetime only.
    const ScopedAppearance appearance("Fusion", paletteWithDistinctButtonFace());
    StartedWindow program;
    placeSkinFile(program, GetParam().file);
    Form1& window = program.start();

    const QColor buttonFace = QApplication::palette().color(QPalette::Button);
    const QColor windowColour = QApplication::palette().color(QPalette::Window);
    ASSERT_NE(buttonFace, windowColour);
    // When skinned, the window, both frames and both options paint their background role in the
    // button face; otherwise in the application's colour for that role.
    for (QWidget* recoloured : std::initializer_list<QWidget*>{&window, &window.frame1(), &window.frame4(),
                                                               &window.option1(), &window.option2()}) {
        SCOPED_TRACE(recoloured->objectName().toStdString());
        const QPalette::ColorRole role = recoloured->backgroundRole();
        EXPECT_EQ(recoloured->palette().color(role),
                  GetParam().skinned ? buttonFace : QApplication::palette().color(role));
    }
    EXPECT_EQ(window.styleSheet(), GetParam().skinned ? QString::fromUtf8(SkinSheet) : QString());
    // Push buttons, list, text box and progress bar keep their own colours.
    const QPalette standard = QApplication::palette();
    EXPECT_EQ(window.text1().palette().color(QPalette::Base), standard.color(QPalette::Base));
    EXPECT_EQ(window.listView1().palette().color(QPalette::Base), standard.color(QPalette::Base));
    EXPECT_EQ(window.pushButton1().palette().color(QPalette::Button), standard.color(QPalette::Button));
    const std::vector<QString> reports = program.dialogs.errorReports();
    // A folder or a broken link is passed over without any message, while a pipe or an oversized
    // file gets exactly one report.
    if (!GetParam().reported) {
        EXPECT_TRUE(program.dialogs.messages.empty());
        return;
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].startsWith(GetParam().reported)) << reports[0].toStdString();
    // The report must name the form's load procedure and the line where the skin is read.
    EXPECT_TRUE(reports[0].contains(procedure_id::FormLoad + "at line 100\r")) << reports[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Files, SkinTest,
    testing::Values(SkinCase{"Absent", SkinFile::Absent, false},
                    SkinCase{"Ordinary", SkinFile::Ordinary, true},
                    SkinCase{"LinkToOrdinary", SkinFile::LinkToOrdinary, true},
                    SkinCase{"Folder", SkinFile::Folder, false},
                    SkinCase{"Pipe", SkinFile::Pipe, false, "Not a regular file (a pipe): "},
                    SkinCase{"TooLarge", SkinFile::TooLarge, false, "File larger than 1048576 bytes: "},
                    SkinCase{"BrokenLink", SkinFile::BrokenLink, false}),
    [](const auto& info) { return std::string(info.param.name); });

// isOrdinaryFile must reject a name that begins with a dot as well as a name that doesn't exist.
TEST(SkinFileTest, AHiddenFileIsNotOrdinary) {
    // The skin's own name can't be hidden on POSIX (hidden is a leading dot there), so the
    // search's rule is checked on names that are.
    QTemporaryDir folder;
    for (const char* name : {"o.cjs", ".o.cjs"}) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_TRUE(isOrdinaryFile(folder.filePath("o.cjs")));
    EXPECT_FALSE(isOrdinaryFile(folder.filePath(".o.cjs")));
    EXPECT_FALSE(isOrdinaryFile(folder.filePath("none.cjs")));
}

} // namespace
