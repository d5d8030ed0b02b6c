#include "app/CommandLine.h"

#include "filelist/FileListController.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"
#include "shell/PathHelpers.h"

#include <QUrl>

namespace {

bool isOption(const QByteArray& argument) {
    return argument.size() > 1 && argument.startsWith('-');
}

bool isFileUri(const QByteArray& argument) {
    return argument.size() > 5 && argument.first(5).compare("file:", Qt::CaseInsensitive) == 0;
}

// A drop's rule: a file URI of this machine ("file:///a.tga", "file://localhost/a.tga") is its
// path; one of another machine is no path of ours.
QString pathOfUri(const QByteArray& argument) {
    const QStringList local = droppedLocalPaths({QUrl::fromEncoded(argument)});
    return local.isEmpty() ? QString() : local.front();
}

class PathReader {
public:
    filelist::GivenPath read(const QByteArray& argument) {
        const QString given = decodePath(argument);
        if (isFileUri(argument))
            return {pathOfUri(argument), given};
        const QString separator = paths::separator();
        if (given.startsWith(separator))
            return {given, given};
        if (m_workingFolder.isEmpty())
            m_workingFolder = files::currentFolder();
        // A working folder that can't be named leaves the path as given: it still opens.
        if (m_workingFolder.isEmpty())
            return {given, given};
        return {paths::CollapseBackslashes(m_workingFolder + separator + given), given};
    }

private:
    QString m_workingFolder;
};

} // namespace

SplitArguments splitAtEndOfOptions(const QByteArrayList& arguments) {
    SplitArguments split;
    const qsizetype end = arguments.indexOf(QByteArray("--"));
    split.beforeEnd = end < 0 ? arguments : arguments.first(end);
    if (end >= 0)
        split.afterEnd = arguments.sliced(end + 1);
    return split;
}

CommandLine::Action earlyAction(const QByteArrayList& beforeEnd) {
    for (const QByteArray& argument : beforeEnd) {
        if (argument == "--help" || argument == "-h")
            return CommandLine::Action::Help;
        if (argument == "--version")
            return CommandLine::Action::Version;
    }
    return CommandLine::Action::Open;
}

CommandLine readCommandLine(const QByteArrayList& leftByQt, const QByteArrayList& afterEnd) {
    CommandLine commandLine;
    for (const QByteArray& argument : leftByQt) {
        if (isOption(argument)) {
            commandLine.action = CommandLine::Action::UnknownOption;
            commandLine.unknownOption = decodePath(argument);
            return commandLine;
        }
    }
    PathReader reader;
    for (const QByteArrayList* part : {&leftByQt, &afterEnd})
        for (const QByteArray& argument : *part)
            if (!argument.isEmpty())
                commandLine.paths.append(reader.read(argument));
    return commandLine;
}

QString usageText() {
    return QStringLiteral(
        "usage: pellucine [QT-OPTION]... [--] [FILE | FOLDER | file:URI]...\n"
        "       pellucine --help | --version\n"
        "Converts TGA images to TIFF images in batches, in one small window. The files and folders given\n"
        "are added to the list once the window shows, as a drop of them would add them.\n"
        "  --help      this text\n"
        "  --version   the version\n"
        "  --          ends the options: every argument after it is a file or a folder\n"
        "Qt's standard options (-style NAME, -platform NAME, -reverse, ...) work as in any Qt program.\n");
}

QString versionText() {
    return QStringLiteral("pellucine " PELLUCINE_VERSION "\n");
}
