/*
 * Turns the system's carriage-return line breaks into line feeds for dialogs.
 */
#include "platform/Dialogs.h"

QString displayedText(const QString& text) {
    QString shown = text;
    // Pairs go first, or "\r\n" would become two line breaks.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}
