#pragma once

#include <memory>

#include <QApplication>
#include <QPalette>
#include <QString>
#include <QStyle>
#include <QStyleFactory>

// The application's style and palette for one scope, as a desktop theme sets them; the previous ones
// come back at its end.
class ScopedAppearance {
public:
    ScopedAppearance(const QString& style, const QPalette& palette)
        : m_style(QApplication::style()->name()), m_palette(QApplication::palette()) {
        QApplication::setStyle(QStyleFactory::create(style));
        QApplication::setPalette(palette);
    }
    ~ScopedAppearance() {
        QApplication::setStyle(QStyleFactory::create(m_style));
        QApplication::setPalette(m_palette);
    }
    ScopedAppearance(const ScopedAppearance&) = delete;
    ScopedAppearance& operator=(const ScopedAppearance&) = delete;

private:
    QString m_style;
    QPalette m_palette;
};
