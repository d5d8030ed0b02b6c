#include "app/ProgressBar.h"
#include "convert/ConverterStaging.h"
#include "platform/Pointer.h"
#include "shell/ApplicationTitle.h"
#include "tests/support/QStringPrinting.h"
#include "tests/support/StartedWindow.h"
#include "tests/support/TempFolder.h"

#include "converter/tests/TgaBuilder.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <tiffio.h>

#include <array>
#include <memory>

namespace {

using Rgb = std::array<uint8_t, 3>;

// A pattern that tells every pixel of a small image from its neighbours.
Rgb patternAt(int x, int y) {
    return {static_cast<uint8_t>(40 + x * 50), static_cast<uint8_t>(30 + y * 60), 200};
}

constexpr int Width = 4;
constexpr int Height = 3;

// An uncompressed true-colour TGA, rows from the top.
QByteArray tgaFile() {
    pellucine::test::TgaBuilder tga;
    tga.width = Width;
    tga.height = Height;
    tga.origin = pellucine::test::Origin::TopLeft;
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const Rgb rgb = patternAt(x, y);
            tga.pixels.push_back(pellucine::test::bgr24(rgb[0], rgb[1], rgb[2]));
        }
    const std::vector<std::uint8_t> bytes = tga.build();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// Reads the TIFF back and compares its size and every pixel with the pattern.
void expectConvertedImage(const QString& path) {
    SCOPED_TRACE(path.toStdString());
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    const std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpen(QFile::encodeName(path).constData(), "r"));
    ASSERT_TRUE(tiff);
    uint32_t width = 0;
    uint32_t height = 0;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    ASSERT_EQ(width, static_cast<uint32_t>(Width));
    ASSERT_EQ(height, static_cast<uint32_t>(Height));
    std::vector<uint32_t> raster(Width * Height);
    ASSERT_TRUE(TIFFReadRGBAImageOriented(tiff.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 0));
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x) {
            const uint32_t pixel = raster[y * Width + x];
            const Rgb expected = patternAt(x, y);
            EXPECT_EQ((Rgb{static_cast<uint8_t>(TIFFGetR(pixel)), static_cast<uint8_t>(TIFFGetG(pixel)),
                           static_cast<uint8_t>(TIFFGetB(pixel))}),
                      expected)
                << "at " << x << "," << y;
        }
}

class ConversionRunTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(m_files.path("tmp")));
        m_window = &m_started.start();
        m_window->show();
    }

    Form1& window() { return *m_window; }
    ScriptedDialogs& dialogs() { return m_started.dialogs; }
    QString file(const QString& name) const { return m_files.path(name); }
    QString privateFolder() const { return m_files.path("tmp/pellucine-" + QString::number(::geteuid())); }
    QString converterPath() const { return privateFolder() + "/pellucine-convert"; }

    QString addTga(const QString& name, const QByteArray& bytes = tgaFile()) {
        const QString path = m_files.write(name, bytes);
        auto* row = new QTreeWidgetItem(&window().listView1());
        row->setText(0, path);
        return path;
    }

    void chooseFolder(const QString& folderText) {
        window().option1().click();
        window().text1().setText(folderText);
    }
    void chooseBesideInput() { window().option2().click(); }

    void startConverting() { QTest::mouseClick(&window().pushButton2(), Qt::LeftButton); }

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

    void expectAtRest() {
        EXPECT_EQ(window().progressBar1().progressText(), ProgressBar::RestingText);
        EXPECT_EQ(window().progressBar1().progressValue(), 0.0);
        EXPECT_FALSE(pointer::isBusy(window()));
    }

    TempFolder m_files;
    const ScopedEnvironment m_temp{"TEMP", m_files.path("tmp")};

private:
    StartedWindow m_started;
    Form1* m_window = nullptr;
};

TEST_F(ConversionRunTest, ConvertsEveryRowIntoTheChosenFolder) {
    const QString out = file("out");
    ASSERT_TRUE(QDir().mkpath(out));
    addTga("in/a.b.tga");
    addTga("in/photo.tga");
    addTga("other/.tga");
    chooseFolder(out + "/");

    startConverting();

    EXPECT_EQ(closingMessage(), QString("Done."));
    expectConvertedImage(out + "/a.b.tiff");
    expectConvertedImage(out + "/photo.tiff");
    expectConvertedImage(out + "/.tga.tiff");
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden),
              (QStringList{".tga.tiff", "a.b.tiff", "photo.tiff"}));
    EXPECT_EQ(QDir(privateFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList())
        << "the staged converter and its error output are removed after the run";
    expectAtRest();
}

TEST_F(ConversionRunTest, PutsEachResultBesideItsInputWhateverTheFolderText) {
    addTga("one/a.tga");
    addTga("two/b.TGA");
    chooseFolder(file("no such folder"));
    chooseBesideInput();

    startConverting();

    EXPECT_EQ(closingMessage(), QString("Done."));
    expectConvertedImage(file("one/a.tiff"));
    expectConvertedImage(file("two/b.tiff"));
    EXPECT_FALSE(QFile::exists(converterPath()));
    expectAtRest();
}

struct RefusalCase {
    const char* name;
    bool withRow;
    const char* folderText; // relative to the test's folder
    const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class RefusedRunTest : public ConversionRunTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedRunTest, SaysWhyAndChangesNothing) {
    const RefusalCase& c = GetParam();
    m_files.write("a file", "");
    QString input;
    if (c.withRow)
        input = addTga("in/a.tga");
    chooseFolder(file(c.folderText));

    startConverting();

    EXPECT_EQ(closingMessage(), QString(c.message));
    EXPECT_FALSE(QFile::exists(privateFolder())) << "nothing is staged";
    EXPECT_FALSE(QFile::exists(file("in/a.tiff")));
    expectAtRest();
    EXPECT_EQ(pointer::valueOf(window()), pointer::Default);
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusedRunTest,
                         testing::Values(RefusalCase{"empty_list", false, "", "No files added."},
                                         RefusalCase{"missing_folder", true, "missing",
                                                     "Folder does not exist. Please select another folder."},
                                         RefusalCase{"folder_text_names_a_file", true, "a file",
                                                     "Folder does not exist. Please select another folder."}),
                         [](const testing::TestParamInfo<RefusalCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ConversionRunTest, ConvertsTheOthersAndNamesTheFileThatFailed) {
    addTga("in/good1.tga");
    const QString broken = addTga("in/broken.tga", tgaFile().left(30));
    addTga("in/good2.tga");
    const QString missing = file("in/missing.tga");
    new QTreeWidgetItem(&window().listView1(), QStringList{missing});
    chooseBesideInput();

    startConverting();

    expectConvertedImage(file("in/good1.tiff"));
    expectConvertedImage(file("in/good2.tiff"));
    EXPECT_FALSE(QFile::exists(file("in/broken.tiff")));
    const QString message = closingMessage();
    // Each name is followed by the converter's own reason.
    EXPECT_EQ(message, "Done.\n\n2 of 4 files could not be converted:\n" + broken +
                           ": truncated pixel data\n" + missing +
                           ": cannot open input: No such file or directory");
    expectAtRest();
}

TEST_F(ConversionRunTest, ReplacesAPlantedConverterInsteadOfRunningIt) {
    ASSERT_TRUE(QDir().mkpath(privateFolder()));
    ASSERT_TRUE(QFile::setPermissions(privateFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                           QFileDevice::ExeOwner));
    const QString marker = file("planted converter ran");
    m_files.write(converterPath().mid(m_files.path().size() + 1),
                  "#!/bin/sh\ntouch '" + QFile::encodeName(marker) + "'\nexit 0\n",
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    addTga("in/a.tga");
    chooseBesideInput();

    startConverting();

    EXPECT_EQ(closingMessage(), QString("Done."));
    EXPECT_FALSE(QFile::exists(marker));
    expectConvertedImage(file("in/a.tiff"));
    EXPECT_FALSE(QFile::exists(converterPath()));
}

TEST_F(ConversionRunTest, RunsNothingAndSaysSoWhenThePrivateFolderIsNotPrivate) {
    // Somebody's folder, reached through a link, with a "converter" waiting in it.
    const QString marker = file("planted converter ran");
    m_files.write("theirs/pellucine-convert", "#!/bin/sh\ntouch '" + QFile::encodeName(marker) + "'\n",
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(QFile::link(file("theirs"), privateFolder()));
    addTga("in/a.tga");
    chooseBesideInput();

    startConverting();

    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_FALSE(QFile::exists(file("in/a.tiff")));
    EXPECT_TRUE(QFile::exists(file("theirs/pellucine-convert"))) << "what is not ours is left alone";
    const std::vector<QString> reports = dialogs().errorReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].contains(procedure_id::StartConverting + "at line 114\r"))
        << reports[0].toStdString();
    ASSERT_EQ(dialogs().messages.size(), 2u);
    EXPECT_TRUE(dialogs().messages.back().text.startsWith(
        "Done.\n\nThe converter could not be prepared, so no file was converted: Permission denied"))
        << dialogs().messages.back().text.toStdString();
    expectAtRest();
}

TEST_F(ConversionRunTest, GoesOnWhenAnotherCopysRunRemovesTheStagedConverter) {
    addTga("in/a.tga");
    addTga("in/b.tga");
    chooseBesideInput();
    bool removed = false;
    QObject::connect(&window().progressBar1(), &QProgressBar::valueChanged, &window(), [&] {
        if (!removed && window().progressBar1().progressValue() == 50.0)
            removed = QFile::remove(converterPath());
    });

    startConverting();

    EXPECT_TRUE(removed);
    EXPECT_EQ(closingMessage(), QString("Done."));
    expectConvertedImage(file("in/a.tiff"));
    expectConvertedImage(file("in/b.tiff"));
}

TEST_F(ConversionRunTest, IgnoresASecondPressDuringARun) {
    addTga("in/a.tga");
    addTga("in/b.tga");
    chooseBesideInput();

    // The second press comes from the event loop the run keeps turning, once a row is under way.
    bool pressedAgain = false;
    std::function<void()> pressWhenConverting = [&] {
        if (!window().progressBar1().progressText().startsWith("Processing: ")) {
            QTimer::singleShot(0, pressWhenConverting);
            return;
        }
        startConverting();
        pressedAgain = true;
        EXPECT_TRUE(dialogs().messages.empty());
        EXPECT_TRUE(pointer::isBusy(window()));
    };
    QTimer::singleShot(0, pressWhenConverting);

    startConverting();

    EXPECT_TRUE(pressedAgain);
    EXPECT_EQ(closingMessage(), QString("Done."));
    expectConvertedImage(file("in/a.tiff"));
    expectConvertedImage(file("in/b.tiff"));
    expectAtRest();
}

} // namespace
