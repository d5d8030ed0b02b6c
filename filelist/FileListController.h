#pragma once

#include "filelist/GivenPath.h"

#include <functional>

#include <QList>
#include <QObject>
#include <QPersistentModelIndex>
#include <QString>
#include <QStringList>

#include "filelist/FolderScan.h"

class Dialogs;
class ErrorReport;
class FileListModel;
class ProgressSink;
class QAbstractButton;
class QDropEvent;
class QDragMoveEvent;
class QMouseEvent;
class QShortcut;
class QTreeView;
class QUrl;
class QWidget;
class SettingsStore;
class WindowActivity;

// The file list's handlers on the main window: editing the list by hand (removal, clearing, drag
// reordering), the four adders (open-file dialog, "Add All", drops, samples) and the list's own
// pointer. It connects its buttons' clicks and watches the list, its viewport and the window's
// pointer changes through event filters. The window owns it and must destroy it before its controls.
//
// The rows live in the model (FileListModel) under the view. A folder scan ("Add All", a dropped
// folder) holds the window's activity at Scanning, tells its count on the bar, and ends at Escape,
// keeping the rows it found.
class FileListController : public QObject {
    Q_OBJECT
public:
    struct Controls {
        QWidget& window;
        QTreeView& listView1;
        FileListModel& rows;
        QAbstractButton& pushButton1;
        QAbstractButton& pushButton4;
        QAbstractButton& pushButton6;
        QAbstractButton& pushButton7;
        ProgressSink& progressBar1;
    };

    // The drag pointer's picture file and the samples folder (without a separator at its end), by
    // full path. While the activity refuses edits (a scan or a run goes on), the adders, drops,
    // drags, removal and clearing do nothing and say nothing.
    FileListController(const Controls& controls, WindowActivity& activity, Dialogs& dialogs,
                       SettingsStore& settings, ErrorReport& report, QString dragPointerFile,
                       QString samplesFolder);

    void PushButton1_Click();
    void PushButton4_Click();
    void PushButton6_Click();
    void PushButton7_Click();
    void LoadSampleFiles(FileListModel& list);
    void RemoveSelectedRow();

    // Refuses, while something is dragged over the list, what carries no local files.
    void ListView1_OLEDragOver(QDragMoveEvent& event);
    void ListView1_OLEDragDrop(const QStringList& droppedPaths);

    // Paths given to the program ("Open with", the command line), added as a drop of them would
    // add them. Those that lead nowhere are left out and named in one message, as given, each with
    // its reason (not found, a link that leads nowhere, a loop of links, ...).
    void addGivenPaths(const QList<filelist::GivenPath>& givenPaths);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool listViewportEvent(QEvent* event);
    void ListView1_ItemClick();
    void ListView1_MouseDown();
    void ListView1_MouseMove(const QMouseEvent& event);
    void ListView1_MouseUp();
    void dragOneStep(const QMouseEvent& event);
    void scrollAfterSwap(int targetRow, int pointerY);
    void setListPointer(int value);
    void showListPointer();
    void scan(const std::function<void(const filelist::AddRow&, const filelist::ScanEnded&)>& walk);
    // One message naming what was not added ("name: reason" each), as given.
    void tellNotAdded(const QStringList& notAdded);

    Controls m_controls;
    WindowActivity& m_activity;
    Dialogs& m_dialogs;
    SettingsStore& m_settings;
    ErrorReport& m_report;
    const QString m_dragPointerFile;
    const QString m_samplesFolder;

    // "Add All" opens the folder browser here; reloaded from the settings at every press.
    QString m_lastFolder;

    // Escape during a scan ends it; the scan asks between its steps.
    QShortcut* m_endScan; // owned by the window
    bool m_scanEnded = false;

    // The drag state: DragButtonDown from a press in the list to the release; DraggedRow set by a
    // row click and carried along by each swap. A persistent index turns invalid when its row
    // goes, so a removed DraggedRow reads as none.
    bool m_dragButtonDown = false;
    // Setting a child's pointer makes the window report a pointer change of its own.
    bool m_showingListPointer = false;
    QPersistentModelIndex m_draggedRow;
};

// The files of this machine that a drag carries, as native paths in the order the source gives them.
QStringList droppedLocalPaths(const QList<QUrl>& urls);
