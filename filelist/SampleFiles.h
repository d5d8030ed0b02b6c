#pragma once

#include <QString>
#include <QStringList>

class SettingsStore;

// The sample list: the full paths of the files in the samples folder, recorded once, stored
// scrambled under "Snapshot" and joined by "|".
namespace filelist {

// The program's folder followed by "Samples", without a final separator.
QString samplesFolderOf(const QString& programFolder);

// Records the files now in the samples folder under "Snapshot", also when there are none.
void TakeSampleSnapshot(SettingsStore& settings, const QString& programFolder);

// The recorded paths, first to last: an empty record gives none, a doubled "|" an empty path.
QStringList recordedSamplePaths(const SettingsStore& settings);

} // namespace filelist
