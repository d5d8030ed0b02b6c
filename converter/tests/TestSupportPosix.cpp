// The test support's POSIX half: names are bytes, children are forked.

#include "TestSupport.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace pellucine::test {

// On POSIX a name is just its bytes, so the native string is already the form tests compare.
std::string utf8(const std::filesystem::path& path) {
    return path.string();
}

std::filesystem::path pathOf(const std::string& utf8) {
    return utf8;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pellucine-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place inside pattern's buffer and creates the folder with
    // owner-only access, which is why pattern is read back after the call.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir() {
    // Setting KEEP leaves the folder in place for inspection.
    if (getenv("KEEP"))
        return;
    std::error_code ignored;
    // Owner permissions are put back on the folder first, so a test that took them away does not
    // stop remove_all. Errors are ignored rather than thrown.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

void setModifiedTime(const std::string& path, FileTime when) {
    // The first timespec is the access time, which UTIME_OMIT leaves unchanged; the second sets
    // the modification time. Flags 0 follows a symbolic link.
    const timespec times[2]{{0, UTIME_OMIT},
                            {static_cast<time_t>(when.seconds), static_cast<long>(when.nanoseconds)}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0)
        throw std::runtime_error("cannot set the time of " + path);
}

void createSymlink(const std::string& target, const std::string& link) {
    // std::filesystem throws filesystem_error when the link can't be made.
    std::filesystem::create_symlink(target, link);
}

std::string symbolicLinksMissing() {
    // Links can always be made here, so there is no reason to give.
    return {};
}

TiffHandle openTiff(const std::string& path, const char* mode) {
    TiffHandle tif(TIFFOpen(path.c_str(), mode));
    if (!tif)
        throw std::runtime_error("libtiff cannot open " + path);
    return tif;
}

namespace {

// A descriptor closed with its owner.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    // The old descriptor is closed before this one takes other's, and other is left at -1 so it
    // closes nothing.
    Descriptor& operator=(Descriptor&& other) noexcept {
        reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    ~Descriptor() { reset(); }
    int get() const { return m_fd; }
    // Closes any descriptor held, then takes fd; -1 means none is held.
    void reset(int fd = -1) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

Descriptor captureFile(const char* name) {
    // Makes an anonymous in-memory file. Close-on-exec keeps this descriptor out of the child's
    // program, while the dup2 copies the child makes are not close-on-exec, so they survive exec.
    Descriptor file(::memfd_create(name, MFD_CLOEXEC));
    if (file.get() < 0)
        throw std::runtime_error("memfd_create failed");
    return file;
}

std::string capturedText(const Descriptor& file) {
    const int fd = file.get();
    std::string text;
    char buffer[4096];
    // pread carries its own offset, so it reads from the start wherever the child's writes left
    // the shared file offset. It stops at end of file or on an error.
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n <= 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(n));
        offset += n;
    }
}

// A pipe's two ends, each closed on its own.
struct Pipe {
    Pipe() {
        int fds[2];
        // Both ends are close-on-exec, so the child keeps only the ends that dup2 gives it.
        if (::pipe2(fds, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe2 failed");
        readEnd.reset(fds[0]);
        writeEnd.reset(fds[1]);
    }
    Descriptor readEnd;
    Descriptor writeEnd;
};

} // namespace

// out and err are created with State, so each child has capture files for its standard output and
// error before fork.
struct ChildProcess::State {
    Descriptor out = captureFile("stdout");
    Descriptor err = captureFile("stderr");
    Descriptor input;     // what is read as its standard input
    Descriptor toChild;   // the test's end of its piped standard input
    Descriptor fromChild; // the test's end of its piped standard output
    pid_t pid = -1;
};

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options)
    : m_state(std::make_unique<State>()) {
    State& state = *m_state;
    // execv takes non-const char*, so the arguments are copied into writable strings whose
    // pointers stay valid until exec; the list ends with nullptr.
    std::vector<std::string> copies = argv;
    std::vector<char*> pointers;
    for (std::string& arg : copies)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    std::optional<Pipe> inputPipe, outputPipe;
    if (options.input) {
        state.input = captureFile("stdin");
        const std::string& bytes = *options.input;
        // The child reads through this file's shared offset, so the file is rewound after writing
        // and the child reads from the start.
        if (::write(state.input.get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("cannot write the standard input");
        ::lseek(state.input.get(), 0, SEEK_SET);
    } else if (options.pipedInput) {
        inputPipe.emplace();
    }
    if (options.pipedOutput)
        outputPipe.emplace();
    // A given input takes precedence over pipedInput; -1 leaves the child with this process's
    // standard input.
    const int input = options.input ? state.input.get() : inputPipe ? inputPipe->readEnd.get() : -1;
    // With pipedOutput, standard output goes to the pipe and the stdout capture file stays empty.
    const int output = outputPipe ? outputPipe->writeEnd.get() : state.out.get();
    const char* folder = options.workingFolder.empty() ? nullptr : options.workingFolder.c_str();

    state.pid = ::fork();
    if (state.pid < 0)
        throw std::runtime_error("fork failed");
    // In the child, exit code 125 means dup2 or chdir failed and 127 means execv failed, so a
    // failed start shows up as an exit code.
    if (state.pid == 0) {
        ::dup2(output, STDOUT_FILENO);
        ::dup2(state.err.get(), STDERR_FILENO);
        if ((input >= 0 && ::dup2(input, STDIN_FILENO) < 0) || (folder && ::chdir(folder) != 0))
            ::_exit(125);
        // Whatever this test run was started with, the child starts with every signal at its default.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // Changing SIGKILL and SIGSTOP fails, which leaves them at their default anyway.
        for (int signal = 1; signal < NSIG; ++signal)
            ::signal(signal, SIG_DFL);
        if (options.beforeExec)
            options.beforeExec();
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    // The parent's copy of the input file is closed here; the child has its own. The pipes'
    // child-side ends close when inputPipe and outputPipe go out of scope. As a result, closing
    // toChild gives the child end of file, and reading fromChild can reach end of file once the
    // child closes its output.
    state.input.reset();
    if (inputPipe)
        state.toChild = std::move(inputPipe->writeEnd);
    if (outputPipe) {
        // The test's read end is made non-blocking, so readOutput returns what is already there
        // instead of waiting.
        state.fromChild = std::move(outputPipe->readEnd);
        ::fcntl(state.fromChild.get(), F_SETFL, O_NONBLOCK);
    }
}

ChildProcess::~ChildProcess() {
    // pid stays positive only until wait() reaps the child, so only a child that was never waited
    // for is killed and reaped here, leaving no zombie.
    if (m_state->pid > 0) {
        ::kill(m_state->pid, SIGKILL);
        ::waitpid(m_state->pid, nullptr, 0);
    }
}

ChildProcess::Id ChildProcess::pid() const {
    return m_state->pid;
}

ChildResult ChildProcess::wait(std::chrono::milliseconds timeout) {
    State& state = *m_state;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    ChildResult result;
    int status = 0;
    for (;;) {
        // WNOHANG lets the loop check the deadline every 2 ms. EINTR retries; any other error ends
        // the wait.
        const pid_t ended = ::waitpid(state.pid, &status, WNOHANG);
        if (ended > 0 || (ended < 0 && errno != EINTR))
            break;
        // Past the deadline the child is killed and then reaped with a blocking wait, so its
        // status shows SIGKILL.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(state.pid, SIGKILL);
            ::waitpid(state.pid, &status, 0);
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Marks the child as reaped so the destructor leaves it alone.
    state.pid = -1;
    // The exit code is -1 when a signal ended the child; signal stays 0 when the child exited
    // normally.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // The capture files are read once the child has ended, so everything it wrote is there.
    result.out = capturedText(state.out);
    result.err = capturedText(state.err);
    return result;
}

bool ChildProcess::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // After a partial write the loop continues with the rest, and EINTR retries. Any other
        // failure, or a write of nothing, returns false.
        const ssize_t n = ::write(m_state->toChild.get(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void ChildProcess::endInput() {
    // Closing the test's end gives the child end of file on its standard input.
    m_state->toChild.reset();
}

std::string ChildProcess::readOutput() {
    std::string text;
    char buffer[4096];
    // Reads until the pipe is empty (read fails on the non-blocking end) or reaches end of file;
    // either way, only what has arrived is returned.
    for (ssize_t n; (n = ::read(m_state->fromChild.get(), buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

void ChildProcess::closeOutput() {
    m_state->fromChild.reset();
}

} // namespace pellucine::test
