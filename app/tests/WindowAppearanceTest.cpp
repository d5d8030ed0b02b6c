/*
 * Checks how the started window looks and what it announces: caption contrast under a light and a
 * dark Fusion palette, palette colours reaching its frames and options, accessible names, and Alt
 * keys on push buttons. Contrast is measured from what is drawn, not from palette colours:
 * captionOf and setCaption read and blank one control's caption, rendered grabs the window, and
 * measuredContrast compares a rendering with the caption against one without it. The two caption
 * helpers must handle the same kinds of control, or a caption could not be blanked and then
 * restored.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <set>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTreeView>

#include "app/ProgressBar.h"
#include "filelist/FileListModel.h"
#include "tests/support/Captions.h"
#include "tests/support/ScopedAppearance.h"
#include "tests/support/StartedWindow.h"

namespace {

// A dark palette as dark desktop themes give it: light text on dark grounds.
QPalette darkPalette() {
    QPalette palette;
    const QColor ground(45, 45, 45);
    const QColor text(232, 232, 232);
    palette.setColor(QPalette::Window, ground);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, QColor(30, 30, 30));
    palette.setColor(QPalette::AlternateBase, ground);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(60, 60, 60));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::red);
    palette.setColor(QPalette::Highlight, QColor(42, 130, 218));
    palette.setColor(QPalette::HighlightedText, Qt::black);
    palette.setColor(QPalette::ToolTipBase, ground);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(160, 160, 160));
    // Disabled text is a mid grey, so that disabled controls stay readable on the dark grounds.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(150, 150, 150));
    return palette;
}

QPalette lightPalette() {
    // The style is created only for its standard palette; the unique_ptr deletes it straight away.
    return std::unique_ptr<QStyle>(QStyleFactory::create("Fusion"))->standardPalette();
}

// WCAG's relative luminance of an sRGB colour.
double luminance(QRgb rgb) {
    // Undoes the sRGB gamma for one 0 to 255 channel: 255 gives 1.0 and 0 gives 0.0, so white has
    // luminance 1.0 and black 0.0.
    auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(rgb)) + 0.7152 * linear(qGreen(rgb)) + 0.0722 * linear(qBlue(rgb));
}

double contrastRatio(QRgb a, QRgb b) {
    const double first = luminance(a);
    const double second = luminance(b);
    // The ratio runs from 1 for equal colours to 21 for white on black: (1.0 + 0.05) / (0.0 +
    // 0.05).
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// QAbstractButton is tried first and covers push buttons, check boxes and radio buttons alike. A
// list's caption is its column 0 header, and any other control yields an empty string.
QString captionOf(QWidget& control) {
    if (auto* button = qobject_cast<QAbstractButton*>(&control))
        return button->text();
    if (auto* frame = qobject_cast<QGroupBox*>(&control))
        return frame->title();
    if (auto* label = qobject_cast<QLabel*>(&control))
        return label->text();
    if (auto* list = qobject_cast<QTreeView*>(&control))
        return list->model()->headerData(0, Qt::Horizontal).toString();
    if (auto* bar = qobject_cast<ProgressBar*>(&control))
        return bar->progressText();
    return QString();
}

// Mirrors captionOf, but a list's header is changed only when its model is a FileListModel;
// otherwise the call does nothing.
void setCaption(QWidget& control, const QString& caption) {
    if (auto* button = qobject_cast<QAbstractButton*>(&control))
        button->setText(caption);
    else if (auto* frame = qobject_cast<QGroupBox*>(&control))
        frame->setTitle(caption);
    else if (auto* label = qobject_cast<QLabel*>(&control))
        label->setText(caption);
    else if (auto* list = qobject_cast<QTreeView*>(&control);
             list && qobject_cast<FileListModel*>(list->model()))
        qobject_cast<FileListModel*>(list->model())->setHeaderText(FileListModel::PathColumn, caption);
    else if (auto* bar = qobject_cast<ProgressBar*>(&control))
        bar->setProgressText(caption);
}

QImage rendered(QWidget& window) {
    // RGB32 stores each pixel as one QRgb, which lets measuredContrast read scan lines as QRgb
    // arrays.
    return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The contrast of a caption as drawn: the window is rendered with the caption and without it, the
// pixels that differ are the caption's, and each is set against the pixel drawn there without it.
// The strongest pair is the text's own colour against its ground (anti-aliased edges only blend).
double measuredContrast(QWidget& window, QWidget& control) {
    const QString caption = captionOf(control);
    const QImage with = rendered(window);
    setCaption(control, QString());
    const QImage without = rendered(window);
    // The caption is put back, so the window is unchanged for the next control that is measured.
    setCaption(control, caption);
    // Starting at 1, the ratio of a colour to itself, means a caption that changes no pixel
    // measures 1 and fails the 4.5 check.
    double strongest = 1.0;
    for (int y = 0; y < with.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(with.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(without.constScanLine(y));
        for (int x = 0; x < with.width(); ++x)
            if (a[x] != b[x])
                strongest = std::max(strongest, contrastRatio(a[x], b[x]));
    }
    return strongest;
}

struct AppearanceCase {
    const char* name;
    // Each case keeps a function, not a palette, so every call builds a fresh palette.
    QPalette (*palette)();
};

void PrintTo(const AppearanceCase& c, std::ostream* out) {
    *out << c.name;
}

class CaptionContrastTest : public testing::TestWithParam<AppearanceCase> {};

TEST_P(CaptionContrastTest, EveryCaptionStandsOutFromWhatItIsDrawnOn) {
    // The appearance is set up before the window is started, so the window is created under the
    // chosen style and palette.
    const ScopedAppearance appearance("Fusion", GetParam().palette());
    StartedWindow program;
    Form1& window = program.start();
    window.show();
    // Waits until the window is on screen before its renderings are measured or saved.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // scripts/screenshot.sh --palettes keeps what was measured, to be looked at.
    if (const QString folder = qEnvironmentVariable("PELLUCINE_RENDERINGS"); !folder.isEmpty()) {
        ASSERT_TRUE(rendered(window).save(folder + "/window-" + GetParam().name + ".png"));
    }

    for (const char* name : {"Frame1", "Option1", "Option2", "PushButton1", "PushButton4", "PushButton6",
                             "PushButton7", "PushButton9", "PushButton2", "ListView1", "ProgressBar1",
                             "keepSubfolders", "compressionLabel", "skipConverted", "resolutionLabel",
                             "alphaLabel", "ifExistsLabel", "nameSuffixLabel", "embedSrgb"}) {
        SCOPED_TRACE(name);
        auto* control = window.findChild<QWidget*>(name);
        ASSERT_NE(control, nullptr);
        // An empty caption would leave nothing to compare, so the check below would be
        // meaningless.
        ASSERT_FALSE(captionOf(*control).isEmpty());
        // WCAG's minimum contrast for normal text is 4.5 : 1.
        EXPECT_GE(measuredContrast(window, *control), 4.5);
    }
}

INSTANTIATE_TEST_SUITE_P(Palettes, CaptionContrastTest,
                         testing::Values(AppearanceCase{"FusionLight", lightPalette},
                                         AppearanceCase{"FusionDark", darkPalette}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WindowAppearanceTest, TheWindowTakesItsColoursFromThePalette) {
    const ScopedAppearance appearance("Fusion", darkPalette());
    StartedWindow program;
    Form1& window = program.start();
    for (QWidget* control : std::initializer_list<QWidget*>{&window, &window.frame1(), &window.frame4(),
                                                            &window.option1(), &window.option2()}) {
        SCOPED_TRACE(control->objectName().toStdString());
        // Each control must carry the palette's own Window and WindowText colours; a fixed colour
        // set on any of them would show here.
        EXPECT_EQ(control->palette().color(QPalette::Window), darkPalette().color(QPalette::Window));
        EXPECT_EQ(control->palette().color(QPalette::WindowText), darkPalette().color(QPalette::WindowText));
    }
}

// What a screen reader announces: its name for each control, through the accessibility interface; a
// box to choose from is announced by its label, the label the box is the buddy of.
TEST(WindowAppearanceTest, EveryControlHasANameThatSaysWhatItIs) {
    StartedWindow program;
    Form1& window = program.start();
    window.show();

    // These controls are announced by their own accessible name, which need not match the visible
    // text.
    const std::pair<QWidget*, QString> expected[] = {
        {&window.text1(), "Output folder"},
        {&window.listView1(), "TGA files"},
        {&window.progressBar1(), "Progress"},
        {&window.pushButton9(), "Choose output folder…"},
        {&window.pushButton1(), "Add TGA File(s)"},
        {&window.pushButton2(), "Start Converting"},
        {&window.option1(), "Save results to this folder:"},
        {&window.resolution(), "Resolution (ppi)"},
        {&window.nameSuffix(), "Name suffix"},
        {&window.embedSrgb(), "Embed sRGB profile"},
    };
    for (const auto& [control, name] : expected) {
        SCOPED_TRACE(control->objectName().toStdString());
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), name);
    }
    const std::pair<QWidget*, QString> labelled[] = {
        {&window.compression(), "TIFF compression:"},
        {&window.alpha(), "Alpha"},
        {&window.ifExists(), "If a result exists"},
    };
    // A box to choose from is found through its Label relations: the names of the controls that
    // label it must include the expected label.
    for (const auto& [control, label] : labelled) {
        SCOPED_TRACE(control->objectName().toStdString());
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(accessible, nullptr);
        QStringList labels;
        for (const auto& [other, relation] : accessible->relations(QAccessible::Label))
            labels.append(other->text(QAccessible::Name));
        // On failure, the labels that were found are printed.
        EXPECT_TRUE(labels.contains(label)) << labels.join(", ").toStdString();
    }
    // The bar is announced as "Progress", yet it still shows "Progress Bar".
    EXPECT_EQ(window.progressBar1().text(), "Progress Bar") << "the idle bar's visible text stays";
}

TEST(WindowAppearanceTest, EveryPushButtonWithALetterHasItsOwnAltKeyAndReadsAsBefore) {
    StartedWindow program;
    Form1& window = program.start();

    const std::pair<QPushButton*, QString> buttons[] = {
        {&window.pushButton1(), "Add TGA File(s)"},  {&window.pushButton4(), "Add All TGA File(s) In Folder"},
        {&window.pushButton6(), "Clear List"},       {&window.pushButton7(), "Load Sample/Example Files"},
        {&window.pushButton2(), "Start Converting"}, {&window.pushButton9(), "..."},
    };
    std::set<QString> keys;
    for (const auto& [button, caption] : buttons) {
        SCOPED_TRACE(button->objectName().toStdString());
        EXPECT_EQ(shownCaption(*button), caption);
        // QKeySequence::mnemonic returns Alt plus the letter marked with & in the text, or an
        // empty sequence when no letter is marked.
        const QKeySequence key = QKeySequence::mnemonic(button->text());
        if (caption == "...") {
            EXPECT_TRUE(key.isEmpty()) << "no letter to underline";
            continue;
        }
        EXPECT_FALSE(key.isEmpty());
        // set::insert reports false for a key already taken, so two buttons sharing a letter fail
        // here.
        EXPECT_TRUE(keys.insert(key.toString()).second) << "each key once";
    }

    window.show();
    window.activateWindow();
    // Key clicks go to the active window, so the test waits until the window is active before
    // sending Alt+C.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy clearList(&window.pushButton6(), &QPushButton::clicked);
    // Alt+C must reach "Clear List", the button with C as its key.
    QTest::keyClick(&window, Qt::Key_C, Qt::AltModifier);
    // A key press shows the button pressed for a moment before it clicks.
    EXPECT_TRUE(QTest::qWaitFor([&] { return clearList.count() == 1; }, 10000));
}

} // namespace
