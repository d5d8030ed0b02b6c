/*
 * Walks a folder tree level by level to gather its folders, then lists each folder's matching
 * files into the caller's rows. A scan visits each folder of one level, collects its subfolders in
 * name order, scans those first, and only then appends every subfolder found back onto the
 * caller's list, so that the list ends up holding the whole tree, shallower levels first. Events
 * are pumped between steps so that Escape can end the scan, and a set of folder ids shared by
 * every level keeps a folder reached twice, as through a link, from being walked again.
 */
#include "filelist/FolderScan.h"

#include "filelist/FolderListing.h"
#include "filelist/NameOrder.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"
#include "shell/EventPump.h"
#include "shell/PathHelpers.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include <QFile>

namespace filelist {

namespace {

// Any name is taken, whatever characters or bytes it holds: a path keeps the file system's bytes
// exactly (platform/NativePath.h), so a folder the user can see is a folder the scan can enter.
bool isTakeableName(const QByteArray& name) {
    // The "." and ".." entries are left out, since they lead back to the same folder or up; so is
    // a name as long as the system's path limit or longer.
    return name.size() < files::maxPathLength() && name != "." && name != "..";
}

// A folder's subfolders by name, as a file manager lists them; the names stay the file system's bytes.
std::vector<QByteArray> subfolderNamesInOrder(const files::DirectoryListing& listing) {
    // Each name is paired with its decoded text only for sorting; the bytes pass on unchanged.
    std::vector<std::pair<QString, QByteArray>> named;
    for (const files::DirectoryEntry& entry : listing.entries)
        if (entry.isFolder)
            named.emplace_back(decodePath(entry.nativeName), entry.nativeName);
    std::sort(named.begin(), named.end(),
              [](const auto& a, const auto& b) { return comesBeforeByName(a.first, b.first); });
    std::vector<QByteArray> names;
    names.reserve(named.size());
    for (auto& [text, bytes] : named)
        names.push_back(std::move(bytes));
    return names;
}

// Removes the first entry equal to the folder and keeps the loop index on the entry that followed.
void removeFirstEntry(QStringList& folders, const QString& folder, qsizetype& index) {
    // Only the first equal entry goes; a duplicate later in the list stays.
    const qsizetype at = folders.indexOf(folder);
    if (at < 0)
        return;
    folders.removeAt(at);
    // Removing the entry at the current index 3 sets the index to 2, so the loop's increment lands
    // on the entry that moved into place 3.
    if (at <= index)
        --index;
}

class FolderScan {
public:
    FolderScan(ErrorReport& report, const ScanEnded& scanEnded) : m_report(report), m_scanEnded(scanEnded) {}

    void scan(QStringList& folders, bool recurse) {
        GuardedProcedure procedure(m_report, procedure_id::FolderScan);
        QStringList found;
        // Once Escape has ended the scan, the remaining folders of this level are not visited.
        for (qsizetype i = 0; i < folders.size() && !ended(); ++i)
            visit(procedure, folders, i, found);
        // Deeper levels are scanned into found before this level returns, so found grows with
        // every level beneath it.
        if (recurse && !found.isEmpty() && !ended())
            procedure.step(150, [&] { scan(found, true); });
        // Each subfolder found, at any depth, is appended after the caller's own entries.
        for (const QString& subfolder : found)
            returnFound(procedure, subfolder, folders);
    }

private:
    void visit(GuardedProcedure& procedure, QStringList& folders, qsizetype& index, QStringList& found) {
        // A copy, since removeFirstEntry can shift the list while this folder is still needed.
        const QString folder = folders[index];
        if (procedure.test(108, [&] { return !paths::IsFolder(folder); }))
            return;
        // A path at or beyond the system's limit is skipped but stays in the list.
        if (procedure.test(110, [&] { return files::encodedLength(folder) >= files::maxPathLength(); }))
            return;
        procedure.step(114, pumpEvents);
        // A link back up the tree would otherwise make the walk endless.
        if (!procedure.test(116, [&] { return isFirstVisit(folder); })) {
            // A folder already entered, at any level, is dropped from the list so that its files
            // are not listed twice.
            removeFirstEntry(folders, folder, index);
            return;
        }
        const auto listing = procedure.value(
            118, [&] { return files::listDirectory(folder); },
            files::DirectoryListing{{}, files::ListingFailure::Other});
        for (const QByteArray& name : subfolderNamesInOrder(listing))
            takeSubfolder(procedure, folder, name, found);
        // Only a folder that is refused or gone is dropped; any other failure keeps it in the
        // list.
        if (listing.failure == files::ListingFailure::PermissionDenied ||
            listing.failure == files::ListingFailure::PathNotFound)
            removeFirstEntry(folders, folder, index);
    }

    void takeSubfolder(GuardedProcedure& procedure, const QString& folder, const QByteArray& name,
                       QStringList& found) {
        procedure.step(120, pumpEvents);
        if (!procedure.test(124, [&] { return isTakeableName(name); }))
            return;
        // Kept with a closing separator, which addFilesInFolderTree chops off before listing the
        // folder's files.
        procedure.step(134, [&] { found.append(folder + decodePath(name) + paths::separator()); });
    }

    void returnFound(GuardedProcedure& procedure, const QString& subfolder, QStringList& folders) {
        // Checked again on the way back, since a subfolder can vanish while deeper levels are
        // scanned.
        if (!procedure.test(154, [&] { return paths::IsFolder(subfolder); }))
            return;
        procedure.step(156, pumpEvents);
        procedure.step(160, [&] { folders.append(subfolder); });
    }

    // An empty ScanEnded never ends the scan.
    bool ended() const { return m_scanEnded && m_scanEnded(); }

    bool isFirstVisit(const QString& folder) {
        const auto id = files::folderIdOf(folder);
        // A folder whose id cannot be read always counts as new.
        return !id || m_entered.insert(*id).second;
    }

    ErrorReport& m_report;
    // Held by reference: the caller's function must outlive this object, which lives only within
    // one call.
    const ScanEnded& m_scanEnded;
    std::set<files::FileId> m_entered; // spans every level of one scan
};

} // namespace

void GetSubDirectories2016(QStringList& folders, bool recurse, ErrorReport& report,
                           const ScanEnded& scanEnded) {
    // Each call makes a new FolderScan, so its set of entered folders starts empty.
    FolderScan(report, scanEnded).scan(folders, recurse);
}

void addFilesInFolderTree(GuardedProcedure& procedure, ErrorReport& report, const QString& folder,
                          const QString& pattern, const AddRow& addRow, const ScanEnded& scanEnded) {
    const auto ended = [&scanEnded] { return scanEnded && scanEnded(); };
    const QString separator = paths::separator();
    QStringList folders;
    // The root gets a closing separator like every subfolder found, so each entry is chopped the
    // same way below.
    procedure.step(114, [&] { folders = QStringList{folder + separator}; });
    procedure.step(116, [&] { GetSubDirectories2016(folders, true, report, scanEnded); });
    for (const QString& entry : folders) {
        if (ended())
            return;
        const QString directory = procedure.value(
            120, [&] { return entry.chopped(1); }, entry);
        const QStringList names = procedure.value(
            122, [&] { return ListFilesInFolder(directory, pattern); }, QStringList());
        for (const QString& name : names) {
            if (ended())
                return;
            // Names beginning with "~" are passed over.
            if (procedure.test(126, [&] { return name.startsWith(u'~'); }))
                continue;
            const QString path = directory + separator + name;
            // Existence is checked again on the joined path just before the path becomes a row.
            if (!procedure.test(132, [&] { return files::IsExistingFile(path); }))
                continue;
            procedure.step(132, [&] { addRow(paths::CollapseBackslashes(path)); });
        }
    }
}

} // namespace filelist
