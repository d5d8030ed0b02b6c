#pragma once

#include <QString>

// The ids that the error report quotes for each guarded procedure: the system's own texts, with
// their trailing space.
namespace procedure_id {
inline const QString FormLoad = QStringLiteral("in Pellucine2021/08/31.Form1.Form_Load ");
inline const QString AddFiles = QStringLiteral("in Pellucine2021/08/31.Form1.PushButton1_Click ");
inline const QString StartConverting = QStringLiteral("in Pellucine2021/08/31.Form1.PushButton2_Click ");
inline const QString AddAll = QStringLiteral("in Pellucine2021/08/31.Form1.PushButton4_Click ");
inline const QString ClearList = QStringLiteral("in Pellucine2021/08/31.Form1.PushButton6_Click ");
inline const QString LoadSamples = QStringLiteral("in Pellucine2021/08/31.Form1.PushButton7_Click ");
inline const QString BrowseOutputFolder = QStringLiteral("in Pellucine2021/08/31.Form1.PushButton9_Click ");
// A failure while adding dropped files: the drop has its own guarded steps, like the button handlers.
inline const QString DropFiles = QStringLiteral("in Pellucine2021/08/31.Form1.ListView1_OLEDragDrop ");
inline const QString FolderScan =
    QStringLiteral("in OrrelinTitle2021/08/31.AddFolder.GetSubDirectories2016 ");
} // namespace procedure_id
