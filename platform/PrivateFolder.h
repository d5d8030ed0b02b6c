#pragma once

#include <QByteArray>
#include <QString>

#include "platform/FileDescriptor.h"

// The folder where this user's staged files live, and the one safe way of writing them there.
//
// POSIX: "pellucine-<user id>" inside TEMP, else TMPDIR, else /tmp, made with mode 0700 when it is
// missing. The temporary folder is shared by every user, so a folder found there is used only when
// it is a real directory (not a symbolic link) owned by this user that nobody else may enter;
// anything else throws StepFailure.
//
// Windows: "pellucine-<the user's security identifier>" inside the user's temporary folder (GetTempPathW),
// which lies in the user's own profile and so is no one else's: a folder found there is used unless it is
// no folder or a reparse point (a junction or a link). Paths are given with "/".
QString privateTempFolder();

// The temporary folder that holds it: TEMP, else TMPDIR, else /tmp; on Windows, what GetTempPathW gives.
QString temporaryFolder();

// Puts bytes at path in one step: written under a temporary name in the same folder, then renamed
// over whatever is at path, so nobody ever sees half a file and a symbolic link there is replaced,
// never followed. The file is readable, writable and executable by its owner only (on Windows the
// folder's inherited access list decides, which in the private folder is the user's). Throws
// StepFailure, leaving nothing behind.
void replaceFileAtomically(const QString& path, const QByteArray& bytes);

// One run's own folder inside the private folder, for the files of that run alone (its staged
// converter, its error output), so that runs of two windows at once never share a file. The object
// holds the folder (a lock on it) while it lives: that is how a run tells the folders of runs still
// going from those left behind by a program that ended mid-run, which it removes. On POSIX the hold is
// a lock on the folder; on Windows the folder is held open without leave to delete it, which makes
// another run's open for deletion fail, and the descriptor is the C runtime's over that handle.
class RunFolder {
public:
    // Throws StepFailure, as privateTempFolder() does.
    static RunFolder create();

    RunFolder(RunFolder&&) noexcept;
    RunFolder& operator=(RunFolder&&) = delete;
    ~RunFolder(); // lets go of the folder; it stays until remove()

    const QString& path() const { return m_path; }
    // Removes the folder once its files are gone; never throws.
    void remove();

private:
    RunFolder(QString path, FileDescriptor lock);

    QString m_path;
    FileDescriptor m_lock;
};
