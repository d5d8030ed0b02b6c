#pragma once

#include <QString>

#include "platform/Dialogs.h"

class QWidget;

// How the window tells the user of an expected condition ("No files added.") or asks a plain
// question: a message box under the application title, without an icon.
MessageAnswer showPlainMessage(Dialogs& dialogs, QWidget* owner, const QString& text,
                               MessageButtons buttons = MessageButtons::Ok);
