/*
 * Declares the production Dialogs implementation, final so nothing derives from it. Every override
 * blocks the caller until the user closes the window, and file choices come back with native
 * separators, or empty when cancelled.
 */
#pragma once

#include "platform/Dialogs.h"

// The real dialogs: Qt's message box, input dialog and file dialogs, and the desktop services.
class QtDialogs final : public Dialogs {
public:
    MessageAnswer message(QWidget* owner, const QString& caption, const QString& text, MessageButtons buttons,
                          MessageIcon icon) override;
    void messageWithDetails(QWidget* owner, const QString& caption, const QString& text,
                            const QString& details) override;
    // action may run several times, once for each click on the button named by actionCaption, and
    // never if the user goes straight to OK.
    void messageWithAction(QWidget* owner, const QString& caption, const QString& text,
                           const QString& details, const QString& actionCaption,
                           const std::function<void()>& action) override;
    QString prompt(QWidget* owner, const QString& caption, const QString& text,
                   const QString& defaultAnswer) override;
    QString browseForFolder(QWidget* owner, const QString& title, const QString& startFolder) override;
    QStringList openFiles(QWidget* owner, const QString& title, const QString& filter) override;
    QString saveFile(QWidget* owner, const QString& title, const QString& startFolder) override;
    void openFolder(const QString& folder) override;
};
