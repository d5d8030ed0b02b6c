#include "filelist/FileListController.h"

#include "filelist/FileListModel.h"
#include "filelist/FolderScan.h"
#include "filelist/SampleFiles.h"
#include "filelist/ScannedRows.h"
#include "filelist/SelectionText.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"
#include "platform/Pointer.h"
#include "platform/SettingsStore.h"
#include "shell/ApplicationTitle.h"
#include "shell/DialogTexts.h"
#include "shell/ErrorReport.h"
#include "shell/PathHelpers.h"
#include "shell/PlainMessage.h"
#include "shell/SettingKeys.h"
#include "shell/WindowActivity.h"

#include <QAbstractButton>
#include <QCursor>
#include <QDir>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QScopedValueRollback>
#include <QShortcut>
#include <QSysInfo>
#include <QTreeView>
#include <QUrl>

#include <algorithm>
#include <memory>

using namespace filelist;

namespace {

const QString AddFilesTitle = QStringLiteral("Add File(s) - Hold Ctrl to select multiple files");
const QString AddFilesFilter = QStringLiteral("TGA Files (*.tga)");
const QString TooManyFiles =
    QStringLiteral("You've selected too many files to add.\r\rPlease try adding via the \"Add All\" button.");
const QString ExtensionQuestion =
    QStringLiteral("Enter file extension to load:\r\r(* for all files, txt for all "
                   "txt files, doc for all doc files, etc.)");
const QString NotAdded = QStringLiteral("These files were not added:\r\r");
// More names than this are summed up, so that the message fits on the screen.
constexpr qsizetype NotAddedNamesShown = 10;
const QString OpenSamplesQuestion = QStringLiteral(
    "Would you like this software to open the folder where these sample files are stored (so that "
    "you can view them before working with them)?");

#ifndef Q_OS_WIN
// A file URL names its machine: none, "localhost" or this machine's own name is here; a file of
// another machine ("file://server/share/a.tga") is no path of ours, whatever its path part says.
bool isThisMachine(const QString& host) {
    return host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
}
#endif

// Why a given path is not added; empty when it is. A link is named as one, not as a missing file.
// No file's name holds a NUL: such a name (a "%00" in a URI) would be cut short on its way to the system.
bool holdsNul(const QString& path) {
    return path.contains(QChar(u'\0'));
}

const QString NulReason = QStringLiteral("its name holds a NUL character, which no file's name can");

QString whyNotAdded(const GivenPath& given) {
    if (given.path.isEmpty())
        return QStringLiteral("not a file of this machine");
    if (holdsNul(given.path))
        return NulReason;
    switch (files::problemOf(given.path)) {
    case files::PathProblem::None:
        return {};
    case files::PathProblem::NotFound:
        return QStringLiteral("not found");
    case files::PathProblem::DanglingLink:
        return QStringLiteral("a symbolic link that leads nowhere");
    case files::PathProblem::LinkLoop:
        return QStringLiteral("a loop of symbolic links");
    case files::PathProblem::NameTooLong:
        return QStringLiteral("the name is too long");
    case files::PathProblem::NoAccess:
        return QStringLiteral("no permission to reach it");
    case files::PathProblem::Other:
        break;
    }
    return QStringLiteral("cannot be reached");
}

} // namespace

QStringList droppedLocalPaths(const QList<QUrl>& urls) {
    QStringList paths;
    for (const QUrl& url : urls) {
#ifdef Q_OS_WIN
        // Windows names are UTF-16, which Qt reads exactly: "file:///C:/a.tga" is C:\a.tga, and a share's
        // URL ("file://server/share/a.tga") is a path this machine opens too.
        if (url.isLocalFile())
            paths.append(QDir::toNativeSeparators(url.toLocalFile()));
#else
        // From the percent-encoded bytes: a name that is not UTF-8 keeps every byte it has.
        if (url.isLocalFile() && isThisMachine(url.host()))
            paths.append(
                decodePath(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1())));
#endif
    }
    return paths;
}

FileListController::FileListController(const Controls& controls, WindowActivity& activity, Dialogs& dialogs,
                                       SettingsStore& settings, ErrorReport& report, QString dragPointerFile,
                                       QString samplesFolder)
    : m_controls(controls), m_activity(activity), m_dialogs(dialogs), m_settings(settings), m_report(report),
      m_dragPointerFile(std::move(dragPointerFile)), m_samplesFolder(std::move(samplesFolder)),
      m_endScan(new QShortcut(QKeySequence(Qt::Key_Escape), &controls.window)) {
    QTreeView& list = m_controls.listView1;
    // A drop target only: the list never drags its rows out, and rows are not edited in place.
    list.setDragEnabled(false);
    list.setAcceptDrops(true);
    list.viewport()->setAcceptDrops(true);
    list.setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Reordering scrolls by its own rule; the view's own scrolling while dragging would add to it.
    list.setAutoScroll(false);

    // The list's pointer gives way to the window's whenever that changes.
    m_controls.window.installEventFilter(this);
    // Pointer moves without a pressed button reach only widgets that track the mouse.
    list.viewport()->setMouseTracking(true);
    list.viewport()->installEventFilter(this);
    list.installEventFilter(this);

    connect(&list, &QAbstractItemView::pressed, this, [this] { ListView1_ItemClick(); });
    // Escape is the scan's only while one goes on; a run has its own.
    m_endScan->setEnabled(false);
    connect(m_endScan, &QShortcut::activated, this, [this] { m_scanEnded = true; });
    connect(&m_controls.pushButton1, &QAbstractButton::clicked, this, [this] { PushButton1_Click(); });
    connect(&m_controls.pushButton4, &QAbstractButton::clicked, this, [this] { PushButton4_Click(); });
    connect(&m_controls.pushButton6, &QAbstractButton::clicked, this, [this] { PushButton6_Click(); });
    connect(&m_controls.pushButton7, &QAbstractButton::clicked, this, [this] { PushButton7_Click(); });
}

// ---- Adders

void FileListController::PushButton1_Click() {
    if (!m_activity.canEdit())
        return;
    GuardedProcedure procedure(m_report, procedure_id::AddFiles);
    // Lines 104 to 110 set the dialog's name, flags, title and filter: the seam's call carries them.
    const QStringList chosen = procedure.value(
        112, [&] { return m_dialogs.openFiles(&m_controls.window, AddFilesTitle, AddFilesFilter); },
        QStringList());
    if (!selectionFitsBuffer(chosen)) {
        showPlainMessage(m_dialogs, &m_controls.window, TooManyFiles);
        return;
    }
    if (procedure.test(114, [&] { return chosen.isEmpty(); }))
        return;
    // Each path as the dialog gave it, all in one batch: one file's row stands on line 122, several
    // files' on 140.
    procedure.step(chosen.size() == 1 ? 122 : 140, [&] { m_controls.rows.appendRows(chosen); });
}

void FileListController::PushButton4_Click() {
    if (!m_activity.canEdit())
        return;
    GuardedProcedure procedure(m_report, procedure_id::AddAll);
    QWidget& window = m_controls.window;
    const QString extension = procedure.value(
        100,
        [&] {
            return m_dialogs.prompt(&window, applicationTitle(), ExtensionQuestion,
                                    readSetting(m_settings, setting_key::Extension));
        },
        QString());
    procedure.step(100, [&] {
        if (!extension.isEmpty())
            m_settings.write(setting_key::Extension, extension);
    });
    if (procedure.test(102, [&] { return extension.isEmpty(); }))
        return;
    procedure.step(104, [&] { m_lastFolder = readSetting(m_settings, setting_key::LastFolder); });
    const QString chosen = procedure.value(
        104,
        [&] { return m_dialogs.browseForFolder(&window, dialog_text::FolderBrowserTitle, m_lastFolder); },
        QString());
    if (procedure.test(106, [&] { return chosen.isEmpty(); }))
        return;
    // 333 and 334 between 106 and 112: the system's own numbering, which the error report quotes.
    procedure.step(333, [&] { m_lastFolder = chosen; });
    procedure.step(334, [&] { m_settings.write(setting_key::LastFolder, m_lastFolder); });

    // Lines 112 and 136 set and reset the hourglass, which now follows the scan.
    scan([&](const AddRow& addRow, const ScanEnded& ended) {
        addFilesInFolderTree(procedure, m_report, chosen, QStringLiteral("*.") + extension, addRow, ended);
    });
}

void FileListController::PushButton7_Click() {
    if (!m_activity.canEdit())
        return;
    GuardedProcedure procedure(m_report, procedure_id::LoadSamples);
    procedure.step(100, [&] { LoadSampleFiles(m_controls.rows); });
}

void FileListController::LoadSampleFiles(FileListModel& list) {
    for (const QString& sample : recordedSamplePaths(m_settings)) {
        if (!paths::FileExists(sample) || FileListContains(list, sample))
            continue;
        AddFileRow(list, sample);
    }
    const MessageAnswer answer =
        showPlainMessage(m_dialogs, &m_controls.window, OpenSamplesQuestion, MessageButtons::YesNo);
    if (answer == MessageAnswer::Yes)
        m_dialogs.openFolder(m_samplesFolder + paths::separator());
}

void FileListController::ListView1_OLEDragOver(QDragMoveEvent& event) {
    if (!m_activity.canEdit() || !event.mimeData() || droppedLocalPaths(event.mimeData()->urls()).isEmpty()) {
        event.setDropAction(Qt::IgnoreAction);
        event.ignore();
        return;
    }
    event.acceptProposedAction();
}

// A drop is one scan: its files and the files of its folders' trees go in, in the source's order.
void FileListController::ListView1_OLEDragDrop(const QStringList& droppedPaths) {
    if (!m_activity.canEdit())
        return;
    QStringList paths;
    QStringList notAdded;
    for (const QString& path : droppedPaths) {
        if (holdsNul(path))
            notAdded.append(QString(path).replace(QChar(u'\0'), QStringLiteral("\\0")) +
                            QStringLiteral(": ") + NulReason);
        else
            paths.append(path);
    }
    GuardedProcedure procedure(m_report, procedure_id::DropFiles);
    scan([&](const AddRow& addRow, const ScanEnded& ended) {
        for (const QString& path : paths) {
            if (ended())
                return;
            if (procedure.test(100, [&] { return files::isFolder(path); }))
                addFilesInFolderTree(procedure, m_report, path, QStringLiteral("*.*"), addRow, ended);
            else
                procedure.step(102, [&] { addRow(path); });
        }
    });
    tellNotAdded(notAdded);
}

// The window is busy scanning meanwhile; the rows go in batch by batch, and Escape ends the scan
// with what it found.
void FileListController::scan(const std::function<void(const AddRow&, const ScanEnded&)>& walk) {
    const WindowActivity::During scanning(m_activity, WindowActivity::State::Scanning);
    ScannedRows rows(m_controls.rows, m_controls.progressBar1);
    m_scanEnded = false;
    m_endScan->setEnabled(true);
    walk([&rows](const QString& path) { rows.add(path); }, [this] { return m_scanEnded; });
    m_endScan->setEnabled(false);
}

void FileListController::addGivenPaths(const QList<GivenPath>& givenPaths) {
    QStringList found;
    QStringList notAdded;
    for (const GivenPath& given : givenPaths) {
        const QString reason = whyNotAdded(given);
        if (reason.isEmpty())
            found.append(given.path);
        else
            notAdded.append(given.given + QStringLiteral(": ") + reason);
    }
    if (!found.isEmpty())
        ListView1_OLEDragDrop(found);
    tellNotAdded(notAdded);
}

void FileListController::tellNotAdded(const QStringList& notAdded) {
    if (notAdded.isEmpty())
        return;
    QString text = NotAdded + notAdded.first(std::min(notAdded.size(), NotAddedNamesShown)).join(u'\r');
    if (notAdded.size() > NotAddedNamesShown)
        text += QStringLiteral("\r... and %1 more.").arg(notAdded.size() - NotAddedNamesShown);
    showPlainMessage(m_dialogs, &m_controls.window, text);
}

// ---- Editing by hand

void FileListController::RemoveSelectedRow() {
    if (!m_activity.canEdit() || m_controls.rows.rowCount() == 0)
        return;
    const QModelIndexList selected = m_controls.listView1.selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    m_controls.rows.removeRowAt(selected.front().row());
}

void FileListController::PushButton6_Click() {
    GuardedProcedure procedure(m_report, procedure_id::ClearList);
    if (procedure.test(100, [&] { return !m_activity.canEdit(); }))
        return;
    procedure.step(102, [&] { m_controls.rows.clear(); });
}

void FileListController::ListView1_ItemClick() {
    QTreeView& list = m_controls.listView1;
    // An icon's hot spot is its centre. A missing or unreadable picture leaves the pointer as it was.
    const QPixmap picture(m_dragPointerFile);
    if (!picture.isNull()) {
        pointer::setCustomPicture(list, QCursor(picture));
        setListPointer(pointer::Custom);
    }
    list.setDragEnabled(false);
    const QModelIndexList selected = list.selectionModel()->selectedRows();
    m_draggedRow = selected.isEmpty() ? QPersistentModelIndex() : QPersistentModelIndex(selected.front());
}

void FileListController::ListView1_MouseDown() {
    m_dragButtonDown = true;
}

void FileListController::ListView1_MouseMove(const QMouseEvent& event) {
    if (m_activity.state() == WindowActivity::State::Idle)
        pointer::set(m_controls.window, pointer::Default);
    if (m_dragButtonDown)
        dragOneStep(event);
}

void FileListController::ListView1_MouseUp() {
    m_dragButtonDown = false;
    setListPointer(pointer::Arrow);
}

// The dragged text trades places with the row under the pointer; only texts move.
void FileListController::dragOneStep(const QMouseEvent& event) {
    if (!m_activity.canEdit())
        return;
    QTreeView& list = m_controls.listView1;
    const QPoint position = event.position().toPoint();
    const QModelIndex target = list.indexAt(position);
    if (!target.isValid() || !m_draggedRow.isValid())
        return;
    const QStringList& rows = m_controls.rows.rows();
    if (rows.at(m_draggedRow.row()) == rows.at(target.row()))
        return;
    m_controls.rows.swapTexts(m_draggedRow.row(), target.row());
    list.setCurrentIndex(target);
    m_draggedRow = QPersistentModelIndex(target.siblingAtColumn(0));
    scrollAfterSwap(target.row(), position.y());
}

// Near the viewport's top or bottom edge (within one row's height) the neighbouring row beyond
// the target comes into view, wherever the window stands on the screen.
void FileListController::scrollAfterSwap(int targetRow, int pointerY) {
    QTreeView& list = m_controls.listView1;
    const FileListModel& rows = m_controls.rows;
    const int rowHeight = list.visualRect(rows.index(targetRow)).height();
    if (pointerY < rowHeight) {
        if (targetRow > 0)
            list.scrollTo(rows.index(targetRow - 1));
    } else if (pointerY >= list.viewport()->height() - rowHeight) {
        if (targetRow + 1 < rows.rowCount())
            list.scrollTo(rows.index(targetRow + 1));
    }
}

// ---- Pointers

void FileListController::setListPointer(int value) {
    pointer::set(m_controls.listView1, value);
    showListPointer();
}

// The list's own pointer shows only while the window's is the default; any other window pointer
// (the hourglass above all) shows over the list too.
void FileListController::showListPointer() {
    if (m_showingListPointer)
        return;
    const QScopedValueRollback guard(m_showingListPointer, true);
    QTreeView& list = m_controls.listView1;
    if (pointer::valueOf(m_controls.window) != pointer::Default)
        list.unsetCursor();
    else
        pointer::set(list, pointer::valueOf(list));
}

// ---- Event routing

bool FileListController::eventFilter(QObject* watched, QEvent* event) {
    QTreeView& list = m_controls.listView1;
    if (watched == list.viewport())
        return listViewportEvent(event);
    if (watched == &list) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
            RemoveSelectedRow();
            return true;
        }
        return false;
    }
    if (watched == &m_controls.window && event->type() == QEvent::CursorChange)
        showListPointer();
    return false;
}

bool FileListController::listViewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // The view selects the row and reports it (the row click) after this.
        ListView1_MouseDown();
        return false;
    case QEvent::MouseMove:
        ListView1_MouseMove(*static_cast<QMouseEvent*>(event));
        // While a row is dragged the view must not select or scroll by its own rules.
        return m_dragButtonDown;
    case QEvent::MouseButtonRelease:
        ListView1_MouseUp();
        return false;
    case QEvent::MouseButtonDblClick:
        RemoveSelectedRow();
        return true;
    case QEvent::DragEnter:
    case QEvent::DragMove:
        ListView1_OLEDragOver(*static_cast<QDragMoveEvent*>(event));
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList dropped =
            drop->mimeData() ? droppedLocalPaths(drop->mimeData()->urls()) : QStringList();
        if (dropped.isEmpty() || !m_activity.canEdit()) {
            drop->ignore();
            return true;
        }
        drop->acceptProposedAction();
        ListView1_OLEDragDrop(dropped);
        return true;
    }
    default:
        return false;
    }
}
