#pragma once

#include <QString>

// The program's folder, where the files beside the program are looked up. It has no separator at
// its end.

// The folder of the running executable when any of those files stands beside it (a build tree,
// a portable copy), else the installed data folder ../share/pellucine next to it.
QString programFolder();

// The same decision for a given executable folder.
QString programFolderFor(const QString& executableFolder);

// The files beside the program, by full path: each name is written here once, and the window hands
// each path to the part that uses it.
struct ProgramFiles {
    QString skin;          // "x/o.cjs", an optional style sheet
    QString handPointer;   // "HAND-M.CUR", the pointer over the buttons
    QString dragPointer;   // "drag.ico", the pointer while a row is dragged
    QString samplesFolder; // "Samples", without a separator at its end

    static ProgramFiles in(const QString& programFolder);
};
