#include "convert/tests/RunWindow.h"
#include "shell/SettingKeys.h"

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

using namespace run_test;

namespace {

using ConversionRunTest = RunWindowTest;

TEST_F(ConversionRunTest, ConvertsEveryRowIntoTheChosenFolder) {
    const QString out = file("out");
    ASSERT_TRUE(QDir().mkpath(out));
    addTga("in/a.b.tga");
    addTga("in/photo.tga");
    addTga("other/.tga");
    chooseFolder(out + "/");

    pressButton2();

    EXPECT_EQ(closingMessage(), doneMessage(3));
    expectConvertedImage(out + "/a.b.tiff");
    expectConvertedImage(out + "/photo.tiff");
    expectConvertedImage(out + "/.tga.tiff");
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden),
              (QStringList{".tga.tiff", "a.b.tiff", "photo.tiff"}));
    expectAtRest();
}

TEST_F(ConversionRunTest, PutsEachResultBesideItsInputWhateverTheFolderText) {
    addTga("one/a.tga");
    addTga("two/b.TGA");
    chooseFolder(file("no such folder"));
    chooseBesideInput();

    pressButton2();

    EXPECT_EQ(closingMessage(), doneMessage(2));
    expectConvertedImage(file("one/a.tiff"));
    expectConvertedImage(file("two/b.tiff"));
    expectAtRest();
}

struct RefusalCase {
    const char* name;
    bool withRow;
    const char* folderText; // relative to the test's folder
    const char* message;
    bool longerThanAPath = false; // folderText made, then made deeper than PATH_MAX, folder by folder
};

// Folders inside `folder`, each made from the one above, until the whole path is longer than any path
// the system takes; the path of the deepest.
QString folderDeeperThanAPath(const QString& folder) {
    QByteArray path = QFile::encodeName(folder);
    QDir().mkpath(folder);
    int fd = ::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const QByteArray name(200, 'd');
    while (fd >= 0 && path.size() <= PATH_MAX) {
        ::mkdirat(fd, name.constData(), 0755);
        const int deeper = ::openat(fd, name.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = deeper;
        path += '/' + name;
    }
    if (fd >= 0)
        ::close(fd);
    return QFile::decodeName(path);
}

// Takes the folders folderDeeperThanAPath() made away again, from the deepest up, each from the one
// above: their whole paths are too long for anything that names them.
void removeFoldersBelow(const QString& folder) {
    const QByteArray name(200, 'd');
    std::vector<int> chain{::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
    while (chain.back() >= 0)
        chain.push_back(::openat(chain.back(), name.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    chain.pop_back();
    for (auto above = chain.rbegin() + 1; above < chain.rend(); ++above)
        ::unlinkat(*above, name.constData(), AT_REMOVEDIR);
    for (const int fd : chain)
        ::close(fd);
}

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
    chooseFolder(c.longerThanAPath ? folderDeeperThanAPath(file(c.folderText)) : file(c.folderText));

    pressButton2();

    if (c.longerThanAPath)
        removeFoldersBelow(file(c.folderText));
    EXPECT_EQ(closingMessage(), QString(c.message));
    EXPECT_FALSE(QFile::exists(privateFolder())) << "nothing is staged";
    EXPECT_FALSE(QFile::exists(file("in/a.tiff")));
    expectAtRest();
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusedRunTest,
                         testing::Values(RefusalCase{"empty_list", false, "", "No files added."},
                                         RefusalCase{"missing_folder", true, "missing",
                                                     "Folder does not exist. Please select another folder."},
                                         RefusalCase{"folder_text_names_a_file", true, "a file",
                                                     "Folder does not exist. Please select another folder."},
                                         RefusalCase{"existing_folder_longer_than_a_path", true, "deep",
                                                     "The folder's path is too long for this system. Please "
                                                     "select another folder.",
                                                     true}),
                         [](const testing::TestParamInfo<RefusalCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ConversionRunTest, ConvertsTheOthersAndNamesTheFileThatFailed) {
    addTga("in/good1.tga");
    const QString broken = addTga("in/broken.tga", tgaFile().left(30));
    addTga("in/good2.tga");
    const QString missing = file("in/missing.tga");
    addRow(missing);
    chooseBesideInput();

    pressButton2();

    expectConvertedImage(file("in/good1.tiff"));
    expectConvertedImage(file("in/good2.tiff"));
    EXPECT_FALSE(QFile::exists(file("in/broken.tiff")));
    const QString message = closingMessage();
    // Each name is followed by the converter's own reason.
    EXPECT_EQ(message, "2 of 4 files converted, 2 could not be converted:\n" + broken +
                           ": truncated pixel data\n" + missing +
                           ": cannot open input: No such file or directory");
    expectAtRest();
}

// What became of each row stays in the list once the run is over, where the eye and a screen reader
// both read it; the failures can be saved from the closing message as the converter's --log writes
// them; a row added since has nothing to say yet, and the others keep theirs.
TEST_F(ConversionRunTest, EachRowSaysWhatBecameOfItAndTheFailuresCanBeSaved) {
    const QString good = addTga("in/good.tga");
    const QString broken = addTga("in/broken.tga", tgaFile().left(30));
    const QString png = addTga("in/png.tga", QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(30, '\0'));
    addRow(good);
    const QString missing = file("in/missing.tga");
    addRow(missing);
    chooseBesideInput();
    const QString log = file("failures.txt");
    dialogs().actionPresses.push_back(1);
    dialogs().saveFileAnswers.push_back(log);

    pressButton2();

    const QStringList expected{"Converted", "truncated pixel data", "a PNG image, not a TGA", "Converted",
                               "cannot open input: No such file or directory"};
    EXPECT_EQ(window().fileList().results(), expected);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&window().listView1());
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->tableInterface(), nullptr);
    for (int row = 0; row < expected.size(); ++row) {
        QAccessibleInterface* cell = list->tableInterface()->cellAt(row, FileListModel::ResultColumn);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->text(QAccessible::Name), expected[row]);
    }
    ASSERT_EQ(dialogs().messages.size(), 1u);
    EXPECT_EQ(dialogs().messages[0].actionCaption, "Save List of Failures…");
    ASSERT_EQ(dialogs().saveFiles.size(), 1u);
    EXPECT_EQ(dialogs().saveFiles[0].startFolder, file("in/")) << "beside the rows, where a failed one is";
    QFile saved(log);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // By path, as the converter's --log: one line a failed input, its reason after a tab.
    EXPECT_EQ(QString::fromUtf8(saved.readAll()), broken + "\ttruncated pixel data\n" + missing +
                                                      "\tcannot open input: No such file or directory\n" +
                                                      png + "\ta PNG image, not a TGA\n");

    addRow(file("in/later.tga"));
    EXPECT_EQ(window().fileList().results(), expected + QStringList{""});
    expectAtRest();
}

// Where nothing failed, there is nothing to save.
TEST_F(ConversionRunTest, TheClosingMessageOffersNoListWhenNothingFailed) {
    const QString good = addTga("in/good.tga");
    addRow(good);
    chooseBesideInput();

    pressButton2();

    ASSERT_EQ(dialogs().messages.size(), 1u);
    EXPECT_FALSE(dialogs().messages[0].details.isEmpty()) << "the repeat is named";
    EXPECT_TRUE(dialogs().messages[0].actionCaption.isEmpty());
    EXPECT_EQ(window().fileList().results(), (QStringList{"Converted", "Converted"}));
    expectAtRest();
}

// Failures are told in the order of the rows whatever order they finish in, the first ten in the
// message and every one, with its reason, in the details; a name with a backslash, a colon and a
// newline is named as it is.
TEST_F(ConversionRunTest, TheClosingMessageCountsAndNamesEveryFailureInRowOrder) {
    QStringList failing;
    for (int row = 1; row <= 14; ++row) {
        const QString name =
            row == 7 ? QStringLiteral("in/a\\b: c\nd.tga") : QStringLiteral("in/bad%1.tga").arg(row);
        failing.append(addTga(name, tgaFile().left(30)));
        addTga(QStringLiteral("in/good%1.tga").arg(row));
    }
    chooseBesideInput();

    pressButton2();

    ASSERT_EQ(dialogs().messages.size(), 1u);
    const ScriptedDialogs::Message& closing = dialogs().messages.front();
    QString expected = "14 of 28 files converted, 14 could not be converted:";
    QString details;
    for (int i = 0; i < failing.size(); ++i) {
        const QString line = failing[i] + ": truncated pixel data";
        if (i < 10)
            expected += "\n" + line;
        details += line + "\n";
    }
    expected += "\nand 4 more, every one in the details";
    EXPECT_EQ(closing.text, expected);
    EXPECT_EQ(closing.details, details);
    EXPECT_EQ(closing.caption, applicationTitle());
    expectAtRest();
}

// This process's child processes, running or ended and not yet collected.
QStringList childProcesses() {
    QStringList children;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile list(tasks.filePath(task + QStringLiteral("/children")));
        if (list.open(QIODevice::ReadOnly))
            children += QString::fromLatin1(list.readAll()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    return children;
}

// The converter starts while the rows are planned; when no row is left for it, it is ended and
// collected all the same.
TEST_F(ConversionRunTest, EndsAndCollectsTheConverterWhenNoRowIsLeftForIt) {
    // A folder to save into, but neither output option selected, as the stored settings may leave them.
    m_started.store(setting_key::Option1, "False");
    m_started.store(setting_key::Option2, "False");
    m_started.store(setting_key::Text1, file("in"));
    restartWindow();
    ASSERT_FALSE(window().option1().isChecked() || window().option2().isChecked());
    const QString a = addTga("in/a.tga");

    pressButton2();

    EXPECT_EQ(closingMessage(),
              "0 of 1 file converted, 1 could not be converted:\n" + a + ": no output option is selected");
    EXPECT_EQ(childProcesses(), QStringList()) << "no converter is left running or uncollected";
    expectAtRest();
}

TEST_F(ConversionRunTest, NeitherRunsNorRemovesAConverterItDidNotStage) {
    // Where every window once staged its converter, and where another run might keep one.
    const QString planted = "#!/bin/sh\ntouch '" + encodePath(file("planted converter ran")) + "'\n";
    const QString shared =
        m_files.write("tmp/pellucine-" + QString::number(::geteuid()) + "/pellucine-convert",
                      planted.toUtf8(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(QFile::setPermissions(privateFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                           QFileDevice::ExeOwner));
    addTga("in/a.tga");
    chooseBesideInput();

    pressButton2();

    EXPECT_EQ(closingMessage(), doneMessage(1));
    EXPECT_FALSE(QFile::exists(file("planted converter ran")));
    expectConvertedImage(file("in/a.tiff"));
    EXPECT_EQ(QDir(privateFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"pellucine-convert"})
        << "what the run did not stage stays, and what it staged goes";
}

TEST_F(ConversionRunTest, RunsNothingAndSaysSoWhenThePrivateFolderIsNotPrivate) {
    // Somebody's folder, reached through a link, with a "converter" waiting in it.
    const QString marker = file("planted converter ran");
    m_files.write("theirs/pellucine-convert", "#!/bin/sh\ntouch '" + QFile::encodeName(marker) + "'\n",
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(QFile::link(file("theirs"), privateFolder()));
    addTga("in/a.tga");
    chooseBesideInput();

    pressButton2();

    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_FALSE(QFile::exists(file("in/a.tiff")));
    EXPECT_TRUE(QFile::exists(file("theirs/pellucine-convert"))) << "what is not ours is left alone";
    EXPECT_EQ(dialogs().errorReports(), std::vector<QString>())
        << "the user's to mend, not a fault to report";
    EXPECT_EQ(closingMessage(),
              "No file was converted: the converter could not be written to the temporary "
              "folder " +
                  file("tmp") + " (Permission denied: " + privateFolder() +
                  " is not a private folder of this user). Set TEMP to a folder of your own "
                  "that you can write to.");
    expectAtRest(Leftovers::Allowed);
}

TEST_F(ConversionRunTest, StagesAgainWhenItsConverterIsTakenAwayMidRun) {
    addTga("in/a.tga");
    addTga("in/b.tga");
    chooseBesideInput();
    bool removed = false;
    QObject::connect(&window().progressBar1(), &QProgressBar::valueChanged, &window(), [&] {
        if (removed || window().progressBar1().progressValue() != 50.0)
            return;
        for (const QString& run : QDir(privateFolder()).entryList({"run-*"}, QDir::Dirs))
            removed = QFile::remove(privateFolder() + "/" + run + "/pellucine-convert");
    });

    pressButton2();

    EXPECT_TRUE(removed);
    EXPECT_EQ(closingMessage(), doneMessage(2));
    expectConvertedImage(file("in/a.tiff"));
    expectConvertedImage(file("in/b.tiff"));
    expectAtRest();
}

} // namespace
