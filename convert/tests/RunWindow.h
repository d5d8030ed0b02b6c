#pragma once

// The real window offscreen, with a temporary folder of its own as TEMP, for the tests of a
// conversion run; and the small image they convert.

#include "app/Form1.h"
#include "app/ProgressBar.h"
#include "platform/NativePath.h"
#include "platform/Pointer.h"
#include "shell/ApplicationTitle.h"
#include "tests/support/Captions.h"
#include "tests/support/QStringPrinting.h"
#include "tests/support/StartedWindow.h"
#include "tests/support/TempFolder.h"

#include "converter/tests/TestSupport.h"
#include "converter/tests/TgaBuilder.h"

#include <gtest/gtest.h>

#include "filelist/FileListModel.h"
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleHints>
#include <QTest>
#include <QTreeView>

#include <array>

namespace run_test {

// How long a test waits for what must come, however busy the machine.
constexpr int Generous = 60'000;

// The desktop's double-click interval for one scope, as a user may set it: a second press of Start
// within it after the first is part of that press.
class ScopedDoubleClickInterval {
public:
    explicit ScopedDoubleClickInterval(int milliseconds)
        : m_before(QGuiApplication::styleHints()->mouseDoubleClickInterval()) {
        QGuiApplication::styleHints()->setMouseDoubleClickInterval(milliseconds);
    }
    ~ScopedDoubleClickInterval() { QGuiApplication::styleHints()->setMouseDoubleClickInterval(m_before); }
    ScopedDoubleClickInterval(const ScopedDoubleClickInterval&) = delete;
    ScopedDoubleClickInterval& operator=(const ScopedDoubleClickInterval&) = delete;

private:
    int m_before;
};

// The closing message of a run in which every row converted.
inline QString doneMessage(int converted) {
    return QStringLiteral("Done.\n%1 of %1 %2 converted.")
        .arg(converted)
        .arg(converted == 1 ? "file" : "files");
}

constexpr int Width = 4;
constexpr int Height = 3;

// A pattern that tells every pixel of the small image from its neighbours.
inline std::array<std::uint8_t, 3> patternAt(int x, int y) {
    return {static_cast<std::uint8_t>(40 + x * 50), static_cast<std::uint8_t>(30 + y * 60), 200};
}

inline QByteArray bytesOf(const std::vector<std::uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

// An uncompressed true-colour TGA of the pattern, rows from the top.
inline QByteArray tgaFile() {
    pellucine::test::TgaBuilder tga;
    tga.width = Width;
    tga.height = Height;
    tga.origin = pellucine::test::Origin::TopLeft;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const auto rgb = patternAt(x, y);
            tga.pixels.push_back(pellucine::test::bgr24(rgb[0], rgb[1], rgb[2]));
        }
    return bytesOf(tga.build());
}

// Reads the TIFF back with libtiff and compares its size and every pixel with the pattern.
inline void expectConvertedImage(const QString& path) {
    SCOPED_TRACE(path.toStdString());
    pellucine::test::TiffImage tiff;
    ASSERT_NO_THROW(tiff = pellucine::test::readTiff(encodePath(path).toStdString()));
    ASSERT_EQ(tiff.width, static_cast<std::uint32_t>(Width));
    ASSERT_EQ(tiff.height, static_cast<std::uint32_t>(Height));
    std::vector<std::uint8_t> expected;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const auto rgb = patternAt(x, y);
            expected.insert(expected.end(), rgb.begin(), rgb.end());
        }
    EXPECT_EQ(tiff.resolvedSamples(), expected);
}

class RunWindowTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(m_files.path("tmp")));
        m_window = &m_started.start();
        m_window->show();
    }

    Form1& window() { return *m_window; }
    // Starts the program afresh, as it starts with what the test has changed since.
    void restartWindow() {
        m_window = &m_started.restart();
        m_window->show();
    }
    ScriptedDialogs& dialogs() { return m_started.dialogs; }
    QString file(const QString& name) const { return m_files.path(name); }
    QString privateFolder() const { return m_files.path("tmp/pellucine-" + QString::number(::geteuid())); }

    QString addTga(const QString& name, const QByteArray& bytes = tgaFile()) {
        const QString path = m_files.write(name, bytes);
        addRow(path);
        return path;
    }
    void addRow(const QString& path) { filelist::AddFileRow(window().fileList(), path); }

    void chooseFolder(const QString& folderText) {
        window().option1().click();
        window().text1().setText(folderText);
    }
    void chooseBesideInput() { window().option2().click(); }

    // A click on "Start Converting", or on "Stop Converting" during a run.
    void pressButton2() { QTest::mouseClick(&window().pushButton2(), Qt::LeftButton); }

    std::vector<QString> messageTexts() const {
        std::vector<QString> texts;
        for (const ScriptedDialogs::Message& message : m_started.dialogs.messages)
            texts.push_back(message.text);
        return texts;
    }

    // The one closing message, shown as a plain box under the application title.
    QString closingMessage() {
        EXPECT_EQ(dialogs().messages.size(), 1u) << "messages: " << testing::PrintToString(messageTexts());
        if (dialogs().messages.empty())
            return QString();
        const ScriptedDialogs::Message& message = dialogs().messages.front();
        EXPECT_EQ(message.caption, applicationTitle());
        EXPECT_EQ(message.buttons, MessageButtons::Ok);
        EXPECT_EQ(message.icon, MessageIcon::None);
        return message.text;
    }

    enum class Leftovers { None, Allowed };
    // The bar, the pointer and the button as they are before a run; and nothing of the run left.
    void expectAtRest(Leftovers leftovers = Leftovers::None) {
        EXPECT_EQ(window().progressBar1().progressText(), ProgressBar::RestingText);
        EXPECT_EQ(window().progressBar1().progressValue(), 0.0);
        EXPECT_EQ(pointer::valueOf(window()), pointer::Default);
        EXPECT_EQ(shownCaption(window().pushButton2()), "Start Converting");
        if (leftovers == Leftovers::None) {
            EXPECT_EQ(QDir(privateFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList())
                << "the staged converter and its error output are removed after the run";
        }
    }

    TempFolder m_files;
    const ScopedEnvironment m_temp{"TEMP", m_files.path("tmp")};
    StartedWindow m_started;

private:
    Form1* m_window = nullptr;
};

} // namespace run_test
