#pragma once

#include <QString>
#include <QStringList>

class SettingsStore;

// The sample list: the full paths of the files in the samples folder, recorded at a start when
// none is recorded yet, stored scrambled under "Snapshot" and joined by "|".
namespace filelist {

// Records the files now in the samples folder (its path without a final separator) under
// "Snapshot", also when there are none.
void TakeSampleSnapshot(SettingsStore& settings, const QString& samplesFolder);

// Whether the list is to be recorded (again): nothing is recorded, or none of the recorded files
// is there any more, as after the program moved (from its build tree to its installed place).
// Files deleted from a recorded list that still has some are left out when loading instead.
bool sampleListNeedsRecording(const SettingsStore& settings);

// The recorded paths, first to last: an empty record gives none, a doubled "|" an empty path.
QStringList recordedSamplePaths(const SettingsStore& settings);

} // namespace filelist
