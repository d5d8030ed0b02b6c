/*
 * Checks how the private temp folder is chosen from TEMP or TMPDIR, how per-run folders are made
 * inside it, and how the converter bytes are staged into a file. Each test points TEMP and TMPDIR
 * at throwaway folders through TempEnvironment, which holds only for that test's scope, and
 * inspects the results with lstat for type, mode, owner and inode. The refusal cases put a link, a
 * folder open to others, a plain file or another user's folder at the private name. They expect
 * StepFailure from both privateTempFolder and RunFolder::create, with the planted entry left
 * untouched. The staging cases check that the result is a 0700 file with exactly the converter
 * bytes and no leftover temporary file, whatever was planted there first.
 */
#include "convert/ConverterStaging.h"
#include "platform/PrivateFolder.h"
#include "platform/StepFailure.h"
#include "tests/support/QStringPrinting.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares as empty
// instead of aborting the test.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// lstat reports a symlink as itself rather than its target; on failure the expectation names the
// path and the zeroed status is returned.
struct stat statusOf(const QString& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status;
}

QStringList entriesOf(const QString& folder) {
    // Hidden and system entries are listed too, so a leftover dot-file from staging would show up
    // in the comparisons.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The effective uid in the name gives each user a folder of their own under the same temp folder.
QString privateName() {
    return "pellucine-" + QString::number(::geteuid());
}

// TEMP and TMPDIR point where a test says for its length.
struct TempEnvironment {
    TempEnvironment(std::optional<QString> temp, std::optional<QString> tmpdir)
        : temp("TEMP", temp), tmpdir("TMPDIR", tmpdir) {}
    ScopedEnvironment temp;
    ScopedEnvironment tmpdir;
};

TEST(PrivateFolder, IsMadeInsideTempForThisUserAlone) {
    TempFolder temp;
    TempFolder other;
    // TMPDIR points elsewhere, so the result proves TEMP wins when both are set.
    const TempEnvironment environment(temp.path(), other.path());

    const QString folder = privateTempFolder();
    EXPECT_EQ(folder, temp.path(privateName()));
    const struct stat status = statusOf(folder);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // The 0777 mask drops the file-type bits, leaving only the permission bits: owner rwx and
    // nothing for anyone else.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(privateTempFolder(), folder) << "a folder of its own is used again";
}

TEST(RunFolder, GivesEachRunItsOwnAndTakesOnlyWhatNoRunHolds) {
    TempFolder temp;
    const TempEnvironment environment(temp.path(), std::nullopt);
    const QString folder = privateTempFolder();
    ASSERT_TRUE(QDir().mkpath(folder + "/run-left"));
    // A run folder that holds a converter but no live run owns it; create must reclaim it.
    temp.write(privateName() + "/run-left/pellucine-convert", "left by a program that ended mid-run");

    // Not const, because remove() is called on it below.
    RunFolder first = RunFolder::create();
    const RunFolder second = RunFolder::create();
    EXPECT_NE(first.path(), second.path());
    EXPECT_EQ(QFileInfo(first.path()).path(), folder);
    EXPECT_TRUE(QFileInfo(first.path()).fileName().startsWith("run-"));
    EXPECT_EQ(ConverterPath(first.path()), first.path() + "/pellucine-convert");
    EXPECT_FALSE(QFile::exists(folder + "/run-left")) << "nobody held it";
    EXPECT_TRUE(QFileInfo(first.path()).isDir()) << "the second run must leave the first's folder alone";

    first.remove();
    EXPECT_FALSE(QFile::exists(first.path()));
    // With run-left reclaimed and the first run removed, only the second run's folder may remain.
    EXPECT_EQ(entriesOf(folder), QStringList{QFileInfo(second.path()).fileName()});
}

TEST(PrivateFolder, FallsBackToTmpdirWhenTempIsEmptyOrUnset) {
    TempFolder tmpdir;
    // Two cases: TEMP set to an empty string, and TEMP not set at all.
    for (const std::optional<QString>& temp : {std::optional<QString>(QString()), std::optional<QString>()}) {
        const TempEnvironment environment(temp, tmpdir.path());
        EXPECT_EQ(privateTempFolder(), tmpdir.path(privateName()));
    }
}

struct RefusalCase {
    const char* name;
    // Puts something at the private folder's name that must not be used.
    std::function<void(const TempFolder&, const QByteArray&)> plant;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class RefusedFolderTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedFolderTest, IsReportedAndLeftAlone) {
    TempFolder temp;
    const TempEnvironment environment(temp.path(), std::nullopt);
    const QString folder = temp.path(privateName());
    // encodeName gives the byte path that the POSIX calls in the plant functions take.
    GetParam().plant(temp, QFile::encodeName(folder));
    const struct stat before = statusOf(folder);

    EXPECT_THROW(privateTempFolder(), StepFailure);
    EXPECT_THROW(RunFolder::create(), StepFailure);
    const struct stat after = statusOf(folder);
    // An unchanged inode, mode and owner show the refused entry was neither replaced, chmodded nor
    // chowned.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
}

INSTANTIATE_TEST_SUITE_P(
    Plants, RefusedFolderTest,
    testing::Values(RefusalCase{"link_to_a_private_folder",
                                [](const TempFolder& temp, const QByteArray& folder) {
                                    const QByteArray real = QFile::encodeName(temp.path("real"));
                                    // The link leads to a real 0700 folder, so being a link is the
                                    // only thing wrong with it.
                                    ASSERT_EQ(::mkdir(real.constData(), 0700), 0);
                                    ASSERT_EQ(::symlink(real.constData(), folder.constData()), 0);
                                }},
                    RefusalCase{"open_to_others",
                                [](const TempFolder&, const QByteArray& folder) {
                                    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
                                    // mkdir's mode is reduced by the umask, so chmod sets 0755
                                    // exactly and makes the folder readable by others.
                                    ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
                                }},
                    RefusalCase{"a_file", [](const TempFolder& temp,
                                             const QByteArray&) { temp.write(privateName(), ""); }},
                    RefusalCase{"someone_elses",
                                [](const TempFolder&, const QByteArray& folder) {
                                    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
                                    if (::geteuid() != 0)
                                        GTEST_SKIP() << "only root can give a folder away";
                                    constexpr uid_t Nobody = 65534;
                                    ASSERT_EQ(::chown(folder.constData(), Nobody, Nobody), 0);
                                }}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// A converter stand-in: a script, so a staged copy can be told from a planted one by content.
QByteArray converterBytes() {
    // The long run of 'c' makes truncated and same-size variants meaningful; a prefix of 100 bytes
    // is clearly half-written.
    return "#!/bin/sh\nexit 0\n# " + QByteArray(2000, 'c') + "\n";
}

class StagingTest : public testing::Test {
protected:
    // Every staging test works inside the "stage" subfolder that SetUp creates.
    QString folder() const { return m_temp.path("stage"); }
    QString converterPath() const { return m_temp.path("stage/pellucine-convert"); }
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(folder())); }

    void expectStagedConverter() {
        const struct stat status = statusOf(converterPath());
        EXPECT_TRUE(S_ISREG(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0700u);
        EXPECT_EQ(readAll(converterPath()), converterBytes());
        // Exactly one entry means any temporary file used while writing has been renamed or
        // removed.
        EXPECT_EQ(entriesOf(folder()), QStringList{"pellucine-convert"}) << "no temporary file left behind";
    }

    TempFolder m_temp;
};

TEST_F(StagingTest, WritesTheConverterExecutableByItsOwnerOnly) {
    StageConverter(converterBytes(), converterPath());
    expectStagedConverter();
}

TEST_F(StagingTest, KeepsAFileThatHoldsTheConverterAlready) {
    StageConverter(converterBytes(), converterPath());
    const struct stat first = statusOf(converterPath());
    StageConverter(converterBytes(), converterPath());
    // The same inode shows that the second call left a file already holding the right bytes and
    // mode in place.
    EXPECT_EQ(statusOf(converterPath()).st_ino, first.st_ino);
    expectStagedConverter();
}

struct PlantCase {
    const char* name;
    QByteArray content;
    mode_t mode;
};

void PrintTo(const PlantCase& c, std::ostream* out) {
    *out << c.name;
}

class PlantedFileTest : public StagingTest, public testing::WithParamInterface<PlantCase> {};

TEST_P(PlantedFileTest, IsReplacedByTheConverter) {
    m_temp.write("stage/pellucine-convert", GetParam().content);
    // The chmod sets the planted mode exactly, free of the umask applied when the file was
    // written.
    ASSERT_EQ(::chmod(QFile::encodeName(converterPath()).constData(), GetParam().mode), 0);
    StageConverter(converterBytes(), converterPath());
    expectStagedConverter();
}

QByteArray sameSizeOtherBytes() {
    QByteArray bytes = converterBytes();
    // size-2 is the last 'c' before the closing newline: the length is the same and one byte
    // differs, so a size check alone cannot pass it as the converter.
    bytes[bytes.size() - 2] = 'x';
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Plants, PlantedFileTest,
    testing::Values(PlantCase{"same_size_other_bytes", sameSizeOtherBytes(), 0700},
                    PlantCase{"longer", converterBytes() + "echo planted\n", 0700},
                    PlantCase{"empty", QByteArray(), 0700},
                    PlantCase{"left_by_a_crash_half_written", converterBytes().left(100), 0700},
                    PlantCase{"the_converter_without_execute_permission", converterBytes(), 0600}),
    [](const testing::TestParamInfo<PlantCase>& info) { return std::string(info.param.name); });

TEST_F(StagingTest, ReplacesALinkWithoutWritingThroughIt) {
    // The link target is read-only to its owner, and its bytes are checked afterwards to show
    // nothing was written through the link.
    const QString elsewhere =
        m_temp.write("elsewhere", converterBytes(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(QFile::link(elsewhere, converterPath()));
    StageConverter(converterBytes(), converterPath());
    expectStagedConverter();
    EXPECT_EQ(readAll(elsewhere), converterBytes());
}

TEST_F(StagingTest, FailsWithoutLeavingAnythingBehind) {
    // A folder in the way makes the final rename fail after the bytes were written.
    ASSERT_TRUE(QDir().mkpath(converterPath()));
    EXPECT_THROW(WriteNewFile(converterBytes(), converterPath()), StepFailure);
    // Only the folder in the way remains, so the bytes written before the failed rename were not
    // left behind.
    EXPECT_EQ(entriesOf(folder()), QStringList{"pellucine-convert"});
    // A missing parent folder makes the write fail as well.
    EXPECT_THROW(WriteNewFile(converterBytes(), m_temp.path("missing/pellucine-convert")), StepFailure);
}

TEST_F(StagingTest, RemoveFileDeletesReadOnlyFilesAndIgnoresMissingOnes) {
    StageConverter(converterBytes(), converterPath());
    // The file is made read-only so that RemoveFile must delete it all the same.
    ASSERT_EQ(::chmod(QFile::encodeName(converterPath()).constData(), 0400), 0);
    RemoveFile(converterPath());
    EXPECT_FALSE(QFile::exists(converterPath()));
    // A second removal of a file that is already gone must not throw, or the test would fail.
    RemoveFile(converterPath());
    EXPECT_FALSE(QFile::exists(converterPath()));
}

} // namespace
