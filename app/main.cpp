#include "app/CommandLine.h"
#include "app/Form1.h"
#include "app/ProgramFolder.h"
#include "platform/HomeFolder.h"
#include "platform/QtDialogs.h"
#include "platform/SettingsStore.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    setHomeWhenUnset();
    // Every argument is a path to add ("Open with", pellucine a.tga b/): Qt sees the program's name
    // alone, so none is taken for an option of Qt's.
    QByteArrayList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    int qtArgumentCount = 1;
    // Docks match the window to its menu entry: by the entry's id where the window system carries it
    // (Wayland's app id), else by the window's class, which is the application's name and the entry's
    // StartupWMClass.
    QGuiApplication::setApplicationName(QStringLiteral("pellucine"));
    QGuiApplication::setDesktopFileName(QStringLiteral(PELLUCINE_APP_ID));
    QApplication application(qtArgumentCount, argv);
    QtDialogs dialogs;
    SettingsStore settings;
    Form1 window(dialogs, settings, programFolder());
    window.addWhenShown(pathsFromCommandLine(arguments));
    window.show();
    return application.exec();
}
