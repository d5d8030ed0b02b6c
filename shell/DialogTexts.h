#pragma once

#include <QString>

// Dialog texts that more than one subsystem shows.
namespace dialog_text {
// The title of the folder browser, whether it picks a folder to scan or the output folder.
inline const QString FolderBrowserTitle = QStringLiteral("Please select folder:");
} // namespace dialog_text
