#include "files/TemporaryFile.h"

#include "files/PathNames.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace pellucine {

namespace {

// The registry of temporary files in flight, made for a signal handler to read: fixed slots holding
// each file's folder descriptor and a copy of its name, each with an atomic state. Whoever moves a slot to
// Busy owns it until moving it on: a thread creating, renaming or removing its file, or the handler removing
// it. Threads do that with the cleanup signals blocked, so the handler never runs on a thread that is inside
// such a step; on another thread it waits for the step to end. A file just renamed into place leaves its
// slot Announcing while its thread tells of it: no file is left to remove, and the handler waits for the
// news only a moment, since telling may block on a reader that has stopped reading.
enum SlotState : int { Free, Busy, Live, Announcing };

struct Slot {
    std::atomic<int> state{Free};
    int folderFd = -1;
    char name[TemporaryFile::kLongestName + 1];
};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

std::array<Slot, TemporaryFile::kMostInFlight> g_slots;
// Set by the handler before it looks at any slot. A thread that sees it set after taking a slot leaves
// the slot as it found it and waits for the handler to end the process, so no file appears, or is renamed
// into place, once the handler has begun.
std::atomic<bool> g_exiting{false};

constexpr std::array kCleanupSignals{SIGTERM, SIGINT, SIGHUP};

sigset_t cleanupSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : kCleanupSignals)
        sigaddset(&set, signal);
    return set;
}

// Holds off the cleanup signals on this thread while it lives, so that the handler never runs on a thread
// inside a step of its own files.
class CleanupSignalsBlocked {
public:
    CleanupSignalsBlocked() {
        const sigset_t set = cleanupSignalSet();
        pthread_sigmask(SIG_BLOCK, &set, &m_previous);
    }
    ~CleanupSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }
    CleanupSignalsBlocked(const CleanupSignalsBlocked&) = delete;
    CleanupSignalsBlocked& operator=(const CleanupSignalsBlocked&) = delete;

private:
    sigset_t m_previous;
};

thread_local const std::function<void()>* t_announcePlacement = nullptr;

// How long, in all, the handler waits for placed results to be told of before it exits regardless.
constexpr long kAnnouncingWaitNanoseconds = 300'000'000;

long nanosecondsSince(const timespec& start) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1'000'000'000L + (now.tv_nsec - start.tv_nsec);
}

// The handler is running on another thread and ends the process.
[[noreturn]] void waitForExit() {
    for (;;)
        ::pause();
}

// Only async-signal-safe calls from here on.
[[noreturn]] void removeTemporaryFilesAndExitWith(int status) {
    g_exiting.store(true);
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (Slot& slot : g_slots) {
        int state = slot.state.load();
        while (state != Free) {
            if (state == Announcing && nanosecondsSince(start) > kAnnouncingWaitNanoseconds)
                break;
            if (state == Busy || state == Announcing) {
                const timespec aMillisecond{0, 1'000'000};
                ::nanosleep(&aMillisecond, nullptr);
                state = slot.state.load();
            } else if (slot.state.compare_exchange_strong(state, Busy)) {
                ::unlinkat(slot.folderFd, slot.name, 0);
                break;
            }
        }
    }
    ::_exit(status);
}

void removeTemporaryFilesAndExit(int signal) {
    removeTemporaryFilesAndExitWith(128 + signal);
}

// The index of a slot taken from Free to Busy, or -1 when none is free.
int claimFreeSlot() {
    for (std::size_t i = 0; i < g_slots.size(); ++i) {
        int free = Free;
        if (g_slots[i].state.compare_exchange_strong(free, Busy))
            return static_cast<int>(i);
    }
    return -1;
}

// Takes a slot from Live to Busy for its owner; fails only while the handler is removing the file.
void takeLiveSlot(Slot& slot) {
    int live = Live;
    if (!slot.state.compare_exchange_strong(live, Busy))
        waitForExit();
}

bool unsupported(int error) {
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

// Where the file system can't rename without replacing, a hard link does the same; where it has no hard
// links either (FAT), the name is looked at just before the rename, the nearest it allows.
int moveWithoutReplacing(int folderFd, const char* name, const char* finalPath) {
    if (::renameat2(folderFd, name, AT_FDCWD, finalPath, RENAME_NOREPLACE) == 0)
        return 0;
    if (!unsupported(errno))
        return errno;
    if (::linkat(folderFd, name, AT_FDCWD, finalPath, 0) == 0) {
        ::unlinkat(folderFd, name, 0);
        return 0;
    }
    if (errno != EPERM && !unsupported(errno))
        return errno;
    struct stat st {};
    if (::lstat(finalPath, &st) == 0)
        return EEXIST;
    return ::renameat(folderFd, name, AT_FDCWD, finalPath) == 0 ? 0 : errno;
}

} // namespace

TemporaryFile::PlacementAnnouncer::PlacementAnnouncer(std::function<void()> announce)
    : m_announce(std::move(announce)), m_previous(std::exchange(t_announcePlacement, &m_announce)) {}

TemporaryFile::PlacementAnnouncer::~PlacementAnnouncer() {
    t_announcePlacement = m_previous;
}

void TemporaryFile::installCleanupOnSignals() {
    struct sigaction action {};
    action.sa_handler = removeTemporaryFilesAndExit;
    action.sa_mask = cleanupSignalSet();
    for (const int signal : kCleanupSignals) {
        struct sigaction previous {};
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
    ::signal(SIGXFSZ, SIG_IGN);
}

void TemporaryFile::removeAllAndExit(int status) {
    // A cleanup signal arriving meanwhile would wait for a slot this thread holds Busy.
    const CleanupSignalsBlocked blocked;
    removeTemporaryFilesAndExitWith(status);
}

TemporaryFile::TemporaryFile(const std::string& folder, const std::string& name, unsigned mode)
    : m_name(name), m_path(joinPath(folder, name)) {
    if (name.size() > kLongestName)
        throw std::system_error(ENAMETOOLONG, std::generic_category());
    const CleanupSignalsBlocked blocked;
    const int slot = claimFreeSlot();
    if (slot < 0)
        throw std::system_error(EMFILE, std::generic_category());
    Slot& claimed = g_slots[slot];
    if (g_exiting.load()) {
        claimed.state.store(Free);
        waitForExit();
    }
    // O_PATH: a folder that may be written but not listed will do.
    const int folderFd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int fd = folderFd < 0 ? -1
                                : ::openat(folderFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                                           static_cast<mode_t>(mode));
    if (fd < 0) {
        const int error = errno;
        if (folderFd >= 0)
            ::close(folderFd);
        claimed.state.store(Free);
        throw std::system_error(error, std::generic_category());
    }
    claimed.folderFd = folderFd;
    std::memcpy(claimed.name, name.c_str(), name.size() + 1);
    m_fd = fd;
    m_folderFd = folderFd;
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
        ::close(m_folderFd);
}

int TemporaryFile::remove() {
    if (m_fd >= 0)
        ::close(std::exchange(m_fd, -1));
    if (m_slot < 0)
        return 0;
    const CleanupSignalsBlocked blocked;
    Slot& slot = g_slots[std::exchange(m_slot, -1)];
    takeLiveSlot(slot);
    // Gone already (its folder removed with it) is as good as removed.
    const int error = ::unlinkat(m_folderFd, m_name.c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
    slot.state.store(Free);
    return error;
}

int TemporaryFile::close() {
    return ::close(std::exchange(m_fd, -1)) == 0 ? 0 : errno;
}

int TemporaryFile::renameTo(const std::string& finalPath, bool replace) {
    const CleanupSignalsBlocked blocked;
    Slot& slot = g_slots[m_slot];
    takeLiveSlot(slot);
    if (g_exiting.load()) {
        slot.state.store(Live);
        waitForExit();
    }
    const int error =
        replace ? (::renameat(m_folderFd, m_name.c_str(), AT_FDCWD, finalPath.c_str()) == 0 ? 0 : errno)
                : moveWithoutReplacing(m_folderFd, m_name.c_str(), finalPath.c_str());
    if (error != 0) {
        slot.state.store(Live);
        return error;
    }
    // A handler already running waits a moment for the announcement too.
    slot.state.store(Announcing);
    if (t_announcePlacement)
        (*t_announcePlacement)();
    slot.state.store(Free);
    m_slot = -1;
    return 0;
}

} // namespace pellucine
