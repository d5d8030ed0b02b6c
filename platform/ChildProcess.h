#pragma once

#include <memory>
#include <optional>

#include <QObject>
#include <QString>
#include <QStringList>

// A program started to run on its own. Nothing here ever ends it: it keeps running when its
// owner is destroyed or the program quits, and the owner only waits for it and reads its exit code.
class ChildProcess final : public QObject {
    Q_OBJECT

public:
    struct Start {
        std::unique_ptr<ChildProcess> process; // null when the start failed
        int error = 0;                         // the platform's error number of a failed start
    };

    // commandLine: the program's path in double quotes, a space, then its arguments.
    // windowStyle: how a new window shows (0 hidden ... 6 minimised without focus); POSIX has none.
    // errorOutputPath: the file that receives the program's error output, or empty to discard it.
    // Input comes from the null device and ordinary output goes there.
    static Start start(const QString& commandLine, int windowStyle, const QString& errorOutputPath);

    ~ChildProcess() override;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The exit code once the process has ended (128 + the signal number for a POSIX process
    // ended by a signal), or nothing while it runs. Never blocks.
    std::optional<int> exitCode();

signals:
    // Emitted from the event loop once the process has ended.
    void ended();

private:
    struct Handle;
    explicit ChildProcess(std::unique_ptr<Handle> handle);
    void watchForEnd();

    std::unique_ptr<Handle> m_handle;
    std::optional<int> m_exitCode;
};

// Splits a command line into the program and its arguments: words are separated by spaces, and
// text between double quotes (the quotes themselves dropped) may hold spaces.
QStringList splitCommandLine(const QString& commandLine);
