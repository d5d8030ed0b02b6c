/*
 * Checks how RunFolder::create deals with a "new-" folder left in the private temporary folder by
 * an earlier run. Each case points TEMP at a fresh folder, makes the leftover, backdates it by the
 * case's age and may lock it with flock. After create, the leftover must exist exactly when the
 * case says it is kept, and a fresh "run-" folder must exist.
 */
#include "platform/PrivateFolder.h"
#include "platform/FileDescriptor.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder a run makes under "new-" and renames to "run-" once it holds it, as found at the next run.
struct UnheldCase {
    const char* name;
    int ageSeconds;
    bool heldBySomeone;
    bool removed;
};

void PrintTo(const UnheldCase& c, std::ostream* out) {
    *out << c.name;
}

class UnheldFolderTest : public testing::TestWithParam<UnheldCase> {};

TEST_P(UnheldFolderTest, OneLeftBetweenMakingAndRenamingGoesAtTheNextRun) {
    const UnheldCase& c = GetParam();
    TempFolder temp;
    const ScopedEnvironment environment("TEMP", temp.path());
    // TEMP is redirected first, so privateTempFolder lies inside the test's own folder.
    const QString unheld = privateTempFolder() + QStringLiteral("/new-Ab12Cd");
    ASSERT_TRUE(QDir().mkpath(unheld));
    const QByteArray native = QFile::encodeName(unheld);
    // Both access and modification times are set the case's number of seconds into the past.
    const timespec made[2] = {{::time(nullptr) - c.ageSeconds, 0}, {::time(nullptr) - c.ageSeconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, native.constData(), made, 0), 0);
    // The descriptor is opened in every case but locked only when heldBySomeone; the first case
    // shows an open descriptor with no lock does not count as held.
    const FileDescriptor holder(::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (c.heldBySomeone) {
        ASSERT_EQ(::flock(holder.get(), LOCK_EX | LOCK_NB), 0);
    }

    RunFolder run = RunFolder::create();
    EXPECT_EQ(QFileInfo::exists(unheld), !c.removed);
    EXPECT_TRUE(QFileInfo(run.path()).isDir());
    EXPECT_TRUE(QFileInfo(run.path()).fileName().startsWith("run-"));
    // The new run folder is removed so nothing is left behind for the next case.
    run.remove();
}

INSTANTIATE_TEST_SUITE_P(Folders, UnheldFolderTest,
                         testing::Values(UnheldCase{"left_by_a_program_that_ended", 120, false, true},
                                         UnheldCase{"just_made_by_another_run", 0, false, false},
                                         UnheldCase{"held_by_another_run", 120, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
