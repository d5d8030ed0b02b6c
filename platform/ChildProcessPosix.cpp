#include "platform/ChildProcess.h"

#include "platform/FileDescriptor.h"
#include "platform/NativePath.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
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

// Its own process group keeps the terminal's Ctrl+C and the window's end away from the child;
// signal handling starts afresh, as after a shell's start.
void prepareAttributes(SpawnAttributes& attributes) {
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD})
        sigaddset(&defaults, signal);
    posix_spawnattr_setflags(attributes.get(),
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawnattr_setpgroup(attributes.get(), 0);
    posix_spawnattr_setsigmask(attributes.get(), &none);
    posix_spawnattr_setsigdefault(attributes.get(), &defaults);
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
    // Declared after the descriptor it watches, so it goes first.
    std::unique_ptr<QSocketNotifier> notifier;
};

ChildProcess::Start ChildProcess::start(const QString& program, const QStringList& arguments,
                                        int /*windowStyle*/, const QString& errorOutputPath) {
    if (program.isEmpty())
        return {nullptr, ENOENT};

    const FileDescriptor null(openForChild(QStringLiteral("/dev/null"), O_RDWR));
    if (!null.valid())
        return {nullptr, errno};
    const FileDescriptor errorOutput(errorOutputPath.isEmpty()
                                         ? ::dup(null.get())
                                         : openForChild(errorOutputPath, O_WRONLY | O_CREAT | O_TRUNC));
    if (!errorOutput.valid())
        return {nullptr, errno};

    SpawnActions actions;
    posix_spawn_file_actions_adddup2(actions.get(), null.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), null.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), errorOutput.get(), STDERR_FILENO);
    SpawnAttributes attributes;
    prepareAttributes(attributes);

    // The arguments go to the program as they are: nothing splits or interprets them.
    std::vector<QByteArray> encoded{encodePath(program)};
    for (const QString& argument : arguments)
        encoded.push_back(encodePath(argument));
    std::vector<char*> argv;
    for (QByteArray& word : encoded)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    // glibc reports a failed exec (missing file, no permission, not a program) as the result here.
    const int error = ::posix_spawn(&pid, argv[0], actions.get(), attributes.get(), argv.data(), environ);
    if (error != 0)
        return {nullptr, error};

    auto handle = std::make_unique<Handle>();
    handle->pid = pid;
    return {std::unique_ptr<ChildProcess>(new ChildProcess(std::move(handle))), 0};
}

void ChildProcess::watchForEnd() {
    // A pid file descriptor turns readable when the process ends; kernels before 5.3 lack it,
    // and then the owner asks exitCode() at its own pace.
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

std::optional<int> ChildProcess::exitCode() {
    if (m_exitCode)
        return m_exitCode;
    int status = 0;
    pid_t reaped = 0;
    do
        reaped = ::waitpid(m_handle->pid, &status, WNOHANG);
    while (reaped < 0 && errno == EINTR);
    if (reaped == m_handle->pid)
        m_exitCode = decodeStatus(status);
    else if (reaped < 0)
        m_exitCode = 0; // collected elsewhere: it has ended and its code is lost
    return m_exitCode;
}

void ChildProcess::signalGroup(int signal) {
    // Only before it has been collected: until then its id can't have passed to another process.
    if (!m_exitCode)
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
    exitCode();
}

ChildProcess::ChildProcess(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {
    watchForEnd();
}
