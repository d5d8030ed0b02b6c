#pragma once

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QList>
#include <QMimeData>
#include <QString>
#include <QUrl>
#include <QWidget>

// As the file manager drops onto the list: the drag enters the list's viewport, then drops there.
// `accepted`, when given, says whether the list took the drag as it entered.
inline void dropOnList(QWidget& viewport, QMimeData& data, bool* accepted = nullptr) {
    const QPoint at = viewport.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&viewport, &enter);
    if (accepted)
        *accepted = enter.isAccepted();
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&viewport, &drop);
}

// The same for local paths, each as the file manager names it.
inline void dropPathsOnList(QWidget& viewport, const QList<QString>& paths, bool* accepted = nullptr) {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data.setUrls(urls);
    dropOnList(viewport, data, accepted);
}
