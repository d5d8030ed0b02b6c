#pragma once

#include <QAbstractButton>
#include <QString>

// A caption as it reads on the screen: a single "&" marks the Alt key and is not shown, "&&" shows one.
inline QString shownCaption(const QString& caption) {
    QString shown;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size())
            ++i;
        shown += caption[i];
    }
    return shown;
}

inline QString shownCaption(const QAbstractButton& button) {
    return shownCaption(button.text());
}
