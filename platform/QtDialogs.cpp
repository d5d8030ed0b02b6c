/*
 * Implements each dialog as a modal Qt window, run with exec or a static Qt helper, that blocks
 * until the user answers. Answers come back as enums or strings. A cancelled choice becomes an
 * empty QString, and chosen paths are turned to the platform's native separators before callers
 * see them.
 */
#include "platform/QtDialogs.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

MessageAnswer QtDialogs::message(QWidget* owner, const QString& caption, const QString& text,
                                 MessageButtons buttons, MessageIcon icon) {
    QMessageBox box(icon == MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon, caption,
                    displayedText(text),
                    buttons == MessageButtons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                    owner);
    const int answer = box.exec();
    // An Ok-only box reports Ok however it was closed; a Yes/No box counts anything but Yes, such
    // as Escape, as No.
    if (buttons == MessageButtons::Ok)
        return MessageAnswer::Ok;
    return answer == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
}

void QtDialogs::messageWithDetails(QWidget* owner, const QString& caption, const QString& text,
                                   const QString& details) {
    QMessageBox box(QMessageBox::NoIcon, caption, displayedText(text), QMessageBox::Ok, owner);
    box.setDetailedText(details);
    box.exec();
}

// A message box closes at any of its buttons: after the action it shows again, as it was, until OK.
void QtDialogs::messageWithAction(QWidget* owner, const QString& caption, const QString& text,
                                  const QString& details, const QString& actionCaption,
                                  const std::function<void()>& action) {
    QMessageBox box(QMessageBox::NoIcon, caption, displayedText(text), QMessageBox::Ok, owner);
    box.setDetailedText(details);
    const QAbstractButton* actionButton = box.addButton(actionCaption, QMessageBox::ActionRole);
    box.setDefaultButton(QMessageBox::Ok);
    // The action runs once per click on its button, each time before the box is shown again; any
    // other way out of the box ends the loop.
    for (box.exec(); box.clickedButton() == actionButton; box.exec())
        action();
}

QString QtDialogs::prompt(QWidget* owner, const QString& caption, const QString& text,
                          const QString& defaultAnswer) {
    bool accepted = false;
    const QString answer = QInputDialog::getText(owner, caption, displayedText(text), QLineEdit::Normal,
                                                 defaultAnswer, &accepted);
    // Cancel gives a null string, so callers see the same empty result as for no input.
    return accepted ? answer : QString();
}

QString QtDialogs::browseForFolder(QWidget* owner, const QString& title, const QString& startFolder) {
    const QString chosen =
        QFileDialog::getExistingDirectory(owner, title, startFolder, QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return QString();
    // cleanPath drops a trailing separator and resolves "." and ".." parts, so "C:/a/b/../c/"
    // becomes "C:\a\c" on Windows.
    const QString native = QDir::toNativeSeparators(QDir::cleanPath(chosen));
    // Qt gives a root with its separator ("/", "C:/") and other folders without one.
    return native;
}

QStringList QtDialogs::openFiles(QWidget* owner, const QString& title, const QString& filter) {
    QStringList chosen = QFileDialog::getOpenFileNames(owner, title, QString(), filter);
    for (QString& path : chosen)
        path = QDir::toNativeSeparators(path);
    return chosen;
}

QString QtDialogs::saveFile(QWidget* owner, const QString& title, const QString& startFolder) {
    const QString chosen = QFileDialog::getSaveFileName(owner, title, startFolder);
    return chosen.isEmpty() ? QString() : QDir::toNativeSeparators(chosen);
}

void QtDialogs::openFolder(const QString& folder) {
    // The folder opens in the desktop's file manager; a failure to open it is not reported.
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
