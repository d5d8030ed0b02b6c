#include "platform/QtDialogs.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QUrl>

MessageAnswer QtDialogs::message(QWidget* owner, const QString& caption, const QString& text,
                                 MessageButtons buttons, MessageIcon icon) {
    QMessageBox box(icon == MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon, caption, text,
                    buttons == MessageButtons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok,
                    owner);
    const int answer = box.exec();
    if (buttons == MessageButtons::Ok)
        return MessageAnswer::Ok;
    return answer == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
}

QString QtDialogs::prompt(QWidget* owner, const QString& caption, const QString& text,
                          const QString& defaultAnswer) {
    bool accepted = false;
    const QString answer =
        QInputDialog::getText(owner, caption, text, QLineEdit::Normal, defaultAnswer, &accepted);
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

QString QtDialogs::openFiles(QWidget* owner, const QString& title, const QString& filter) {
    const QStringList files = QFileDialog::getOpenFileNames(owner, title, QString(), filter);
    if (files.isEmpty())
        return QString();
    if (files.size() == 1)
        return QDir::toNativeSeparators(files.front());
    // Several files: the folder, then each name, NUL-separated, as the selection text has it.
    QString selection = QDir::toNativeSeparators(QFileInfo(files.front()).absolutePath());
    for (const QString& file : files)
        selection += QChar(u'\0') + QFileInfo(file).fileName();
    return selection;
}

void QtDialogs::openFolder(const QString& folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}
