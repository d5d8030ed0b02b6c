// What a run must never do to a file it was not asked to write, whatever the names in the list hold.

#include "convert/tests/RunWindow.h"

#include "shell/PathHelpers.h"

#include <QLineEdit>
#include <QProcess>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sys/stat.h>

using namespace run_test;

namespace {

using RunSafetyTest = RunWindowTest;

// Every file below a folder, by the file system's own bytes, with its content; except below `skip`.
std::map<std::string, std::string> filesBelow(const QString& folder, const QString& skip) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    const std::string skipped = encodePath(skip).toStdString() + "/";
    for (const fs::directory_entry& entry :
         fs::recursive_directory_iterator(encodePath(folder).toStdString())) {
        const std::string path = entry.path().string();
        if (!entry.is_regular_file() || path.starts_with(skipped))
            continue;
        std::ifstream file(path, std::ios::binary);
        files[path] = std::string(std::istreambuf_iterator<char>(file), {});
    }
    return files;
}

// A TGA at a path given as the file system's bytes.
void writeTgaAt(const QByteArray& nativePath) {
    const QByteArray bytes = tgaFile();
    const int fd = ::open(nativePath.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0) << nativePath.toStdString();
    ASSERT_EQ(::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())), bytes.size());
    ::close(fd);
}

TEST_F(RunSafetyTest, EveryHostileNameConvertsToItsOwnResultAndNothingElseChanges) {
    const QString in = file("E");
    const QString out = file("out");
    ASSERT_TRUE(QDir().mkpath(in) && QDir().mkpath(out));
    // A name that once made the command line read: -o "/…/victim/important.txt". The folder chain spells
    // the victim's path; its last part is a TGA of that name.
    const QString victim = m_files.write("victim/important.txt", "keep me");
    const QString trap = in + R"(/a" "-o" ")" + file("victim");
    ASSERT_TRUE(QDir().mkpath(trap));
    const std::vector<QByteArray> names{"a",
                                        "Tom's \"best\" shot.tga",
                                        "back\\slash.tga",
                                        "-o.tga",
                                        "--help.tga",
                                        "$(touch pwned).tga",
                                        "  spaced  out .tga",
                                        "new\nline.tga",
                                        "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.tga",
                                        "bad\xFF\xFE name.tga"};
    for (const QByteArray& name : names)
        writeTgaAt(encodePath(in) + "/" + name);
    writeTgaAt(encodePath(trap + "/important.txt"));
    const auto before = filesBelow(m_files.path(), out);
    chooseFolder(out);
    // Add All with every extension, as a user would pick up such a folder.
    dialogs().promptAnswers.push_back("*");
    dialogs().folderAnswers.push_back(in);
    QTest::mouseClick(&window().pushButton4(), Qt::LeftButton);
    ASSERT_EQ(window().fileList().rowCount(), static_cast<int>(names.size()) + 1);

    pressButton2();

    EXPECT_EQ(closingMessage(), doneMessage(11));
    QStringList expected{"important.tiff"};
    for (const QByteArray& name : names) {
        const QString stem = paths::StripExtension(decodePath(name));
        expected.append(stem + ".tiff");
        expectConvertedImage(out + "/" + stem + ".tiff");
    }
    expectConvertedImage(out + "/important.tiff");
    QStringList written;
    for (const auto& entry : std::filesystem::directory_iterator(encodePath(out).toStdString()))
        written.append(decodePath(QByteArray::fromStdString(entry.path().filename().string())));
    expected.sort();
    written.sort();
    EXPECT_EQ(written, expected);
    EXPECT_EQ(filesBelow(m_files.path(), out), before) << "nothing outside the output folder changes";
    expectAtRest();
}

TEST_F(RunSafetyTest, ALaterRowNeverReplacesAnEarlierRowsResult) {
    const QString out = file("out");
    const QString old = m_files.write("out/x.tiff", "from an earlier run");
    const QString first = addTga("a/x.tga");
    const QString second = addTga("b/x.tga", tgaFile().left(tgaFile().size() - 1) + "!");
    chooseFolder(out);

    pressButton2();

    EXPECT_EQ(closingMessage(), "1 of 2 files converted, 1 could not be converted:\n" + second +
                                    ": not converted: its result " + out +
                                    "/x.tiff would replace the result of " + first);
    // A result from before the run is replaced, as always.
    expectConvertedImage(old);
    expectAtRest();
}

TEST_F(RunSafetyTest, TwoSpellingsOfOneFolderAreOneOutput) {
    const QString first = addTga("real/x.tga");
    ASSERT_TRUE(QFile::link(file("real"), file("link")));
    // Another file, reached through the link: its result is the first row's by another name.
    m_files.write("real/x.TGA", tgaFile());
    const QString second = file("link/x.TGA");
    addRow(second);
    chooseBesideInput();

    pressButton2();

    // Not known from the names before the run, the converter finds the two outputs are one.
    EXPECT_EQ(closingMessage(), "1 of 2 files converted, 1 could not be converted:\n" + second +
                                    ": not converted: " + first + " has the same output " +
                                    file("link/x.tiff"));
    expectConvertedImage(file("real/x.tiff"));
}

TEST_F(RunSafetyTest, RowsTheConverterRefusesAreNamedWithItsReasonAndTheOthersConvert) {
    addTga("in/good1.tga");
    // A TGA that happens to be named like its own result: converting it in place would destroy it.
    const QString inPlace = addTga("in/photo.tiff");
    const QString pipe = file("in/pipe.tga");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    addRow(pipe);
    addTga("in/good2.tga");
    chooseBesideInput();

    pressButton2();

    EXPECT_EQ(closingMessage(), "2 of 4 files converted, 2 could not be converted:\n" + inPlace +
                                    ": output is the input file\n" + pipe + ": input is not a regular file");
    QFile kept(inPlace);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), tgaFile()) << "the input is untouched";
    expectConvertedImage(file("in/good1.tiff"));
    expectConvertedImage(file("in/good2.tiff"));
    expectAtRest();
}

} // namespace

namespace {

// Two windows converting at once, in two programs: one holds mid-run while the other runs from
// start to end, staging, failing on a file and cleaning up after itself.
TEST(TwoProgramsAtOnce, NeitherUsesNorRemovesTheOthersFiles) {
    TempFolder files;
    const ScopedEnvironment temp("TEMP", files.path("tmp"));
    const ScopedEnvironment platform("QT_QPA_PLATFORM", QStringLiteral("offscreen"));
    ASSERT_TRUE(QDir().mkpath(files.path("tmp")) && QDir().mkpath(files.path("outA")) &&
                QDir().mkpath(files.path("outB")));
    const QString privateFolder = files.path("tmp/pellucine-" + QString::number(::geteuid()));
    const QString goOn = files.path("go on");

    QProcess first;
    first.start(PELLUCINE_RUN_DRIVER,
                {files.path("outA"), "--pause-at-row", "2", goOn, files.write("a/one.tga", tgaFile()),
                 files.write("a/two.tga", tgaFile())});
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(goOn + ".paused"); }, Generous))
        << first.readAllStandardError().toStdString();

    QProcess second;
    const QString broken = files.write("b/broken.tga", tgaFile().left(30));
    second.start(PELLUCINE_RUN_DRIVER, {files.path("outB"), files.write("b/one.tga", tgaFile()), broken,
                                        files.write("b/two.tga", tgaFile())});
    ASSERT_TRUE(second.waitForFinished(Generous));
    EXPECT_EQ(QString::fromUtf8(second.readAllStandardOutput()),
              "2 of 3 files converted, 1 could not be converted:\n" + broken + ": truncated pixel data\n")
        << "the second reports its own failure and no other";
    const QStringList held = QDir(privateFolder).entryList({"run-*"}, QDir::Dirs);
    ASSERT_EQ(held.size(), 1) << "the second removes its own run folder and leaves the first's";
    EXPECT_TRUE(QFile::exists(privateFolder + "/" + held.front() + "/pellucine-convert"));

    files.write("go on", "");
    ASSERT_TRUE(first.waitForFinished(Generous));
    EXPECT_EQ(QString::fromUtf8(first.readAllStandardOutput()), doneMessage(2) + "\n");
    for (const char* result : {"outA/one.tiff", "outA/two.tiff", "outB/one.tiff", "outB/two.tiff"})
        expectConvertedImage(files.path(result));
    EXPECT_EQ(QDir(privateFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

} // namespace
