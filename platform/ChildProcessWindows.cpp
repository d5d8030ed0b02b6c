#include "platform/ChildProcess.h"

#include "platform/StepFailure.h"
#include "platform/Win32Support.h"

#include <QDir>
#include <QRandomGenerator>
#include <QWinEventNotifier>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace {

using win32::UniqueHandle;

// What kill() ends a program with: the status a POSIX SIGKILL gives, so that the run words it alike.
constexpr UINT KilledStatus = 128 + 9;
// How much one transfer through a pipe carries, and how much the pipe itself holds.
constexpr DWORD Chunk = 64 * 1024;
// How many reads one readOutput() makes while the pipe has more at once.
constexpr int MostReadsAtOnce = 64;

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// One argument, as the C runtime's parser splits the command line back into arguments: quoted when it
// holds a space, a tab or a quote, or is empty; a quote escaped, and the backslashes before a quote or
// the closing quote doubled. Any other backslash stands for itself.
void appendArgument(std::wstring& line, const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

std::wstring commandLine(const QString& program, const QStringList& arguments) {
    // The program's own name is read up to the next quote, with no escapes; no path holds a quote.
    std::wstring line = L'"' + QDir::toNativeSeparators(program).toStdWString() + L'"';
    for (const QString& argument : arguments) {
        line += L' ';
        appendArgument(line, argument.toStdWString());
    }
    return line;
}

// The two ends of a pipe: the owner's works overlapped, so that nothing waits on it; the child's is
// inheritable and works as a program's standard streams do.
struct Pipe {
    UniqueHandle owner;
    UniqueHandle child;
};

// Named, since only a named pipe works overlapped; the name is new, and the first instance is
// demanded, so no other program's pipe can take its place.
std::optional<Pipe> makePipe(bool ownerReads) {
    static std::atomic<unsigned> made{0};
    const std::wstring name = QStringLiteral(R"(\\.\pipe\pellucine-%1-%2-%3)")
                                  .arg(::GetCurrentProcessId())
                                  .arg(++made)
                                  .arg(QRandomGenerator::system()->generate64(), 0, 16)
                                  .toStdWString();
    Pipe pipe;
    pipe.owner = UniqueHandle(
        ::CreateNamedPipeW(name.c_str(),
                           (ownerReads ? PIPE_ACCESS_INBOUND : PIPE_ACCESS_OUTBOUND) | FILE_FLAG_OVERLAPPED |
                               FILE_FLAG_FIRST_PIPE_INSTANCE,
                           PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                           Chunk, Chunk, 0, nullptr));
    if (!pipe.owner)
        return std::nullopt;
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    pipe.child = UniqueHandle(::CreateFileW(name.c_str(),
                                            ownerReads ? GENERIC_WRITE | FILE_READ_ATTRIBUTES
                                                       : GENERIC_READ | FILE_WRITE_ATTRIBUTES,
                                            0, &inherited, OPEN_EXISTING, 0, nullptr));
    if (!pipe.child)
        return std::nullopt;
    return pipe;
}

// The handles a child inherits, and no others: whatever else the window holds inheritable (another
// child's pipe ends being made on the way) stays the window's.
class InheritedHandles {
public:
    explicit InheritedHandles(std::vector<HANDLE> handles) : m_handles(std::move(handles)) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        m_memory.resize(size);
        if (!::InitializeProcThreadAttributeList(list(), 1, 0, &size))
            return;
        m_initialized = true;
        m_ready = ::UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, m_handles.data(),
                                              m_handles.size() * sizeof(HANDLE), nullptr, nullptr);
    }
    ~InheritedHandles() {
        if (m_initialized)
            ::DeleteProcThreadAttributeList(list());
    }
    InheritedHandles(const InheritedHandles&) = delete;
    InheritedHandles& operator=(const InheritedHandles&) = delete;

    bool ready() const { return m_ready; }
    LPPROC_THREAD_ATTRIBUTE_LIST list() {
        return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(m_memory.data());
    }

private:
    std::vector<HANDLE> m_handles; // the list points into this
    std::vector<std::byte> m_memory;
    bool m_initialized = false;
    bool m_ready = false;
};

// The owner's end of a pipe with at most one transfer in flight; `done` is signalled when that ends.
struct PipeEnd {
    UniqueHandle pipe;
    UniqueHandle done{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    OVERLAPPED overlapped{};
    QByteArray buffer; // what the transfer in flight reads into or writes from
    bool inFlight = false;

    PipeEnd() = default;
    PipeEnd(const PipeEnd&) = delete;
    PipeEnd& operator=(const PipeEnd&) = delete;
    ~PipeEnd() { close(); }

    // Prepares the next transfer: the system resets `done` as it starts one.
    OVERLAPPED* next() {
        overlapped = OVERLAPPED{};
        overlapped.hEvent = done.get();
        return &overlapped;
    }

    struct Ended {
        DWORD bytes = 0;
        DWORD error = ERROR_SUCCESS;
    };
    // How the transfer in flight ended; nothing while it goes on.
    std::optional<Ended> poll() {
        DWORD bytes = 0;
        if (::GetOverlappedResult(pipe.get(), &overlapped, &bytes, FALSE)) {
            inFlight = false;
            return Ended{bytes, ERROR_SUCCESS};
        }
        const DWORD error = ::GetLastError();
        if (error == ERROR_IO_INCOMPLETE)
            return std::nullopt;
        inFlight = false;
        return Ended{bytes, error};
    }

    // A transfer in flight is cancelled and waited for, so that the system writes into nothing gone.
    void close() {
        if (inFlight) {
            ::CancelIoEx(pipe.get(), &overlapped);
            DWORD bytes = 0;
            ::GetOverlappedResult(pipe.get(), &overlapped, &bytes, TRUE);
            inFlight = false;
        }
        pipe.reset();
    }
};

// A console program is asked to end as a user's Ctrl+Break asks it. The child's own console (which
// CREATE_NO_WINDOW gives it, without a window) carries the event to its process group; the window,
// which has none, borrows that console for the moment it takes to send it. False when it can't: the
// window has a console of its own, or the child no longer has one.
bool sendBreak(DWORD processId) {
    constexpr DWORD Streams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    HANDLE own[std::size(Streams)];
    for (std::size_t i = 0; i < std::size(Streams); ++i)
        own[i] = ::GetStdHandle(Streams[i]);
    if (!::AttachConsole(processId))
        return false;
    const bool sent = ::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, processId);
    ::FreeConsole();
    // Attaching put the console's streams where the window had none; those went with it.
    for (std::size_t i = 0; i < std::size(Streams); ++i)
        ::SetStdHandle(Streams[i], own[i]);
    return sent;
}

} // namespace

struct ChildProcess::Handle {
    UniqueHandle process;
    UniqueHandle job; // none when the system would not take the program into one
    DWORD pid = 0;
    PipeEnd input;
    PipeEnd output;
    bool inputClosing = false; // closed by the owner while a write was in flight: it closes after that
    bool inputBroken = false;  // the program reads no more
    bool wantsRoom = false;    // a write found the input full: inputWritable() is owed
    QByteArray received;       // read from the output and not taken yet
    bool outputClosed = false; // every writer closed the output; `received` may still wait
    // Declared after what they watch, so they go first. Only disabled, never destroyed, in their own
    // handlers.
    std::unique_ptr<QWinEventNotifier> endNotifier;
    std::unique_ptr<QWinEventNotifier> inputNotifier;
    std::unique_ptr<QWinEventNotifier> outputNotifier;

    // Starts the next read, unless one is in flight or the output has ended; `done` tells its end,
    // even for one that ended at once.
    void startRead() {
        if (output.inFlight || outputClosed || !output.pipe)
            return;
        output.buffer.resize(Chunk);
        if (!::ReadFile(output.pipe.get(), output.buffer.data(), Chunk, nullptr, output.next()) &&
            ::GetLastError() != ERROR_IO_PENDING) {
            outputClosed = true;
            return;
        }
        output.inFlight = true;
        outputNotifier->setEnabled(true);
    }

    // Takes what the read in flight brought, once it has ended; whether it had.
    bool finishRead() {
        if (!output.inFlight)
            return false;
        const std::optional<PipeEnd::Ended> ended = output.poll();
        if (!ended)
            return false;
        if (ended->error == ERROR_SUCCESS || ended->error == ERROR_MORE_DATA)
            received.append(output.buffer.constData(), ended->bytes);
        else
            outputClosed = true; // ERROR_BROKEN_PIPE: every writer has closed it
        return true;
    }

    void closeInputNow() {
        inputClosing = false;
        input.close();
        inputNotifier->setEnabled(false);
    }
};

ProgramInMemory::ProgramInMemory(const QByteArray&, const QString&) {
    throw StepFailure(QStringLiteral("Windows runs no program from memory"));
}

qint64 ChildProcess::processId() const {
    return m_handle->pid;
}

ChildProcess::Start ChildProcess::start(const QString& program, const QStringList& arguments,
                                        const QString& errorOutputPath, const ProgramInMemory* inMemory) {
    if (inMemory)
        return {nullptr, ERROR_NOT_SUPPORTED};
    if (program.isEmpty())
        return {nullptr, ERROR_FILE_NOT_FOUND};
    auto handle = std::make_unique<Handle>();
    if (!handle->input.done || !handle->output.done)
        return {nullptr, static_cast<int>(::GetLastError())};

    // Shared for deleting too, so that a later run can clear the folder of a program still writing.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const UniqueHandle errorOutput(
        errorOutputPath.isEmpty()
            ? ::CreateFileW(L"NUL", GENERIC_WRITE, ShareAll, &inherited, OPEN_EXISTING, 0, nullptr)
            : ::CreateFileW(win32::systemPath(errorOutputPath).c_str(), GENERIC_WRITE, ShareAll, &inherited,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!errorOutput)
        return {nullptr, static_cast<int>(::GetLastError())};
    std::optional<Pipe> input = makePipe(false);
    if (!input)
        return {nullptr, static_cast<int>(::GetLastError())};
    std::optional<Pipe> output = makePipe(true);
    if (!output)
        return {nullptr, static_cast<int>(::GetLastError())};

    InheritedHandles inheritedHandles({input->child.get(), output->child.get(), errorOutput.get()});
    if (!inheritedHandles.ready())
        return {nullptr, static_cast<int>(::GetLastError())};
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input->child.get();
    startup.StartupInfo.hStdOutput = output->child.get();
    startup.StartupInfo.hStdError = errorOutput.get();
    startup.lpAttributeList = inheritedHandles.list();

    // The arguments reach the program's own parser exactly as given; nothing searches for the program.
    // A process group of its own keeps a console's Ctrl+C away from it and lets terminate() reach it
    // alone; its own console has no window. Suspended until it is in its job, so that everything it
    // starts is in the job too.
    const std::wstring application = win32::systemPath(QDir::toNativeSeparators(program));
    std::wstring line = commandLine(program, arguments);
    constexpr DWORD Flags = CREATE_SUSPENDED | CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW |
                            CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, Flags, nullptr, nullptr,
                          &startup.StartupInfo, &started))
        return {nullptr, static_cast<int>(::GetLastError())};
    handle->process = UniqueHandle(started.hProcess);
    handle->pid = started.dwProcessId;
    const UniqueHandle thread(started.hThread);
    // No JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE: the program outlives its owner, as on POSIX, and ends by
    // itself once its input does.
    handle->job = UniqueHandle(::CreateJobObjectW(nullptr, nullptr));
    if (handle->job && !::AssignProcessToJobObject(handle->job.get(), handle->process.get()))
        handle->job.reset();
    if (::ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
        const DWORD error = ::GetLastError();
        ::TerminateProcess(handle->process.get(), KilledStatus);
        return {nullptr, static_cast<int>(error)};
    }

    // The child's ends stay with the child alone: the owner sees the output's end and a broken input.
    handle->input.pipe = std::move(input->owner);
    handle->output.pipe = std::move(output->owner);
    return {std::unique_ptr<ChildProcess>(new ChildProcess(std::move(handle))), 0};
}

void ChildProcess::watchForEnd() {
    m_handle->endNotifier = std::make_unique<QWinEventNotifier>(m_handle->process.get());
    connect(m_handle->endNotifier.get(), &QWinEventNotifier::activated, this, [this] {
        // The process stays signalled; one signal is enough.
        m_handle->endNotifier->setEnabled(false);
        emit ended();
    });
}

std::optional<ChildProcess::Status> ChildProcess::status() {
    if (m_status)
        return m_status;
    const DWORD waited = ::WaitForSingleObject(m_handle->process.get(), 0);
    if (waited == WAIT_TIMEOUT)
        return std::nullopt;
    DWORD code = 0;
    if (waited == WAIT_OBJECT_0 && ::GetExitCodeProcess(m_handle->process.get(), &code))
        m_status = Status{.lost = false, .code = static_cast<int>(code)};
    else
        m_status = Status{.lost = true, .code = static_cast<int>(::GetLastError())};
    return m_status;
}

void ChildProcess::watchPipes() {
    Handle& handle = *m_handle;
    handle.inputNotifier = std::make_unique<QWinEventNotifier>(handle.input.done.get());
    // Only while a write is in flight.
    handle.inputNotifier->setEnabled(false);
    connect(handle.inputNotifier.get(), &QWinEventNotifier::activated, this, [this] {
        Handle& handle = *m_handle;
        if (handle.input.inFlight) {
            const std::optional<PipeEnd::Ended> ended = handle.input.poll();
            if (!ended)
                return;
            handle.inputBroken = handle.inputBroken || ended->error != ERROR_SUCCESS;
        }
        handle.inputNotifier->setEnabled(false);
        if (handle.inputClosing)
            handle.closeInputNow();
        if (std::exchange(handle.wantsRoom, false))
            emit inputWritable();
    });
    handle.outputNotifier = std::make_unique<QWinEventNotifier>(handle.output.done.get());
    handle.outputNotifier->setEnabled(false);
    connect(handle.outputNotifier.get(), &QWinEventNotifier::activated, this, [this] {
        Handle& handle = *m_handle;
        // Quiet until the owner has read what is there; then the next read starts.
        if (!handle.finishRead() && handle.output.inFlight)
            return;
        handle.outputNotifier->setEnabled(false);
        emit outputReadable();
    });
    handle.startRead();
}

qint64 ChildProcess::writeInput(QByteArrayView bytes) {
    Handle& handle = *m_handle;
    if (!handle.input.pipe || handle.inputClosing || handle.inputBroken)
        return -1;
    if (handle.input.inFlight) {
        const std::optional<PipeEnd::Ended> ended = handle.input.poll();
        if (!ended) {
            handle.wantsRoom = true;
            return 0;
        }
        if (ended->error != ERROR_SUCCESS) {
            handle.inputBroken = true;
            return -1;
        }
    }
    if (bytes.isEmpty())
        return 0;
    // The bytes taken are the window's to deliver from here on, as the ones a pipe takes are.
    const qsizetype taken = std::min<qsizetype>(bytes.size(), Chunk);
    handle.input.buffer = QByteArray(bytes.data(), taken);
    if (!::WriteFile(handle.input.pipe.get(), handle.input.buffer.constData(), static_cast<DWORD>(taken),
                     nullptr, handle.input.next()) &&
        ::GetLastError() != ERROR_IO_PENDING) {
        // ERROR_NO_DATA: the program closed its input.
        handle.inputBroken = true;
        return -1;
    }
    handle.input.inFlight = true;
    handle.inputNotifier->setEnabled(true);
    return taken;
}

void ChildProcess::closeInput() {
    Handle& handle = *m_handle;
    // The write in flight is delivered first: the input closes once it has ended.
    if (handle.input.inFlight && !handle.input.poll()) {
        handle.inputClosing = true;
        return;
    }
    handle.closeInputNow();
}

QByteArray ChildProcess::readOutput() {
    Handle& handle = *m_handle;
    // Reads on while the pipe has more at once, as a read until it would wait does.
    handle.finishRead();
    handle.startRead();
    for (int reads = 0; reads < MostReadsAtOnce && handle.finishRead(); ++reads)
        handle.startRead();
    if (handle.outputClosed && !handle.output.inFlight) {
        handle.outputNotifier->setEnabled(false);
        handle.output.close();
    }
    return std::exchange(handle.received, QByteArray());
}

bool ChildProcess::outputEnded() const {
    const Handle& handle = *m_handle;
    return (handle.outputClosed || !handle.output.pipe) && !handle.output.inFlight &&
           handle.received.isEmpty();
}

// Windows has no SIGPIPE: a write to a pipe nobody reads fails with ERROR_NO_DATA by itself.
void ignoreBrokenPipes() {}

// Windows keeps every child's exit code for whoever holds its handle.
void restoreChildSignal() {}

void ChildProcess::terminate() {
    if (status())
        return;
    // Where the break can't be sent, the end of its input stops the program after the rows it has;
    // the caller's kill() follows when it outlasts the grace.
    sendBreak(m_handle->pid);
    m_handle->closeInputNow();
}

void ChildProcess::kill() {
    if (status())
        return;
    Handle& handle = *m_handle;
    if (!handle.job || !::TerminateJobObject(handle.job.get(), KilledStatus))
        ::TerminateProcess(handle.process.get(), KilledStatus);
}

ChildProcess::~ChildProcess() {
    // One still running is left alone to finish by itself: its input ends as the pipe closes.
    status();
}

ChildProcess::ChildProcess(std::unique_ptr<Handle> handle) : m_handle(std::move(handle)) {
    watchForEnd();
    watchPipes();
}
