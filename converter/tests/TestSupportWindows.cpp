// The test support's Windows half: names in UTF-16 at the system, children started with CreateProcessW.

#include "TestSupport.h"

#include "files/WindowsSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>

namespace pellucine::test {

namespace fs = std::filesystem;

// generic_wstring writes "/" as the separator, so every name returned here uses "/".
std::string utf8(const fs::path& path) {
    return narrowed(path.generic_wstring());
}

fs::path pathOf(const std::string& utf8) {
    return widened(utf8);
}

// Wine's ntdll exports wine_get_version and Windows' does not, so finding the symbol means the
// tests run under Wine.
bool underWine() {
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll"), "wine_get_version") != nullptr;
}

// Named with "/" throughout, so that the paths the tests build from it, and the converter's messages
// about them, use one slash.
TempDir::TempDir() {
    // Up to 100 random 8-hex-digit names are tried; create_directory returns false for a name that
    // exists, so a clash moves on to the next.
    std::random_device random;
    const fs::path temporary = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "pellucine-test-%08x", static_cast<unsigned>(random()));
        // Passing through utf8 and back rewrites the joined path in generic form, so the "\" from
        // temp_directory_path becomes "/".
        const fs::path path = pathOf(utf8(temporary / name));
        if (fs::create_directory(path)) {
            m_path = path;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

namespace {

// Removes a folder and everything in it, links themselves rather than what they lead to; `path` in the
// \\?\ form, as std::filesystem's listing stops at MAX_PATH. Whether it is gone.
bool removeTree(const std::wstring& path) {
    WIN32_FIND_DATAW found{};
    const std::unique_ptr<void, decltype(&::FindClose)> find(
        ::FindFirstFileW((path + L"\\*").c_str(), &found), &::FindClose);
    if (find.get() != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = found.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring entry = path + L"\\" + name;
            const DWORD attributes = found.dwFileAttributes;
            // A real folder is emptied recursively. A folder link has both the directory and
            // reparse point bits and is removed with RemoveDirectoryW, which takes away the link
            // and leaves its target. A file is reset to normal attributes first so that a
            // read-only one can be deleted.
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                // The result is ignored; anything left inside makes the final RemoveDirectoryW
                // fail, and that failure is what the caller sees.
                removeTree(entry);
            } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
                ::RemoveDirectoryW(entry.c_str());
            } else {
                ::SetFileAttributesW(entry.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileW(entry.c_str());
            }
        } while (::FindNextFileW(find.get(), &found));
    }
    // A folder already missing counts as removed, so a retry after an earlier attempt finished the
    // job still ends the wait.
    return ::RemoveDirectoryW(path.c_str()) || ::GetLastError() == ERROR_FILE_NOT_FOUND ||
           ::GetLastError() == ERROR_PATH_NOT_FOUND;
}

} // namespace

// A child's handles may outlive it a moment, its working folder's among them: the removal is tried until
// they are gone.
TempDir::~TempDir() {
    // With KEEP set in the environment the folder stays for inspection.
    if (std::getenv("KEEP"))
        return;
    const std::wstring path = LR"(\\?\)" + fs::path(m_path).make_preferred().wstring();
    waitUntil([&] { return removeTree(path); });
}

void setModifiedTime(const std::string& path, FileTime when) {
    // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a folder too; FILE_WRITE_ATTRIBUTES is all
    // SetFileTime needs.
    const Handle file(::CreateFileW(pathOf(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // 100-nanosecond steps since 1601.
    const auto ticks = static_cast<std::uint64_t>(when.seconds * 10'000'000 + when.nanoseconds / 100 +
                                                  116'444'736'000'000'000LL);
    // The low 32 tick bits go first, the high 32 second. A time of 0 seconds and 0 nanoseconds
    // gives 116444736000000000 ticks, the step count from 1601 to 1970.
    const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    // A failed open and a failed SetFileTime throw alike; the nullptr arguments leave the creation
    // and access times unchanged.
    if (!file || !::SetFileTime(file.get(), nullptr, nullptr, &time))
        throw std::runtime_error("cannot set the time of " + path);
}

namespace {

// A missing path gives INVALID_FILE_ATTRIBUTES and so counts as no link.
bool isLink(const fs::path& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// libstdc++ makes no symbolic links on Windows; the system does, given leave.
bool makeLink(const std::string& target, const std::string& link) {
    const fs::path linkPath = pathOf(link);
    fs::path targetPath = pathOf(target);
    // A relative target is resolved against the link's own folder, as the system will resolve it,
    // to choose between a file link and a folder link.
    const bool folder =
        fs::is_directory(targetPath.is_absolute() ? targetPath : linkPath.parent_path() / targetPath);
    targetPath.make_preferred(); // a relative target with "/" leads nowhere
    // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE lets developer mode make links without the
    // privilege.
    const DWORD flags =
        SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
    // Wine says yes and makes nothing: the link is looked for.
    return ::CreateSymbolicLinkW(linkPath.c_str(), targetPath.c_str(), flags) && isLink(linkPath);
}

} // namespace

void createSymlink(const std::string& target, const std::string& link) {
    if (!makeLink(target, link))
        throw std::runtime_error("cannot make the symbolic link " + link + ": " + symbolicLinksMissing());
}

std::string symbolicLinksMissing() {
    // The probe runs once per process, its local static initialised once even with threads; an
    // empty string means links can be made.
    static const std::string missing = [] {
        // The probe's folder and link are removed when the lambda returns.
        const TempDir dir;
        writeFile(dir.file("target"), {});
        if (makeLink("target", dir.file("link")))
            return std::string();
        if (underWine())
            return std::string("wine makes no symbolic links");
        return std::string("Windows makes symbolic links only with the privilege to or in developer mode");
    }();
    return missing;
}

TiffHandle openTiff(const std::string& path, const char* mode) {
    // TIFFOpenW takes the UTF-16 path, so names outside the local code page reach the file system
    // intact.
    TiffHandle tif(TIFFOpenW(pathOf(path).c_str(), mode));
    if (!tif)
        throw std::runtime_error("libtiff cannot open " + path);
    return tif;
}

namespace {

// An argument as the C runtime's parser takes it back: quoted when it must be, a backslash doubled only
// before a quote or the closing quote.
void appendQuoted(std::wstring& line, const std::wstring& argument) {
    // A non-empty argument with no blank or quote goes in as it is; an empty one must be quoted as
    // "" to survive as an argument.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    for (auto at = argument.begin();; ++at) {
        std::size_t backslashes = 0;
        for (; at != argument.end() && *at == L'\\'; ++at)
            ++backslashes;
        if (at == argument.end()) {
            line.append(backslashes * 2, L'\\');
            break;
        }
        // Backslashes before a quote are doubled and one more escapes the quote, so a\"b becomes
        // "a\\\"b"; backslashes before any other character stay as they are.
        line.append(*at == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        line += *at;
    }
    line += L'"';
}

// A file for a child's output, gone once closed.
Handle captureFile() {
    std::wstring folder(MAX_PATH + 1, L'\0');
    // GetTempPathW returns the length without the terminating zero, and its path ends in "\", so
    // the name is appended directly.
    folder.resize(::GetTempPathW(static_cast<DWORD>(folder.size()), folder.data()));
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring path = folder + L"pellucine-test-capture-" + std::to_wstring(random()) + L".tmp";
        // CREATE_NEW fails on an existing name, so a clash tries another number.
        // FILE_FLAG_DELETE_ON_CLOSE removes the file once the last handle to it closes, the
        // child's inherited copies included.
        Handle file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
        if (file)
            return file;
    }
    throw std::runtime_error("cannot make a file to capture output in");
}

// Each read names its offset, starting at 0, so the file position the child's writes moved is
// never used. On a handle opened without FILE_FLAG_OVERLAPPED the read still completes before
// ReadFile returns; zero bytes read means the end.
std::string capturedText(const Handle& file) {
    std::string text;
    char buffer[4096];
    for (std::uint64_t offset = 0;;) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD read = 0;
        if (!::ReadFile(file.get(), buffer, sizeof buffer, &read, &at) || read == 0)
            return text;
        text.append(buffer, read);
        offset += read;
    }
}

// A copy of `handle` the next child inherits.
Handle inheritable(HANDLE handle) {
    HANDLE copy = nullptr;
    // The original stays non-inheritable; the inheritable copy is closed by its Handle once the
    // child has started, and the child keeps its own.
    if (!::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, 0, TRUE,
                           DUPLICATE_SAME_ACCESS))
        throw std::runtime_error("cannot hand a handle to a child");
    return Handle(copy);
}

struct Pipe {
    Pipe() {
        HANDLE read = nullptr, write = nullptr;
        // No security attributes, so neither end is inheritable; the child's end reaches it only
        // through inheritable().
        if (!::CreatePipe(&read, &write, nullptr, 0))
            throw std::runtime_error("CreatePipe failed");
        readEnd = Handle(read);
        writeEnd = Handle(write);
    }
    Handle readEnd;
    Handle writeEnd;
};

// Only one child at a time is given inheritable handles, so that none gets another's.
std::mutex g_starting;

} // namespace

// out and err are made with the State, each a capture file deleted on close; ended marks a process
// already waited for, which the destructor then leaves alone.
struct ChildProcess::State {
    Handle out = captureFile();
    Handle err = captureFile();
    Handle toChild;   // the test's end of its piped standard input
    Handle fromChild; // the test's end of its piped standard output
    Handle process;
    DWORD id = 0;
    bool ended = false;
};

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options)
    : m_state(std::make_unique<State>()) {
    State& state = *m_state;
    std::wstring program = widened(argv.at(0));
    for (wchar_t& c : program)
        c = c == L'/' ? L'\\' : c;
    // The program's own name is read up to its closing quote, without escapes.
    std::wstring line = L"\"" + program + L"\"";
    // Each argument after the program is joined with one space and quoted so the child's C runtime
    // splits it back the same.
    for (std::size_t i = 1; i < argv.size(); ++i) {
        line += L' ';
        appendQuoted(line, widened(argv[i]));
    }

    // Standard input: the bytes given, a pipe, or the null device rather than this process's console.
    Handle input;
    std::optional<Pipe> inputPipe, outputPipe;
    if (options.input) {
        input = captureFile();
        DWORD written = 0;
        const std::string& bytes = *options.input;
        // The bytes go into a capture file whose position is then set back to 0 (SetFilePointer
        // returns the new low position), so the child reads them from the start.
        if (!::WriteFile(input.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
            written != bytes.size() || ::SetFilePointer(input.get(), 0, nullptr, FILE_BEGIN) != 0)
            throw std::runtime_error("cannot write the standard input");
    } else if (options.pipedInput) {
        inputPipe.emplace();
    } else {
        input = Handle(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
    }
    if (options.pipedOutput)
        outputPipe.emplace();

    // An empty working folder gives an empty string, and the nullptr passed then lets the child
    // start in this process's current folder.
    const std::wstring folder = pathOf(options.workingFolder).wstring();
    PROCESS_INFORMATION started{};
    {
        const std::lock_guard lock(g_starting);
        // These inheritable copies close at the end of this block, after CreateProcessW, so no
        // later child can inherit them.
        const Handle childInput = inheritable(inputPipe ? inputPipe->readEnd.get() : input.get());
        const Handle childOutput = inheritable(outputPipe ? outputPipe->writeEnd.get() : state.out.get());
        const Handle childError = inheritable(state.err.get());
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        // A detached child gets no standard handles, inherits nothing (the fifth argument is
        // false) and has no console.
        if (!options.detached) {
            startup.hStdInput = childInput.get();
            startup.hStdOutput = childOutput.get();
            startup.hStdError = childError.get();
        }
        // CreateProcessW may write into the command line, so the string's own buffer is passed
        // rather than a constant.
        if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, !options.detached,
                              options.detached ? DETACHED_PROCESS : CREATE_NO_WINDOW, nullptr,
                              folder.empty() ? nullptr : folder.c_str(), &startup, &started))
            throw std::runtime_error("cannot start " + argv[0] + ": error " +
                                     std::to_string(::GetLastError()));
    }
    ::CloseHandle(started.hThread);
    // The child's ends of the pipes stay in the optionals and are closed when the constructor
    // returns; this process then holds only its own ends, so the child sees end of input once
    // endInput closes the write end.
    state.process = Handle(started.hProcess);
    state.id = started.dwProcessId;
    if (inputPipe)
        state.toChild = std::move(inputPipe->writeEnd);
    if (outputPipe)
        state.fromChild = std::move(outputPipe->readEnd);
}

ChildProcess::~ChildProcess() {
    // A child not waited for is killed and waited on, so it has let go of its handles before
    // State's Handles close.
    if (m_state->process && !m_state->ended) {
        ::TerminateProcess(m_state->process.get(), 1);
        ::WaitForSingleObject(m_state->process.get(), INFINITE);
    }
}

ChildProcess::Id ChildProcess::pid() const {
    return m_state->id;
}

ChildResult ChildProcess::wait(std::chrono::milliseconds timeout) {
    State& state = *m_state;
    ChildResult result;
    // On a timeout or a failed wait the child is killed with code 1 and the wait repeated, so
    // exitCode is then 1 and timedOut true.
    if (::WaitForSingleObject(state.process.get(), static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
        ::TerminateProcess(state.process.get(), 1);
        ::WaitForSingleObject(state.process.get(), INFINITE);
        result.timedOut = true;
    }
    state.ended = true;
    DWORD code = 0;
    // -1 stands for an exit code that could not be read.
    result.exitCode = ::GetExitCodeProcess(state.process.get(), &code) ? static_cast<int>(code) : -1;
    // The files are read after the child has ended, so they hold all it wrote; with piped output
    // the out file holds nothing.
    result.out = capturedText(state.out);
    result.err = capturedText(state.err);
    return result;
}

bool ChildProcess::send(std::string_view bytes) {
    // A pipe write may take fewer bytes than given, so the rest is written again; an error or zero
    // bytes written (such as the child having closed its input) gives false.
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!::WriteFile(m_state->toChild.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                         nullptr) ||
            written == 0)
            return false;
        bytes.remove_prefix(written);
    }
    return true;
}

void ChildProcess::endInput() {
    // Closing the test's end of the pipe gives the child end of file on its standard input.
    m_state->toChild.reset();
}

std::string ChildProcess::readOutput() {
    std::string text;
    char buffer[4096];
    for (;;) {
        DWORD available = 0, read = 0;
        // PeekNamedPipe first, so only bytes already waiting are read and the call never blocks;
        // it returns what it has once the pipe is empty or broken.
        if (!::PeekNamedPipe(m_state->fromChild.get(), nullptr, 0, nullptr, &available, nullptr) ||
            available == 0 ||
            !::ReadFile(m_state->fromChild.get(), buffer, std::min<DWORD>(available, sizeof buffer), &read,
                        nullptr))
            return text;
        text.append(buffer, read);
    }
}

void ChildProcess::closeOutput() {
    // Closing the read end makes the child's later writes to standard output fail.
    m_state->fromChild.reset();
}

} // namespace pellucine::test
