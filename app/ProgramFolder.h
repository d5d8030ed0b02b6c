#pragma once

#include <QString>

// The program's folder, where the skin, "HAND-M.CUR", "drag.ico" and "Samples" are looked up.
// Names are joined to it with a separator; it has none at its end.

// The folder of the running executable when any of those files stands beside it (a build tree,
// a portable copy), else the installed data folder ../share/pellucine next to it.
QString programFolder();

// The same decision for a given executable folder.
QString programFolderFor(const QString& executableFolder);
