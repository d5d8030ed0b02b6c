#pragma once

#include <QString>
#include <QStringList>

// The selection text of the open-file dialog: one full path, or the folder, a NUL, and the chosen
// names separated by NULs.
namespace filelist {

// The size of the dialog's name buffer, in characters.
inline constexpr qsizetype OpenFilesBufferSize = 30000;

// Whether the text fits the buffer together with its closing NUL; a list of names closes with
// two.
bool selectionFitsBuffer(const QString& selection);

// The parts between NULs, numbered from 0; part 0 is the folder when there are several.
QStringList splitSelectionText(const QString& selection);

// A chosen name joined to the dialog's folder, with the separator a root folder doubles taken out.
QString joinSelectedName(const QString& folder, const QString& name);

} // namespace filelist
