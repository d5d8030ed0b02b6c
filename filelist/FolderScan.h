#pragma once

#include <functional>

#include <QString>
#include <QStringList>

#include "shell/ErrorReport.h"

// The folder scan and the folder walk that "Add All" and drops share. Neither touches a widget:
// the error report is reached through the dialogs seam, and events are pumped between steps so
// the window stays responsive.
namespace filelist {

// Appends to the folder list (each entry ending in the separator) the subfolders of its folders,
// breadth-first; with recurse, all deeper folders too. Folders whose subfolders can't be listed
// for lack of permission or because they are gone, and folders already entered under another
// path, are removed from the list they are in. Unexpected failures are reported under the scan's
// own procedure id and the scan carries on.
//
// Between its steps it asks scanEnded, when given: once that answers true (the user ended the scan)
// it enters no further folder, and what it has appended stays.
using ScanEnded = std::function<bool()>;
void GetSubDirectories2016(QStringList& folders, bool recurse, ErrorReport& report,
                           const ScanEnded& scanEnded = {});

using AddRow = std::function<void(const QString& path)>;

// Adds every file of the folder's tree that matches the pattern: the folder's own files first,
// then folder by folder, breadth-first, each folder's files and subfolders in name order (NameOrder.h). Names beginning with "~" are left
// out. The steps run under the caller's
// guarded procedure with the line numbers of "Add All". Once scanEnded answers true it adds no
// further file; those added stay.
void addFilesInFolderTree(GuardedProcedure& procedure, ErrorReport& report, const QString& folder,
                          const QString& pattern, const AddRow& addRow, const ScanEnded& scanEnded = {});

} // namespace filelist
