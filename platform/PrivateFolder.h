#pragma once

#include <QByteArray>
#include <QString>

// The folder where this user's staged files live, and the one safe way of writing them there.
//
// POSIX: "pellucine-<user id>" inside TEMP, else TMPDIR, else /tmp, made with mode 0700 when it is
// missing. The temporary folder is shared by every user, so a folder found there is used only when
// it is a real directory (not a symbolic link) owned by this user that nobody else may enter;
// anything else throws StepFailure.
QString privateTempFolder();

// Puts bytes at path in one step: written under a temporary name in the same folder, then renamed
// over whatever is at path, so nobody ever sees half a file and a symbolic link there is replaced,
// never followed. The file is readable, writable and executable by its owner only. Throws
// StepFailure, leaving nothing behind.
void replaceFileAtomically(const QString& path, const QByteArray& bytes);
