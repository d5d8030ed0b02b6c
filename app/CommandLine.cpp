#include "app/CommandLine.h"

#include "filelist/FileListController.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"
#include "shell/PathHelpers.h"

#include <QDir>
#include <QUrl>

#include <optional>

namespace {

bool isOption(const QByteArray& argument) {
    return argument.size() > 1 && argument.startsWith('-');
}

// Qt takes "--name" as "-name" for its options.
QByteArray asQtSpells(const QByteArray& argument) {
    return argument.startsWith("--") ? argument.sliced(1) : argument;
}

// Qt's own options, as QGuiApplication, QApplication and the X11 platform take them out of the
// arguments (Qt 6), and whether each takes the next argument as its value.
struct QtOption {
    const char* name;
    bool takesValue;
};
constexpr QtOption QtOptions[] = {
    {"-platform", true},
    {"-platformpluginpath", true},
    {"-platformtheme", true},
    {"-plugin", true},
    {"-qwindowgeometry", true},
    {"-geometry", true},
    {"-qwindowtitle", true},
    {"-title", true},
    {"-qwindowicon", true},
    {"-icon", true},
    {"-session", true},
    {"-style", true},
    {"-stylesheet", true},
    {"-display", true},
    {"-name", true},
    {"-reverse", false},
    {"-testability", false},
    {"-widgetcount", false},
    {"-sync", false},
    {"-nograb", false},
    {"-dograb", false},
};
// Options Qt takes with their value after "=".
constexpr const char* QtOptionsWithEquals[] = {"-style=", "-stylesheet=", "-qmljsdebugger="};

// Whether the option is one of Qt's, and if so whether its value is the next argument.
std::optional<bool> qtOptionTakesValue(const QByteArray& argument) {
    const QByteArray option = asQtSpells(argument);
    for (const QtOption& known : QtOptions)
        if (option == known.name)
            return known.takesValue;
    for (const char* prefix : QtOptionsWithEquals)
        if (option.startsWith(prefix))
            return false;
    return std::nullopt;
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
        // Absolute as the system has it: "/a.tga", or on Windows "C:\a.tga" and "\\server\share\a.tga"
        // too; but not ":a.tga", which QDir takes for one of Qt's resources.
        if (!given.startsWith(QLatin1Char(':')) && QDir::isAbsolutePath(given))
            return {given, given};
        const QString separator = paths::separator();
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

CommandLine earlyCommandLine(const QByteArrayList& beforeEnd) {
    CommandLine commandLine;
    for (const QByteArray& argument : beforeEnd) {
        if (argument == "--help" || argument == "-h") {
            commandLine.action = CommandLine::Action::Help;
            return commandLine;
        }
        if (argument == "--version") {
            commandLine.action = CommandLine::Action::Version;
            return commandLine;
        }
    }
    for (qsizetype i = 0; i < beforeEnd.size(); ++i) {
        if (!isOption(beforeEnd[i]))
            continue;
        const std::optional<bool> takesValue = qtOptionTakesValue(beforeEnd[i]);
        if (!takesValue) {
            commandLine.action = CommandLine::Action::UnknownOption;
            commandLine.unknownOption = decodePath(beforeEnd[i]);
            return commandLine;
        }
        if (*takesValue)
            ++i;
    }
    return commandLine;
}

WindowSystem windowSystemToOpen(const QByteArrayList& beforeEnd) {
    WindowSystem system;
    QString display;
    for (qsizetype i = 0; i + 1 < beforeEnd.size(); ++i) {
        const QByteArray option = asQtSpells(beforeEnd[i]);
        if (option == "-platform")
            system.platform = decodePath(beforeEnd[i + 1]);
        else if (option == "-display")
            display = decodePath(beforeEnd[i + 1]);
    }
    if (system.platform.isEmpty())
        system.platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    // Qt's own choice where nothing names one: the session's kind, else the X Window System.
    if (system.platform.isEmpty())
        system.platform = qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland")
                              ? QStringLiteral("wayland")
                              : QStringLiteral("xcb");
    // A list of platforms ("wayland;xcb") is tried in order; the last one's failure is the one seen.
    system.platform = system.platform.section(u';', -1).section(u':', 0, 0);
    if (system.platform == QLatin1String("xcb"))
        system.display = display.isEmpty() ? qEnvironmentVariable("DISPLAY") : display;
    else if (system.platform.startsWith(QLatin1String("wayland")))
        system.display = qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
    return system;
}

QString cannotOpenLine(const WindowSystem& system) {
    const QString withoutOne = QStringLiteral("; pellucine-convert converts without one\n");
    if (system.platform == QLatin1String("xcb") && system.display.isEmpty())
        return QStringLiteral("pellucine: no display to open (DISPLAY is not set)") + withoutOne;
    if (!system.display.isEmpty())
        return QStringLiteral("pellucine: cannot open the display \"%1\"").arg(system.display) + withoutOne;
    return QStringLiteral("pellucine: cannot open the window system \"%1\"").arg(system.platform) +
           withoutOne;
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
