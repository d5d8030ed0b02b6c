#include "SelectionText.h"

#include "PathHelpers.h"

namespace filelist {

namespace {
const QChar Nul(u'\0');
}

bool SelectionFitsBuffer(const QString& selection) {
    const qsizetype closingNuls = selection.contains(Nul) ? 2 : 1;
    return selection.size() + closingNuls <= OpenFilesBufferSize;
}

QStringList SplitSelectionText(const QString& selection) {
    return selection.split(Nul);
}

QString JoinSelectedName(const QString& folder, const QString& name) {
    return paths::CollapseBackslashes(folder + paths::separator() + name);
}

} // namespace filelist
