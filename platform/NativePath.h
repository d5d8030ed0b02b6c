#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QString>

// Paths as the file system holds them, as bytes.
//
// POSIX: names are bytes that need not be valid UTF-8, and a file the user can see must stay a file
// the program can open: decoding keeps every byte that is not part of valid UTF-8 as a lone surrogate
// U+DC80..U+DCFF, and encoding turns it back into that byte, so a path survives text and back exactly.
// Every other character is plain UTF-8.
//
// Windows: names are UTF-16 that need not be valid either (a lone surrogate is a name's right), and the
// text is that UTF-16 itself. The bytes are WTF-8: UTF-8, with a lone surrogate in its three-byte form, so
// every name survives bytes and back exactly; bytes that are neither (from no name of the system) decode
// to U+FFFD.
QByteArray encodePath(const QString& path);
QString decodePath(QByteArrayView native);

// The program's arguments, its name first, as encodePath gives them. POSIX: main()'s own bytes. Windows:
// main() gets them in the ANSI code page, which can't spell every name, so they come from the UTF-16
// command line instead.
QByteArrayList programArguments(int argc, char* argv[]);
