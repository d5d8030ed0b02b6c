#include "files/TemporaryFile.h"

#include "files/PathNames.h"
#include "files/WindowsSupport.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <io.h>
#include <system_error>
#include <utility>

namespace pellucine {

namespace {

// The registry of temporary files in flight, for the console's control handler: fixed slots, each with an
// atomic state, as on POSIX. Windows runs the handler on a thread of its own, so it can simply wait for a
// step another thread is in; and a file is marked for deletion while it is written, so that the system
// removes it whenever the process ends, even when it is ended outright.
enum SlotState : int { Free, Busy, Live, Announcing };

struct Slot {
    std::atomic<int> state{Free};
    std::wstring path;
};

std::array<Slot, TemporaryFile::kMostInFlight> g_slots;
std::atomic<bool> g_exiting{false};

thread_local const std::function<void()>* t_announcePlacement = nullptr;

constexpr ULONGLONG kAnnouncingWaitMilliseconds = 300;

[[noreturn]] void waitForExit() {
    for (;;)
        ::Sleep(INFINITE);
}

[[noreturn]] void removeTemporaryFilesAndExitWith(int status) {
    g_exiting.store(true);
    const ULONGLONG start = ::GetTickCount64();
    for (Slot& slot : g_slots) {
        int state = slot.state.load();
        while (state != Free) {
            if (state == Announcing && ::GetTickCount64() - start > kAnnouncingWaitMilliseconds)
                break;
            if (state == Busy || state == Announcing) {
                ::Sleep(1);
                state = slot.state.load();
            } else if (slot.state.compare_exchange_strong(state, Busy)) {
                // One still open goes with the process; one closed for its rename is removed here.
                ::DeleteFileW(slot.path.c_str());
                break;
            }
        }
    }
    // At once, as _exit: what the other threads do is cut short, and the files still open go with them.
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
    waitForExit();
}

// The console's events, as the signals they stand for: Ctrl+C SIGINT, Ctrl+Break SIGBREAK, and the
// console closing, the user logging off or the system shutting down SIGHUP.
BOOL WINAPI removeTemporaryFilesOnControl(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
        removeTemporaryFilesAndExitWith(128 + SIGINT);
    case CTRL_BREAK_EVENT:
        removeTemporaryFilesAndExitWith(128 + SIGBREAK);
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        removeTemporaryFilesAndExitWith(129);
    default:
        return FALSE;
    }
}

int claimFreeSlot() {
    for (std::size_t i = 0; i < g_slots.size(); ++i) {
        int free = Free;
        if (g_slots[i].state.compare_exchange_strong(free, Busy))
            return static_cast<int>(i);
    }
    return -1;
}

void takeLiveSlot(Slot& slot) {
    int live = Live;
    if (!slot.state.compare_exchange_strong(live, Busy))
        waitForExit();
}

// Whether the system deletes the file when its last handle closes.
bool markForDeletion(HANDLE file, bool deleted) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = deleted ? TRUE : FALSE;
    return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

// A result that replaces a file takes over its attributes, access list and other streams, as Windows
// programs that save over a file do; a new one gets the folder's inherited access list.
int moveIntoPlace(const std::wstring& from, const std::wstring& to, bool replace) {
    if (replace &&
        ::ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
        return 0;
    if (replace) {
        const DWORD error = ::GetLastError();
        // ReplaceFileW wants a file to replace; anything else it can't do is the rename's to try or tell.
        if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
            return errnoFromWindows(error);
    }
    return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : lastErrorAsErrno();
}

} // namespace

TemporaryFile::PlacementAnnouncer::PlacementAnnouncer(std::function<void()> announce)
    : m_announce(std::move(announce)), m_previous(std::exchange(t_announcePlacement, &m_announce)) {}

TemporaryFile::PlacementAnnouncer::~PlacementAnnouncer() {
    t_announcePlacement = m_previous;
}

void TemporaryFile::installCleanupOnSignals() {
    ::SetConsoleCtrlHandler(removeTemporaryFilesOnControl, TRUE);
}

void TemporaryFile::removeAllAndExit(int status) {
    removeTemporaryFilesAndExitWith(status);
}

// The folder is held open without leave to delete it, so that it can be neither renamed nor removed while
// a file is written into it, as Windows keeps any folder in use; its path stays the file's path.
TemporaryFile::TemporaryFile(const std::string& folder, const std::string& name, unsigned)
    : m_name(name), m_path(joinPath(folder, name)) {
    if (name.size() > kLongestName)
        throw std::system_error(ENAMETOOLONG, std::generic_category());
    const int slot = claimFreeSlot();
    if (slot < 0)
        throw std::system_error(EMFILE, std::generic_category());
    Slot& claimed = g_slots[slot];
    if (g_exiting.load()) {
        claimed.state.store(Free);
        waitForExit();
    }
    const auto fail = [&](int error) {
        claimed.state.store(Free);
        throw std::system_error(error, std::generic_category());
    };
    if (isDevicePath(folder))
        fail(ENOENT);
    Handle folderHandle(::CreateFileW(systemPath(folder).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!folderHandle)
        fail(lastErrorAsErrno());
    claimed.path = systemPath(m_path);
    Handle file(::CreateFileW(claimed.path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr));
    if (!file)
        fail(lastErrorAsErrno());
    if (!markForDeletion(file.get(), true)) {
        const int error = lastErrorAsErrno();
        ::DeleteFileW(claimed.path.c_str());
        fail(error);
    }
    m_folderFd = descriptorOwning(std::move(folderHandle), _O_RDONLY);
    m_fd = descriptorOwning(std::move(file), _O_RDWR);
    if (m_fd < 0 || m_folderFd < 0) {
        if (m_fd >= 0)
            ::_close(std::exchange(m_fd, -1));
        if (m_folderFd >= 0)
            ::_close(std::exchange(m_folderFd, -1));
        fail(EMFILE);
    }
    m_slot = slot;
    claimed.state.store(Live);
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : m_slot(std::exchange(other.m_slot, -1)), m_fd(std::exchange(other.m_fd, -1)),
      m_folderFd(std::exchange(other.m_folderFd, -1)), m_name(std::move(other.m_name)),
      m_path(std::move(other.m_path)) {}

TemporaryFile::~TemporaryFile() {
    remove();
    if (m_folderFd >= 0)
        ::_close(m_folderFd);
}

int TemporaryFile::remove() {
    const bool wasOpen = m_fd >= 0;
    if (wasOpen)
        ::_close(std::exchange(m_fd, -1)); // still marked for deletion: this removes it
    if (m_slot < 0)
        return 0;
    Slot& slot = g_slots[std::exchange(m_slot, -1)];
    takeLiveSlot(slot);
    int error = 0;
    if (!wasOpen && !::DeleteFileW(slot.path.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND)
        error = lastErrorAsErrno();
    slot.state.store(Free);
    return error;
}

// The file stays open, and marked for deletion, until renameTo(): whatever ends the process before then,
// Windows removes it. Each write has told its error already, so there is nothing to learn here.
int TemporaryFile::close() {
    return 0;
}

namespace {

// Unmarked and closed, for the rename: only from here to the rename can an ended process leave it.
int closeForKeeps(int& fd) {
    if (fd < 0)
        return 0;
    const int open = std::exchange(fd, -1);
    const int error = markForDeletion(handleOf(open), false) ? 0 : lastErrorAsErrno();
    if (::_close(open) != 0 && error == 0)
        return errno;
    return error;
}

} // namespace

int TemporaryFile::renameTo(const std::string& finalPath, bool replace) {
    Slot& slot = g_slots[m_slot];
    takeLiveSlot(slot);
    if (g_exiting.load()) {
        slot.state.store(Live);
        waitForExit();
    }
    int error = closeForKeeps(m_fd);
    if (error == 0)
        error = moveIntoPlace(slot.path, systemPath(finalPath), replace);
    if (error != 0) {
        slot.state.store(Live);
        return error;
    }
    slot.state.store(Announcing);
    if (t_announcePlacement)
        (*t_announcePlacement)();
    slot.state.store(Free);
    m_slot = -1;
    return 0;
}

} // namespace pellucine
