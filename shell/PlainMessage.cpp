/*
 * Shows a message box under the application title with no icon, passing the caller's buttons
 * through.
 */
#include "shell/PlainMessage.h"

#include "shell/ApplicationTitle.h"

MessageAnswer showPlainMessage(Dialogs& dialogs, QWidget* owner, const QString& text,
                               MessageButtons buttons) {
    return dialogs.message(owner, applicationTitle(), text, buttons, MessageIcon::None);
}
