#include "app/CommandLine.h"

#include "platform/FileSystem.h"
#include "platform/NativePath.h"
#include "shell/PathHelpers.h"

QStringList pathsFromCommandLine(const QByteArrayList& arguments) {
    const QString separator = paths::separator();
    QString workingFolder;
    QStringList paths;
    for (const QByteArray& argument : arguments) {
        if (argument.isEmpty())
            continue;
        QString path = decodePath(argument);
        if (!path.startsWith(separator)) {
            if (workingFolder.isEmpty())
                workingFolder = files::currentFolder();
            // A working folder that can't be named leaves the path as given: it still opens.
            if (!workingFolder.isEmpty())
                path = paths::CollapseBackslashes(workingFolder + separator + path);
        }
        paths.append(path);
    }
    return paths;
}
