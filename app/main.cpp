#include "app/CommandLine.h"
#include "app/Form1.h"
#include "app/ProgramFolder.h"
#include "platform/HomeFolder.h"
#include "platform/NativePath.h"
#include "platform/QtDialogs.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

constexpr int kUsageStatus = 2;
constexpr int kNoWindowSystemStatus = 1;

void print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

int refuseOption(const QString& option) {
    print(stderr, QStringLiteral("pellucine: unknown option %1\nTry 'pellucine --help'.\n").arg(option));
    return kUsageStatus;
}

// While Qt opens the window system its messages are held back: when it can't, Qt's ending (an abort
// that asks to reinstall) gives way to one line of ours and status 1; when it can, they are said.
QByteArray g_cannotOpenLine;
QStringList g_heldMessages;

void holdWhileOpening(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        std::fwrite(g_cannotOpenLine.constData(), 1, static_cast<std::size_t>(g_cannotOpenLine.size()),
                    stderr);
        std::_Exit(kNoWindowSystemStatus);
    }
    g_heldMessages.append(qFormatLogMessage(type, context, message));
}

} // namespace

int main(int argc, char* argv[]) {
    setHomeWhenUnset();
    // Qt keeps pointers into these for as long as it runs.
    QByteArrayList given = programArguments(argc, argv);
    const QByteArrayList arguments = given.mid(1);
    const SplitArguments split = splitAtEndOfOptions(arguments);
    const CommandLine early = earlyCommandLine(split.beforeEnd);
    switch (early.action) {
    case CommandLine::Action::Help:
        print(stdout, usageText());
        return std::fflush(stdout) == 0 ? 0 : 1;
    case CommandLine::Action::Version:
        print(stdout, versionText());
        return std::fflush(stdout) == 0 ? 0 : 1;
    case CommandLine::Action::UnknownOption:
        return refuseOption(early.unknownOption);
    case CommandLine::Action::Open:
        break;
    }
    // Qt sees the arguments before "--" only, and takes its own options out of them.
    std::vector<char*> qtArguments{given.isEmpty() ? nullptr : given.front().data()};
    for (int i = 1; i <= split.beforeEnd.size(); ++i)
        qtArguments.push_back(given[i].data());
    qtArguments.push_back(nullptr);
    int qtArgumentCount = static_cast<int>(qtArguments.size()) - 1;
    // Docks match the window to its menu entry: by the entry's id where the window system carries it
    // (Wayland's app id), else by the window's class, which is the application's name and the entry's
    // StartupWMClass.
    QGuiApplication::setApplicationName(QStringLiteral("pellucine"));
    QGuiApplication::setDesktopFileName(QStringLiteral(PELLUCINE_APP_ID));
    g_cannotOpenLine = cannotOpenLine(windowSystemToOpen(split.beforeEnd)).toLocal8Bit();
    const QtMessageHandler previousHandler = qInstallMessageHandler(holdWhileOpening);
    QApplication application(qtArgumentCount, qtArguments.data());
    qInstallMessageHandler(previousHandler);
    for (const QString& held : std::as_const(g_heldMessages))
        print(stderr, held + QLatin1Char('\n'));
    g_heldMessages.clear();
    QByteArrayList leftByQt;
    for (int i = 1; i < qtArgumentCount; ++i)
        leftByQt.append(QByteArray(qtArguments[static_cast<std::size_t>(i)]));
    const CommandLine commandLine = readCommandLine(leftByQt, split.afterEnd);
    if (commandLine.action == CommandLine::Action::UnknownOption)
        return refuseOption(commandLine.unknownOption);
    QtDialogs dialogs;
    SettingsStore settings;
    Form1 window(dialogs, settings, programFolder());
    window.addWhenShown(commandLine.paths);
    window.show();
    return application.exec();
}
