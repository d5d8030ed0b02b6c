#pragma once

#include <QString>

// Every key of the settings store, with the defaults its readers use when it is absent.
namespace setting_key {
inline const QString Text1 = QStringLiteral("Text1");                 // default: DesktopFolderPath()
inline const QString Option1 = QStringLiteral("Option1");             // default: "1"
inline const QString Option2 = QStringLiteral("Option2");             // default: "0"
inline const QString Snapshot = QStringLiteral("Snapshot");           // default: empty
inline const QString Extension = QStringLiteral("Extension");         // default: "tga"
inline const QString LastFolder = QStringLiteral("LastFolder");       // default: empty
inline const QString LastFolderDot = QStringLiteral("LastFolderDot"); // default: empty
} // namespace setting_key
