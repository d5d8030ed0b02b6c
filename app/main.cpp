#include "app/Form1.h"
#include "app/ProgramFolder.h"
#include "platform/HomeFolder.h"
#include "platform/QtDialogs.h"
#include "platform/SettingsStore.h"

#include <QApplication>

int main(int, char* argv[]) {
    setHomeWhenUnset();
    // The program takes no arguments: Qt sees the program's name alone, so nothing on the
    // command line changes its behaviour.
    int argumentCount = 1;
    QApplication application(argumentCount, argv);
    QtDialogs dialogs;
    SettingsStore settings;
    Form1 window(dialogs, settings, programFolder());
    window.show();
    return application.exec();
}
