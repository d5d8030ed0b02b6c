/*
 * Runs the application's pending events once, then returns.
 */
#include "shell/EventPump.h"

#include <QCoreApplication>

void pumpEvents() {
    QCoreApplication::processEvents();
}
