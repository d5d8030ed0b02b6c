#include "app/CommandLine.h"
#include "app/Form1.h"
#include "app/ProgramFolder.h"
#include "platform/HomeFolder.h"
#include "platform/QtDialogs.h"
#include "platform/SettingsStore.h"

#include <QApplication>

#include <cstdio>
#include <vector>

namespace {

constexpr int kUsageStatus = 2;

void print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

} // namespace

int main(int argc, char* argv[]) {
    setHomeWhenUnset();
    QByteArrayList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    const SplitArguments split = splitAtEndOfOptions(arguments);
    switch (earlyAction(split.beforeEnd)) {
    case CommandLine::Action::Help:
        print(stdout, usageText());
        return std::fflush(stdout) == 0 ? 0 : 1;
    case CommandLine::Action::Version:
        print(stdout, versionText());
        return std::fflush(stdout) == 0 ? 0 : 1;
    default:
        break;
    }
    // Qt sees the arguments before "--" only, and takes its own options out of them.
    std::vector<char*> qtArguments{argv[0]};
    for (int i = 1; i <= split.beforeEnd.size(); ++i)
        qtArguments.push_back(argv[i]);
    qtArguments.push_back(nullptr);
    int qtArgumentCount = static_cast<int>(qtArguments.size()) - 1;
    QApplication application(qtArgumentCount, qtArguments.data());
    QByteArrayList leftByQt;
    for (int i = 1; i < qtArgumentCount; ++i)
        leftByQt.append(QByteArray(qtArguments[static_cast<std::size_t>(i)]));
    const CommandLine commandLine = readCommandLine(leftByQt, split.afterEnd);
    if (commandLine.action == CommandLine::Action::UnknownOption) {
        print(stderr, QStringLiteral("pellucine: unknown option %1\nTry 'pellucine --help'.\n")
                          .arg(commandLine.unknownOption));
        return kUsageStatus;
    }
    QtDialogs dialogs;
    SettingsStore settings;
    Form1 window(dialogs, settings, programFolder());
    window.addWhenShown(commandLine.paths);
    window.show();
    return application.exec();
}
