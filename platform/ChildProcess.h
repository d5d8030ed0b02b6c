#pragma once

#include <memory>
#include <optional>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include "platform/FileDescriptor.h"

// A program held in memory instead of in a file, sealed against any change: for a temporary folder
// whose files may be written but not run (one mounted noexec). Linux; Windows runs no program from
// memory, and there the constructor always throws.
class ProgramInMemory {
public:
    // name is what the system shows for it. Throws StepFailure when memory can't hold a program.
    ProgramInMemory(const QByteArray& bytes, const QString& name);
    int descriptor() const { return m_memory.get(); }

private:
    FileDescriptor m_memory;
};

// A program started to run on its own, in a process group of its own. It keeps running when its
// owner is destroyed or the program quits; it ends early only when its owner asks (terminate, kill).
//
// Windows: a console program with a console of its own that has no window, in a process group and a job
// object of its own (the job without kill-on-close, so that it still outlives its owner). Its input and
// output are named pipes the owner works overlapped; the signals come from the event loop as there.
class ChildProcess final : public QObject {
    Q_OBJECT

public:
    struct Start {
        std::unique_ptr<ChildProcess> process; // null when the start failed
        int error = 0;                         // errno, or on Windows GetLastError(), of a failed start
    };

    // program: the program's path; arguments: handed over one by one, exactly as given.
    // errorOutputPath: the file that receives the program's error output, or empty to discard it.
    // inMemory: when given, the program started is that one, and program only names it (argv[0]).
    // Windows: the arguments go on one command line quoted for the C runtime's parser, which gives
    // them back one by one unchanged; nothing searches for the program.
    // Its input and ordinary output are pipes to the owner: writeInput() and readOutput().
    static Start start(const QString& program, const QStringList& arguments, const QString& errorOutputPath,
                       const ProgramInMemory* inMemory = nullptr);

    ~ChildProcess() override;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // How a process ended: its exit code (128 + the signal number for a POSIX process ended by a
    // signal; on Windows, 137 for one ended by kill(), as for SIGKILL); or, when waiting for it failed,
    // the error number of the wait: its code is lost then.
    struct Status {
        bool lost = false;
        int code = 0;
    };
    // The system's number for the process, which names what it leaves behind.
    qint64 processId() const;

    // Its status once the process has ended, nothing while it runs. Never blocks.
    std::optional<Status> status();

    // Asks the program (and whatever it started) to end, as a user's stop does; it may take its time.
    // POSIX: SIGTERM to its process group. Windows has no such signal: the program's console carries a
    // Ctrl+Break to its process group, and its input is closed, so that one that can't be reached so
    // stops once it has read what it has; kill() ends one that takes too long.
    void terminate();
    // Ends it at once (on Windows, its job: everything it started too).
    void kill();

    // Never blocking. How many of the bytes the input pipe took now (0 when it is
    // full; inputWritable() says when it has room again), or -1 when the program no longer reads.
    qint64 writeInput(QByteArrayView bytes);
    // Ends the program's input: it reads end of file once it has read what was written.
    void closeInput();
    // What the program has written that was not read yet; empty when nothing waits.
    QByteArray readOutput();
    // Whether the program's output has ended: it closed it, or ended, and everything was read.
    bool outputEnded() const;

signals:
    // Emitted from the event loop once the process has ended.
    void ended();
    // The input has room for more, the output has bytes or has ended.
    void inputWritable();
    void outputReadable();

private:
    struct Handle;
    explicit ChildProcess(std::unique_ptr<Handle> handle);
    void watchForEnd();
    void watchPipes();
    void signalGroup(int signal); // POSIX

    std::unique_ptr<Handle> m_handle;
    std::optional<Status> m_status;
};

// Writing to a pipe whose reader has ended must fail with EPIPE, not end the window: called once at
// start. Children start with SIGPIPE at its default. Nothing to do on Windows, which has no SIGPIPE.
void ignoreBrokenPipes();

// A program started with SIGCHLD ignored has its children collected by the system, and every
// child's exit status is lost; this puts the default back. Called once at start, before any child.
// Nothing to do on Windows, where an exit code stays for whoever holds the process's handle.
void restoreChildSignal();
