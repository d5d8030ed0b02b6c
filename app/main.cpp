#include "Dialogs.h"
#include "Form1.h"
#include "ProgramFolder.h"
#include "SettingsStore.h"

#include <QApplication>

int main(int, char* argv[]) {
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
