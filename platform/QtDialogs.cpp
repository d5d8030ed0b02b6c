#include "platform/QtDialogs.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QUrl>

MessageAnswer QtDialogs::message(QWidget* owner, const QString& caption, const QString& text,
                                 MessageButtons buttons, MessageIcon icon) {
    QMessageBox box(icon == MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon, caption,
                    displayedText(text),
                    buttons == MessageButtons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                    owner);
    const int answer = box.exec();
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

QString QtDialogs::prompt(QWidget* owner, const QString& caption, const QString& text,
                          const QString& defaultAnswer) {
    bool accepted = false;
    const QString answer = QInputDialog::getText(owner, caption, displayedText(text), QLineEdit::Normal,
                                                 defaultAnswer, &accepted);
    return accepted ? answer : QString();
}

QString QtDialogs::browseForFolder(QWidget* owner, const QString& title, const QString& startFolder) {
    const QString chosen =
        QFileDialog::getExistingDirectory(owner, title, startFolder, QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return QString();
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

void QtDialogs::openFolder(const QString& folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
