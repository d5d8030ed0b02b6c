/*
 * Drives the started window with real mouse clicks and key presses, then checks the text stored
 * under each setting key and what the controls show. Calling startShown a second time stands for a
 * restart: the tests expect the new window to show what the first one stored. Folder browsing is
 * answered from a queue on the test's dialogs, which also record each browse, and most tests end
 * by expecting no message to have been recorded.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "shell/SettingKeys.h"
#include "tests/support/StartedWindow.h"

namespace {

// A check box takes a click on its box or its caption, not on the space beyond.
void clickBox(QAbstractButton& box) {
    // The point lies half the button's height in from its left and top edges, on the indicator.
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(box.height() / 2, box.height() / 2));
}

class OutputOptionsTest : public testing::Test {
protected:
    Form1& startShown() {
        Form1& window = program.start();
        window.show();
        // Waits for the window to be exposed, so that the synthesized clicks reach mapped widgets.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        return window;
    }

    StartedWindow program;
};

TEST_F(OutputOptionsTest, AnOptionClickWritesBothOptionsAndSwitchesFrame4AcrossRestarts) {
    struct Click {
        QRadioButton& (Form1::*option)() const;
        const char* option1Stored;
        const char* option2Stored;
    };
    // Option2 comes first, then Option1, so each click changes the selection and its toggled
    // signal fires.
    const Click clicks[] = {{&Form1::option2, "False", "True"}, {&Form1::option1, "True", "False"}};

    startShown();
    for (const Click& click : clicks) {
        SCOPED_TRACE(click.option1Stored);
        QTest::mouseClick(&(program.window().*click.option)(), Qt::LeftButton);
        const bool option1 = QString(click.option1Stored) == "True";
        EXPECT_EQ(program.stored(setting_key::Option1), click.option1Stored);
        EXPECT_EQ(program.stored(setting_key::Option2), click.option2Stored);
        EXPECT_EQ(program.window().frame4().isEnabled(), option1);
        // The test expects "..." to follow Frame4's enabled state.
        EXPECT_EQ(program.window().pushButton9().isEnabled(), option1);

        // The restarted window reads the same store, so the options and Frame4 must come back as
        // they were just stored.
        Form1& restarted = startShown();
        EXPECT_EQ(restarted.option1().isChecked(), option1);
        EXPECT_EQ(restarted.option2().isChecked(), !option1);
        EXPECT_EQ(restarted.frame4().isEnabled(), option1);
    }
    EXPECT_TRUE(program.dialogs.messages.empty());
}

struct Browse {
    const char* name;
    QString storedStart;
    QString answer; // empty: the user cancels
    QString text1;  // empty: Text1 as start-up left it
    QString lastFolderDot;
};

void PrintTo(const Browse& c, std::ostream* out) {
    *out << c.name;
}

class BrowseOutputFolderTest : public OutputOptionsTest, public testing::WithParamInterface<Browse> {};

// LastFolder and Text1 are stored as well, so the test can see that browsing leaves LastFolder
// alone and that a cancel leaves Text1 as it was.
TEST_P(BrowseOutputFolderTest, OpensAtLastFolderDotAndPutsTheChoiceIntoText1) {
    const Browse& browse = GetParam();
    program.store(setting_key::LastFolderDot, browse.storedStart);
    program.store(setting_key::LastFolder, "/added/from/here");
    program.store(setting_key::Text1, "/before/");
    Form1& window = startShown();
    program.dialogs.folderAnswers.push_back(browse.answer);

    QTest::mouseClick(&window.pushButton9(), Qt::LeftButton);

    ASSERT_EQ(program.dialogs.browses.size(), 1u);
    EXPECT_EQ(program.dialogs.browses[0].title, "Please select folder:");
    EXPECT_EQ(program.dialogs.browses[0].startFolder, browse.storedStart);
    // An empty text1 in the case means Text1 keeps the "/before/" stored before start-up.
    const QString text1 = browse.text1.isEmpty() ? QString("/before/") : browse.text1;
    EXPECT_EQ(window.text1().text(), text1);
    EXPECT_EQ(program.stored(setting_key::Text1), text1);
    EXPECT_EQ(program.stored(setting_key::LastFolderDot), browse.lastFolderDot);
    EXPECT_EQ(program.stored(setting_key::LastFolder), "/added/from/here");
    EXPECT_TRUE(program.dialogs.messages.empty());
}

// In Folder, "/data/chosen" is stored bare under LastFolderDot and gets a separator in Text1. In
// Cancel, PushButton9_Click returns at its empty-answer test before writing anything, so
// LastFolderDot stays "/start".
INSTANTIATE_TEST_SUITE_P(
    Answers, BrowseOutputFolderTest,
    testing::Values(Browse{"Folder", "/start", "/data/chosen", "/data/chosen/", "/data/chosen"},
                    Browse{"FirstTime", "", "/data/chosen", "/data/chosen/", "/data/chosen"},
                    // A root keeps its separator, and gets no second one.
                    Browse{"Root", "/start", "/", "/", "/"}, Browse{"Cancel", "/start", "", "", "/start"}),
    [](const auto& info) { return std::string(info.param.name); });

// The second and third answers are cancels, which write nothing. The second press starts at
// "/first", the first answer stored under LastFolderDot, and not at the LastFolder stored in
// between. The third starts at a value stored from outside, because each press reads LastFolderDot
// afresh.
TEST_F(OutputOptionsTest, EachPressStartsAtTheStoredLastFolderDotAndNotAtLastFolder) {
    Form1& window = startShown();
    program.dialogs.folderAnswers = {"/first", "", ""};

    QTest::mouseClick(&window.pushButton9(), Qt::LeftButton);
    program.store(setting_key::LastFolder, "/add/all");
    QTest::mouseClick(&window.pushButton9(), Qt::LeftButton);
    program.store(setting_key::LastFolderDot, "/changed/elsewhere");
    QTest::mouseClick(&window.pushButton9(), Qt::LeftButton);

    ASSERT_EQ(program.dialogs.browses.size(), 3u);
    EXPECT_EQ(program.dialogs.browses[0].startFolder, "");
    EXPECT_EQ(program.dialogs.browses[1].startFolder, "/first");
    EXPECT_EQ(program.dialogs.browses[2].startFolder, "/changed/elsewhere");
}

TEST_F(OutputOptionsTest, Text1WritesItsSettingOnEveryChange) {
    Form1& window = startShown();
    // clear() changes the text, so textChanged stores the empty text at once.
    window.text1().clear();
    EXPECT_EQ(program.stored(setting_key::Text1), "");

    window.text1().setFocus();
    const QString typed = "/out/";
    for (QChar key : typed) {
        QTest::keyClicks(&window.text1(), QString(key));
        EXPECT_EQ(program.stored(setting_key::Text1), window.text1().text());
    }
    EXPECT_EQ(program.stored(setting_key::Text1), "/out/");

    // A deletion is a change like any other and is stored too.
    QTest::keyClick(&window.text1(), Qt::Key_Backspace);
    EXPECT_EQ(program.stored(setting_key::Text1), "/out");
}

TEST_F(OutputOptionsTest, TheWritingOptionsStartAtTheirDefaultsAndComeBackAfterARestart) {
    Form1& window = startShown();
    EXPECT_EQ(window.compression().currentText(), "None");
    EXPECT_EQ(window.compression().count(), 5);
    EXPECT_FALSE(window.skipConverted().isChecked());
    EXPECT_FALSE(window.keepSubfolders().isChecked());
    EXPECT_TRUE(window.keepSubfolders().isEnabled());
    for (QWidget* control :
         {static_cast<QWidget*>(&window.compression()), static_cast<QWidget*>(&window.skipConverted()),
          static_cast<QWidget*>(&window.keepSubfolders())})
        EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();

    // setCurrentIndex emits currentIndexChanged just as a user's pick would; the stored value is
    // the entry's data word, "zstd", not its caption.
    window.compression().setCurrentIndex(window.compression().findText("ZSTD"));
    clickBox(window.skipConverted());
    clickBox(window.keepSubfolders());
    EXPECT_EQ(program.stored(setting_key::Compression), "zstd");
    EXPECT_EQ(program.stored(setting_key::SkipConverted), "True");
    EXPECT_EQ(program.stored(setting_key::KeepSubfolders), "True");
    // Subfolders are kept only in the chosen folder: the option goes with Frame4.
    QTest::mouseClick(&window.option2(), Qt::LeftButton);
    EXPECT_FALSE(window.keepSubfolders().isEnabled());

    Form1& restarted = startShown();
    EXPECT_EQ(restarted.compression().currentText(), "ZSTD");
    EXPECT_TRUE(restarted.skipConverted().isChecked());
    EXPECT_TRUE(restarted.keepSubfolders().isChecked());
    // keepSubfolders stays disabled after the restart because load() runs enableForOption1 after
    // reading the places.
    EXPECT_FALSE(restarted.keepSubfolders().isEnabled());
    EXPECT_TRUE(program.dialogs.messages.empty());
}

TEST_F(OutputOptionsTest, ACompressionThisVersionDoesNotOfferLeavesNone) {
    // "jpeg" is no word compressionOf knows, so readCompression keeps the default and nothing is
    // reported.
    program.store(setting_key::Compression, "jpeg");
    Form1& window = startShown();
    EXPECT_EQ(window.compression().currentText(), "None");
    EXPECT_TRUE(program.dialogs.messages.empty());
}

// The group beside "Save Option": each choice typed or picked is stored under its key at once and shows
// again after a restart; a resolution the converter would not take changes nothing and gives way once
// the field is left; skipping what is converted applies only while results replace what is there.
TEST_F(OutputOptionsTest, TheResultOptionsStartAtTheirDefaultsAndComeBackAfterARestart) {
    Form1& window = startShown();
    EXPECT_EQ(window.resolution().text(), "");
    EXPECT_EQ(window.alpha().currentText(), "Keep");
    EXPECT_FALSE(window.embedSrgb().isChecked());
    EXPECT_EQ(window.nameSuffix().text(), "");
    EXPECT_EQ(window.extension().currentText(), ".tiff");
    EXPECT_EQ(window.ifExists().currentText(), "Replace");
    EXPECT_TRUE(window.skipConverted().isEnabled());

    window.resolution().setFocus();
    QTest::keyClicks(&window.resolution(), "300");
    EXPECT_EQ(program.stored(setting_key::Resolution), "300");
    window.resolution().selectAll();
    // The validator refuses "x" and leaves "0", which resolutionOf does not take, so the stored
    // 300 stays.
    QTest::keyClicks(&window.resolution(), "0x");
    EXPECT_EQ(window.resolution().text(), "0") << "digits only";
    EXPECT_EQ(program.stored(setting_key::Resolution), "300") << "below what the converter takes";
    // Moving the focus ends editing, and showResolution puts the chosen 300 back in place of the
    // refused "0".
    window.nameSuffix().setFocus();
    EXPECT_EQ(window.resolution().text(), "300");
    // The validator refuses the "/" keystroke, so "_ab" is what reaches setNameSuffix.
    QTest::keyClicks(&window.nameSuffix(), "_a/b");
    EXPECT_EQ(program.stored(setting_key::NameSuffix), "_ab");
    window.alpha().setCurrentIndex(window.alpha().findText("Flatten on white"));
    clickBox(window.embedSrgb());
    window.extension().setCurrentIndex(window.extension().findText(".tif"));
    window.ifExists().setCurrentIndex(window.ifExists().findText("Keep both"));
    // The store holds each entry's word, not its caption: "Flatten on white" is stored as
    // "flatten".
    EXPECT_EQ(program.stored(setting_key::Alpha), "flatten");
    EXPECT_EQ(program.stored(setting_key::EmbedSrgb), "True");
    EXPECT_EQ(program.stored(setting_key::ResultExtension), "tif");
    EXPECT_EQ(program.stored(setting_key::IfExists), "rename");
    // Keep both sets IfExists to Rename, and show() enables skipConverted only with Replace.
    EXPECT_FALSE(window.skipConverted().isEnabled());

    Form1& restarted = startShown();
    EXPECT_EQ(restarted.resolution().text(), "300");
    EXPECT_EQ(restarted.alpha().currentText(), "Flatten on white");
    EXPECT_TRUE(restarted.embedSrgb().isChecked());
    EXPECT_EQ(restarted.nameSuffix().text(), "_ab");
    EXPECT_EQ(restarted.extension().currentText(), ".tif");
    EXPECT_EQ(restarted.ifExists().currentText(), "Keep both");
    EXPECT_FALSE(restarted.skipConverted().isEnabled());
    // Picking Replace again enables it once more, through changed() and show().
    restarted.ifExists().setCurrentIndex(restarted.ifExists().findText("Replace"));
    EXPECT_TRUE(restarted.skipConverted().isEnabled());
    EXPECT_TRUE(program.dialogs.messages.empty());
}

} // namespace
