#include "filelist/SelectionText.h"

#include "shell/PathHelpers.h"

namespace filelist {

namespace {
const QChar Nul(u'\0');
}

bool selectionFitsBuffer(const QString& selection) {
    const qsizetype closingNuls = selection.contains(Nul) ? 2 : 1;
    return selection.size() + closingNuls <= OpenFilesBufferSize;
}

QStringList splitSelectionText(const QString& selection) {
    return selection.split(Nul);
}

QString joinSelectedName(const QString& folder, const QString& name) {
    return paths::CollapseBackslashes(folder + paths::separator() + name);
}

} // namespace filelist
