#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Paths as the file system holds them. POSIX names are bytes that need not be valid UTF-8, and a
// file the user can see must stay a file the program can open: decoding keeps every byte that is
// not part of valid UTF-8 as a lone surrogate U+DC80..U+DCFF, and encoding turns it back into that
// byte, so a path survives text and back exactly. Every other character is plain UTF-8.
QByteArray encodePath(const QString& path);
QString decodePath(QByteArrayView native);
