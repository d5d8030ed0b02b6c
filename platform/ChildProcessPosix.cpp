#include "platform/ChildProcess.h"

#include "platform/FileDescriptor.h"
#include "platform/NativePath.h"
#include "platform/StepFailure.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&m_actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&m_actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

class SpawnAttributes {
public:
    SpawnAttributes() { posix_spawnattr_init(&m_attributes); }
    ~SpawnAttributes() { posix_spawnattr_destroy(&m_attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes;
};

int openForChild(const QString& path, int flags) {
    return ::open(encodePath(path).constData(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// The signals a child starts with at their defaults, whatever the window did with them.
constexpr int DefaultSignals[] = {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD};

// Its own process group keeps the terminal's Ctrl+C and the window's end away from the child;
// signal handling starts afresh, as after a shell's start.
void prepareAttributes(SpawnAttributes& attributes) {
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : DefaultSignals)
        sigaddset(&defaults, signal);
    posix_spawnattr_setflags(attributes.get(),
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(attributes.get(), 0);
    posix_spawnattr_setsigmask(attributes.get(), &none);
    posix_spawnattr_setsigdefault(attributes.get(), &defaults);
}

// The descriptors a child's standard streams come from.
struct ChildStreams {
    int input;
    int output;
    int errorOutput;
};

// Async-signal-safe, for a child between fork and exec.
bool putStreamsInPlace(const ChildStreams& from) {
    const int streams[][2] = {
        {from.input, STDIN_FILENO}, {from.output, STDOUT_FILENO}, {from.errorOutput, STDERR_FILENO}};
    for (const auto& [from, to] : streams)
        if ((from == to ? ::fcntl(to, F_SETFD, 0) : ::dup2(from, to)) < 0)
            return false;
    return true;
}

// What posix_spawn does, for a program held in a descriptor, which it can't start: the child puts its
// streams in place, takes a process group of its own and its signals' defaults, and starts the
// program; a start that fails reaches the parent as the error number on a pipe that the start closes.
int spawnFromDescriptor(pid_t* pid, int program, char* const argv[], const ChildStreams& streams) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return errno;
    FileDescriptor readEnd(pipeEnds[0]);
    FileDescriptor writeEnd(pipeEnds[1]);
    sigset_t none;
    sigemptyset(&none);
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;

    const pid_t child = ::fork();
    if (child < 0)
        return errno;
    if (child == 0) {
        // Only async-signal-safe calls from here on: the window's other threads did not come along.
        if (putStreamsInPlace(streams)) {
            ::setpgid(0, 0);
            for (int signal : DefaultSignals)
                ::sigaction(signal, &defaultAction, nullptr);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::fexecve(program, argv, environ);
        }
        const int error = errno;
        (void)!::write(writeEnd.get(), &error, sizeof error);
        ::_exit(127);
    }
    ::setpgid(child, child); // whichever of the two comes first
    writeEnd.reset();
    int error = 0;
    ssize_t got = 0;
    do
        got = ::read(readEnd.get(), &error, sizeof error);
    while (got < 0 && errno == EINTR);
    if (got == sizeof error) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return error;
    }
    *pid = child;
    return 0;
}

int spawnFromFile(pid_t* pid, char* const argv[], const ChildStreams& streams) {
    SpawnActions actions;
    posix_spawn_file_actions_adddup2(actions.get(), streams.input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), streams.output, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), streams.errorOutput, STDERR_FILENO);
    SpawnAttributes attributes;
    prepareAttributes(attributes);
    // glibc reports a failed exec (missing file, no permission, not a program) as the result here.
    return ::posix_spawn(pid, argv[0], actions.get(), attributes.get(), argv, environ);
}

// A pipe whose ends are closed in any program started later; nothing waits on the owner's end.
struct Pipe {
    FileDescriptor readEnd;
    FileDescriptor writeEnd;
};

std::optional<Pipe> makePipe(bool ownerReads) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return std::nullopt;
    Pipe pipe{FileDescriptor(ends[0]), FileDescriptor(ends[1])};
    const int ownEnd = ownerReads ? pipe.readEnd.get() : pipe.writeEnd.get();
    ::fcntl(ownEnd, F_SETFL, ::fcntl(ownEnd, F_GETFL) | O_NONBLOCK);
    return pipe;
}

int decodeStatus(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 0;
}

} // namespace

struct ChildProcess::Handle {
    pid_t pid = 0;
    FileDescriptor pidfd;
    // The owner's ends of piped streams.
    FileDescriptor input;
    FileDescriptor output;
    bool outputEnded = false;
    // Declared after the descriptors they watch, so they go first.
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QSocketNotifier> inputNotifier;
    std::unique_ptr<QSocketNotifier> outputNotifier;
};

qint64 ChildProcess::processId() const {
    return m_handle->pid;
}

ProgramInMemory::ProgramInMemory(const QByteArray& bytes, const QString& name) {
#ifndef MFD_EXEC
    constexpr unsigned MFD_EXEC = 0x0010U; // newer kernels ask that a runnable one say so
#endif
    const QByteArray encodedName = encodePath(name);
    int memory = ::memfd_create(encodedName.constData(), MFD_CLOEXEC | MFD_ALLOW_SEALING | MFD_EXEC);
    if (memory < 0 && errno == EINVAL)
        memory = ::memfd_create(encodedName.constData(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
    m_memory = FileDescriptor(memory);
    if (!m_memory.valid())
        throw StepFailure(qt_error_string(errno));
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written =
            ::write(m_memory.get(), bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            throw StepFailure(qt_error_string(errno));
        done += written;
    }
    constexpr int Sealed = F_SEAL_SEAL | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;
    if (::fcntl(m_memory.get(), F_ADD_SEALS, Sealed) != 0)
        throw StepFailure(qt_error_string(errno));
}

ChildProcess::Start ChildProcess::start(const QString& program, const QStringList& arguments,
                                        const QString& errorOutputPath, const ProgramInMemory* inMemory) {
    if (program.isEmpty() && !inMemory)
        return {nullptr, ENOENT};

    const FileDescriptor null(openForChild(QStringLiteral("/dev/null"), O_RDWR));
    if (!null.valid())
        return {nullptr, errno};
    const FileDescriptor errorOutput(errorOutputPath.isEmpty()
                                         ? ::dup(null.get())
                                         : openForChild(errorOutputPath, O_WRONLY | O_CREAT | O_TRUNC));
    if (!errorOutput.valid())
        return {nullptr, errno};

    // The arguments go to the program as they are: nothing splits or interprets them.
    std::vector<QByteArray> encoded{encodePath(program)};
    for (const QString& argument : arguments)
        encoded.push_back(encodePath(argument));
    std::vector<char*> argv;
    for (QByteArray& word : encoded)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    std::optional<Pipe> input = makePipe(false);
    std::optional<Pipe> output = makePipe(true);
    if (!input || !output)
        return {nullptr, errno};
    const ChildStreams childStreams{input->readEnd.get(), output->writeEnd.get(), errorOutput.get()};

    pid_t pid = 0;
    const int error = inMemory ? spawnFromDescriptor(&pid, inMemory->descriptor(), argv.data(), childStreams)
                               : spawnFromFile(&pid, argv.data(), childStreams);
    if (error != 0)
        return {nullptr, error};

    auto handle = std::make_unique<Handle>();
    handle->pid = pid;
    // The child's ends stay with the child alone: the owner sees end of file and a broken pipe.
    handle->input = std::move(input->writeEnd);
    handle->output = std::move(output->readEnd);
    return {std::unique_ptr<ChildProcess>(new ChildProcess(std::move(handle))), 0};
}

void ChildProcess::watchForEnd() {
    // A pid file descriptor turns readable when the process ends; kernels before 5.3 lack it,
    // and then the owner asks status() at its own pace.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, m_handle->pid, 0));
    if (pidfd < 0)
        return;
    m_handle->pidfd = FileDescriptor(pidfd);
    m_handle->notifier = std::make_unique<QSocketNotifier>(pidfd, QSocketNotifier::Read);
    connect(m_handle->notifier.get(), &QSocketNotifier::activated, this, [this] {
        // The descriptor stays readable; one signal is enough.
        m_handle->notifier->setEnabled(false);
        emit ended();
    });
}

std::optional<ChildProcess::Status> ChildProcess::status() {
    if (m_status)
        return m_status;
    int status = 0;
    pid_t reaped = 0;
    do
        reaped = ::waitpid(m_handle->pid, &status, WNOHANG);
    while (reaped < 0 && errno == EINTR);
    if (reaped == m_handle->pid)
        m_status = Status{.lost = false, .code = decodeStatus(status)};
    else if (reaped < 0)
        m_status = Status{.lost = true, .code = errno}; // collected elsewhere: it has ended, its code is lost
    return m_status;
}

void ChildProcess::watchPipes() {
    if (m_handle->input.valid()) {
        m_handle->inputNotifier =
            std::make_unique<QSocketNotifier>(m_handle->input.get(), QSocketNotifier::Write);
        // Only while something waits to be written: an empty pipe is always writable.
        m_handle->inputNotifier->setEnabled(false);
        connect(m_handle->inputNotifier.get(), &QSocketNotifier::activated, this, [this] {
            m_handle->inputNotifier->setEnabled(false);
            emit inputWritable();
        });
    }
    if (m_handle->output.valid()) {
        m_handle->outputNotifier =
            std::make_unique<QSocketNotifier>(m_handle->output.get(), QSocketNotifier::Read);
        connect(m_handle->outputNotifier.get(), &QSocketNotifier::activated, this, [this] {
            // Quiet until the owner has read what is there.
            m_handle->outputNotifier->setEnabled(false);
            emit outputReadable();
        });
    }
}

qint64 ChildProcess::writeInput(QByteArrayView bytes) {
    if (!m_handle->input.valid())
        return -1;
    ssize_t written = 0;
    do
        written = ::write(m_handle->input.get(), bytes.data(), static_cast<size_t>(bytes.size()));
    while (written < 0 && errno == EINTR);
    if (written >= 0 && written < bytes.size())
        m_handle->inputNotifier->setEnabled(true);
    if (written >= 0)
        return written;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
        return -1;
    m_handle->inputNotifier->setEnabled(true);
    return 0;
}

void ChildProcess::closeInput() {
    m_handle->inputNotifier.reset();
    m_handle->input.reset();
}

QByteArray ChildProcess::readOutput() {
    QByteArray bytes;
    if (!m_handle->output.valid() || m_handle->outputEnded)
        return bytes;
    constexpr qsizetype Chunk = 64 * 1024;
    for (;;) {
        const qsizetype had = bytes.size();
        bytes.resize(had + Chunk);
        ssize_t got = 0;
        do
            got = ::read(m_handle->output.get(), bytes.data() + had, static_cast<size_t>(Chunk));
        while (got < 0 && errno == EINTR);
        bytes.resize(had + std::max<qsizetype>(got, 0));
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            m_handle->outputEnded = true;
            m_handle->outputNotifier.reset();
            return bytes;
        }
        if (got < 0)
            break;
    }
    m_handle->outputNotifier->setEnabled(true);
    return bytes;
}

bool ChildProcess::outputEnded() const {
    return !m_handle->output.valid() || m_handle->outputEnded;
}

void ignoreBrokenPipes() {
    ::signal(SIGPIPE, SIG_IGN);
}

void restoreChildSignal() {
    ::signal(SIGCHLD, SIG_DFL);
}

void ChildProcess::signalGroup(int signal) {
    // Only before it has been collected: until then its id can't have passed to another process.
    if (!m_status)
        ::kill(-m_handle->pid, signal);
}

void ChildProcess::terminate() {
    signalGroup(SIGTERM);
}

void ChildProcess::kill() {
    signalGroup(SIGKILL);
}

ChildProcess::~ChildProcess() {
    // Collect it if it has ended; one still running is left alone to finish by itself.
    status();
}

ChildProcess::ChildProcess(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {
    watchForEnd();
    watchPipes();
}
