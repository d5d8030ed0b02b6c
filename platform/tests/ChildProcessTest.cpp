/*
 * Tests ChildProcess against real programs: each test writes a small shell script into its own
 * temporary folder, starts it with ChildProcess::start and waits on the Qt event loop for what the
 * script reports through its error output or exit status. The helpers here turn a start, an end or
 * a running check into one call with a generous timeout, so a slow machine gives a slow test
 * rather than a failed one. Covered are exit codes and lost statuses, reasons for failed starts,
 * programs held in memory, argument passing, process groups, piped input and output, terminate and
 * kill, and a program outliving its owner.
 */
#include "platform/ChildProcess.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QtCore/qtestsupport_core.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// How long a test waits for what must come, however busy the machine.
constexpr int Generous = 60'000;

// A file that can't be opened, such as error output the program hasn't written yet, reads as
// empty, so wait conditions simply keep polling.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// EXPECT rather than ASSERT, because ASSERT can't return a value; the null process still comes
// back, and each caller asserts on it before use.
std::unique_ptr<ChildProcess> started(const QString& program, const QStringList& arguments = {},
                                      const QString& errorOutput = {},
                                      const ProgramInMemory* inMemory = nullptr) {
    ChildProcess::Start start = ChildProcess::start(program, arguments, errorOutput, inMemory);
    EXPECT_TRUE(start.process) << "error " << start.error;
    return std::move(start.process);
}

// Its status once it has ended, the event loop running meanwhile.
ChildProcess::Status statusAtEnd(ChildProcess& child) {
    // If the program never ends within the timeout, the fallback is marked lost with code -1, so a
    // hung program can never pass as a clean exit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return child.status().has_value(); }, Generous));
    return child.status().value_or(ChildProcess::Status{true, -1});
}

// Whether a process still runs: one that has ended but waits to be collected does not.
bool isRunning(pid_t pid) {
    // The command name sits in parentheses and may itself hold spaces or ')', so the state letter
    // is found two places after the last ')'; 'Z' is an ended process still waiting to be
    // collected. A process whose stat file is gone reads as empty and counts as not running.
    const QByteArray stat = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype afterName = stat.lastIndexOf(')');
    return afterName > 0 && afterName + 2 < stat.size() && stat[afterName + 2] != 'Z';
}

class ChildProcessTest : public testing::Test {
protected:
    // A program that stops reading fails the write with EPIPE, as in the window.
    static void SetUpTestSuite() { ignoreBrokenPipes(); }
    // Each test gets a folder of its own for scripts and output files, so tests never see one
    // another's files.
    TempFolder folder;
};

struct ExitCase {
    const char* name;
    const char* body;
    int expected;
};

class ExitCodeTest : public ChildProcessTest, public testing::WithParamInterface<ExitCase> {};

TEST_P(ExitCodeTest, TellsTheExitCodeAndSignalsItsEnd) {
    const std::unique_ptr<ChildProcess> child = started(folder.script("stand-in", GetParam().body));
    ASSERT_TRUE(child);
    bool ended = false;
    QObject::connect(child.get(), &ChildProcess::ended, [&ended] { ended = true; });
    // A program that waits for its input ends only now, while the test already waits for it.
    child->closeInput();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, Generous));
    const ChildProcess::Status status = statusAtEnd(*child);
    EXPECT_FALSE(status.lost);
    // A killed program reports 128 plus the signal number, as the shell does: SIGKILL is 9, so the
    // expected code is 137.
    EXPECT_EQ(status.code, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(StandIns, ExitCodeTest,
                         testing::Values(ExitCase{"success", "exit 0", 0}, ExitCase{"failure", "exit 3", 3},
                                         ExitCase{"once_its_input_ends", "cat > /dev/null; exit 7", 7},
                                         ExitCase{"killed", "kill -KILL $$", 128 + SIGKILL}),
                         [](const testing::TestParamInfo<ExitCase>& info) {
                             // Each case's name becomes the test's name, so a failure names the
                             // exit case.
                             return std::string(info.param.name);
                         });

// With SIGCHLD ignored the system collects the program itself, and its exit code is gone.
TEST_F(ChildProcessTest, AStatusThatIsLostIsNeverTakenForSuccess) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    // SIGCHLD is set to ignored for this test alone; the previous action is restored before any
    // expectation, so later tests collect their children normally.
    ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &before), 0);
    const std::unique_ptr<ChildProcess> child = started(folder.script("stand-in", "exit 0"));
    const ChildProcess::Status status = child ? statusAtEnd(*child) : ChildProcess::Status{};
    ::sigaction(SIGCHLD, &before, nullptr);
    EXPECT_TRUE(status.lost);
    // The lost status carries ECHILD, the error from trying to collect a child the system has
    // already collected, never 0.
    EXPECT_EQ(status.code, ECHILD);
}

struct StartCase {
    const char* name;
    std::function<QString(const TempFolder&)> program;
    int error;
};

// Without this, gtest would print the case's raw bytes, std::function included; the name alone
// identifies it.
void PrintTo(const StartCase& c, std::ostream* out) {
    *out << c.name;
}

class FailedStartTest : public ChildProcessTest, public testing::WithParamInterface<StartCase> {};

TEST_P(FailedStartTest, SaysWhyItDidNotStart) {
    // The arguments are never reached, since each program fails before it runs.
    const ChildProcess::Start start = ChildProcess::start(GetParam().program(folder), {"-o", "x"}, {});
    EXPECT_FALSE(start.process);
    EXPECT_EQ(start.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, FailedStartTest,
    testing::Values(StartCase{"missing", [](const TempFolder& f) { return f.path("missing"); }, ENOENT},
                    StartCase{"not_executable",
                              [](const TempFolder& f) { return f.write("plain", "#!/bin/sh\nexit 0\n"); },
                              EACCES},
                    StartCase{"not_a_program",
                              [](const TempFolder& f) {
                                  // Eleven bytes, four control bytes then "garbage", made
                                  // executable for the owner: permission is granted but the system
                                  // can't run the content, which gives ENOEXEC instead of EACCES.
                                  return f.write("garbage", QByteArray("\x01\x02\x03\x04garbage", 11),
                                                 QFileDevice::ReadOwner | QFileDevice::ExeOwner);
                              },
                              ENOEXEC},
                    StartCase{"a_folder", [](const TempFolder& f) { return f.path(); }, EACCES},
                    StartCase{"empty_path", [](const TempFolder&) { return QString(); }, ENOENT}),
    [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

// Where no file may be run, a program held in memory runs all the same: with its arguments, its
// error output and its exit code, as from a file. A script can't run so: it would need its file.
TEST_F(ChildProcessTest, StartsAProgramHeldInMemory) {
    const QString errors = folder.path("errors");
    QFile shell("/bin/sh");
    ASSERT_TRUE(shell.open(QIODevice::ReadOnly));
    // The bytes of /bin/sh, held in memory and named "sh"; no file path is used to run it.
    const ProgramInMemory program(shell.readAll(), "sh");
    const std::unique_ptr<ChildProcess> child =
        started("sh", {"-c", "echo \"$0\" >&2; exit 5", "it's"}, errors, &program);
    ASSERT_TRUE(child);
    EXPECT_EQ(statusAtEnd(*child).code, 5);
    EXPECT_EQ(readAll(errors), "it's\n");

    // A script held in memory fails with ENOENT, because its "#!" line needs a file to hand to the
    // interpreter.
    const ProgramInMemory script("#!/bin/sh\nexit 0\n", "script");
    const ChildProcess::Start start = ChildProcess::start("script", {}, {}, &script);
    EXPECT_FALSE(start.process);
    EXPECT_EQ(start.error, ENOENT);
}

TEST_F(ChildProcessTest, PassesEachArgumentAsItIsAndCollectsTheErrorOutput) {
    // The program's own path holds quotes and spaces, so the path is tested for quoting as well as
    // the arguments.
    const QString program =
        folder.script("with \"quote\" space/args", "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >&2; done");
    const QString errors = folder.path("errors");
    // Each argument looks like something a shell would split, expand or run: embedded quotes, a
    // command substitution, a trailing backslash, an empty string, a newline and non-ASCII text.
    // Each must arrive as exactly one argument, unchanged.
    const QStringList arguments{
        "-o",         R"(/a" "-o" "/b c.tiff)",        "--", "$(touch x)", "it's\\", "",
        "two\nlines", QString::fromUtf8("caf\xc3\xa9")};
    const std::unique_ptr<ChildProcess> child = started(program, arguments, errors);
    ASSERT_TRUE(child);
    EXPECT_EQ(statusAtEnd(*child).code, 0);
    EXPECT_EQ(readAll(errors),
              QByteArray("[-o]\n[/a\" \"-o\" \"/b c.tiff]\n[--]\n[$(touch x)]\n[it's\\]\n[]\n"
                         "[two\nlines]\n[caf\xc3\xa9]\n"));
    // No "x" in the folder proves "$(touch x)" reached the program as text and was never run by a
    // shell.
    EXPECT_FALSE(QFile::exists(folder.path("x")));
}

TEST_F(ChildProcessTest, StartsTheProgramInAProcessGroupOfItsOwn) {
    // Fields 1 and 5 of the process's stat line: its id and its process group.
    const QString program = folder.script("group", "set -- $(cat /proc/$$/stat); echo \"$1 $5\" >&2");
    const QString errors = folder.path("errors");
    const std::unique_ptr<ChildProcess> child = started(program, {}, errors);
    ASSERT_TRUE(child);
    ASSERT_EQ(statusAtEnd(*child).code, 0);
    const QList<QByteArray> ids = readAll(errors).trimmed().split(' ');
    ASSERT_EQ(ids.size(), 2);
    // Equal ids mean the program leads a process group of its own.
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_EQ(ids[0].toLongLong(), child->processId());
    // Its group also differs from the test's own, so signals sent to one group never reach the
    // other.
    EXPECT_NE(ids[1].toInt(), ::getpgrp());
}

// Everything written reaches the program, however much more than a pipe holds, and everything it
// writes comes back; closing its input is what ends it.
TEST_F(ChildProcessTest, PipesItsInputAndOutputWithoutBlocking) {
    const std::unique_ptr<ChildProcess> child = started("/bin/cat");
    ASSERT_TRUE(child);
    // One MiB, more than a pipe buffer holds, so writes must return partial counts instead of
    // blocking.
    QByteArray sent(1 << 20, '\0');
    for (qsizetype i = 0; i < sent.size(); ++i)
        sent[i] = static_cast<char>(i * 7 % 251);
    qsizetype written = 0;
    QByteArray received;
    bool closed = false;
    const bool ended = QTest::qWaitFor(
        [&] {
            // Each poll hands over whatever writeInput takes, possibly only part of what is left,
            // then reads what has come back; writing and reading in the same loop keeps both pipes
            // from filling up.
            if (written < sent.size()) {
                const qint64 taken = child->writeInput(QByteArrayView(sent).sliced(written));
                EXPECT_GE(taken, 0);
                written += std::max<qint64>(taken, 0);
            } else if (!std::exchange(closed, true)) {
                child->closeInput();
            }
            received += child->readOutput();
            return child->outputEnded();
        },
        Generous);
    EXPECT_TRUE(ended);
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent);
    EXPECT_EQ(statusAtEnd(*child).code, 0);
    EXPECT_EQ(child->writeInput("more"), -1) << "a closed input takes nothing more";
}

TEST_F(ChildProcessTest, AProgramThatReadsNoMoreRefusesWhatIsWritten) {
    // The script closes its standard input and exits; because SetUpTestSuite ignores broken pipes,
    // the later write fails with -1 instead of the signal ending the test.
    const std::unique_ptr<ChildProcess> child = started(folder.script("stand-in", "exec 0<&-; exit 0"));
    ASSERT_TRUE(child);
    statusAtEnd(*child);
    EXPECT_EQ(child->writeInput("row"), -1);
}

TEST_F(ChildProcessTest, TerminateEndsTheProgramAndEverythingItStarted) {
    const QString errors = folder.path("errors");
    // The stand-in waits for a child of its own, which must go too, and says who they are once that
    // child is sleep itself.
    const std::unique_ptr<ChildProcess> child = started(
        folder.script("stand-in", "sleep 1000 &\nuntil [ \"$(cat /proc/$!/comm 2>/dev/null)\" = sleep ]; "
                                  "do :; done\necho $$ $! >&2\nwait"),
        {}, errors);
    ASSERT_TRUE(child);
    // The trailing newline shows the whole "script-pid sleep-pid" line has been written.
    ASSERT_TRUE(QTest::qWaitFor([&] { return readAll(errors).endsWith('\n'); }, Generous));
    child->terminate();
    // SIGTERM is 15, so the expected code is 143.
    EXPECT_EQ(statusAtEnd(*child).code, 128 + SIGTERM);
    const QList<QByteArray> pids = readAll(errors).trimmed().split(' ');
    ASSERT_EQ(pids.size(), 2) << readAll(errors).toStdString();
    // The sleep was never signalled by the test; its end shows terminate reached the whole process
    // group.
    for (const QByteArray& pid : pids)
        EXPECT_TRUE(QTest::qWaitFor([&] { return !isRunning(pid.toInt()); }, Generous))
            << "nothing of the ended program may go on";
}

TEST_F(ChildProcessTest, KillEndsAProgramThatOutlastsTheRequestToEnd) {
    const QString errors = folder.path("errors");
    const std::unique_ptr<ChildProcess> child = started(
        folder.script("stand-in", "trap 'echo asked >&2' TERM\necho ready >&2\nwhile :; do sleep 0.05; done"),
        {}, errors);
    ASSERT_TRUE(child);
    ASSERT_TRUE(QTest::qWaitFor([&] { return readAll(errors).contains("ready"); }, Generous));
    child->terminate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return readAll(errors).contains("asked"); }, Generous));
    // Asked to end but still running, the program has no status yet.
    EXPECT_FALSE(child->status().has_value()) << "asked to end, it goes on";
    child->kill();
    EXPECT_EQ(statusAtEnd(*child).code, 128 + SIGKILL);
}

// The window may close while its converter runs: the converter goes on and finishes by itself.
TEST_F(ChildProcessTest, OutlivesItsOwner) {
    const QString errors = folder.path("errors");
    const QString stop = folder.path("stop");
    pid_t pid = 0;
    {
        const std::unique_ptr<ChildProcess> child = started(
            folder.script("runs", "echo $$ >&2\nwhile [ ! -e \"$1\" ]; do sleep 0.01; done"), {stop}, errors);
        ASSERT_TRUE(child);
        ASSERT_TRUE(QTest::qWaitFor([&] { return readAll(errors).endsWith('\n'); }, Generous));
        pid = static_cast<pid_t>(child->processId());
    }
    // kill with signal 0 only checks the process exists, and succeeds while the program still
    // runs.
    EXPECT_EQ(::kill(pid, 0), 0) << "its owner's end must never end the program";
    folder.write("stop", "");
    int status = 0;
    // With its owner gone, the test collects the program itself; a normal exit with 0 shows it ran
    // to the end, unharmed.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
