#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace pellucine {

// A new file under a temporary name, removed again unless it is renamed into place: by its destructor,
// and, once installCleanupOnSignals() has run, by the handler of SIGTERM, SIGINT and SIGHUP (on Windows,
// of Ctrl+C, Ctrl+Break and the console's closing). Its folder is
// held open meanwhile and the file removed from that, so a folder renamed or moved while the file is
// written keeps no temporary file. Any number of threads may each hold several at once, up to
// kMostInFlight in the whole process.
class TemporaryFile {
public:
    // How many may exist at once in the whole process.
    static constexpr int kMostInFlight = 64;
    // The longest name one may have.
    static constexpr std::size_t kLongestName = 63;

    // On SIGTERM, SIGINT and SIGHUP: remove every temporary file in flight and exit with 128 + the signal
    // number. A signal the process was started with ignored (nohup, a background job) stays ignored.
    // SIGXFSZ is ignored, so that a write past RLIMIT_FSIZE fails with EFBIG like any other write error.
    static void installCleanupOnSignals();
    // What the handler does, from any thread that holds none of them in a step of its own: removes every
    // temporary file in flight and exits with `status`.
    [[noreturn]] static void removeAllAndExit(int status);

    // Creates `name`, which must not exist yet, in `folder`, for reading and writing, with `mode` before
    // the umask (on Windows the folder's access list decides). Throws std::system_error with the errno of
    // opening the folder or creating the file, or EMFILE when too many are in flight.
    TemporaryFile(const std::string& folder, const std::string& name, unsigned mode);
    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    TemporaryFile(const TemporaryFile&) = delete;
    ~TemporaryFile();

    // While one lives on a thread, `announce` runs there right after each of that thread's files is renamed
    // into place, with the cleanup signals blocked. The handler of a signal that comes meanwhile waits for
    // it up to 300 ms in all, then ends the process anyway: a result is placed unannounced only when its
    // announcement is blocked that long (a reader that stopped reading). It must not exit.
    class PlacementAnnouncer {
    public:
        explicit PlacementAnnouncer(std::function<void()> announce);
        ~PlacementAnnouncer();
        PlacementAnnouncer(const PlacementAnnouncer&) = delete;
        PlacementAnnouncer& operator=(const PlacementAnnouncer&) = delete;

    private:
        std::function<void()> m_announce;
        const std::function<void()>* m_previous;
    };

    int fd() const { return m_fd; }
    int folderFd() const { return m_folderFd; }        // O_PATH; on Windows, a handle held to the folder
    const std::string& path() const { return m_path; } // the folder and name as given
    // All three return 0 or an errno value. After a failed rename the file is still temporary.
    int close();
    // Closes and removes the file now, rather than in the destructor, to learn whether it could be.
    int remove();
    // Moves the file from its folder, wherever that is now, to `finalPath`; without `replace`, fails with
    // EEXIST rather than replace a file there.
    int renameTo(const std::string& finalPath, bool replace = true);

private:
    int m_slot = -1; // in the registry the signal handler reads
    int m_fd = -1;
    int m_folderFd = -1;
    std::string m_name;
    std::string m_path;
};

} // namespace pellucine
