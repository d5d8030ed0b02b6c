#include "shell/ApplicationTitle.h"

namespace {

constexpr qsizetype LongestTitle = 40;

QString& storedTitle() {
    static QString title;
    return title;
}

} // namespace

QString applicationTitle() {
    return storedTitle();
}

void SetApplicationTitle() {
    storedTitle() = titleFromProductName(ProductName);
}

QString titleFromProductName(const QString& productName) {
    QString title = productName;
    do {
        const qsizetype lastSpace = title.lastIndexOf(QLatin1Char(' '));
        if (lastSpace < 0)
            break;
        title.truncate(lastSpace);
    } while (title.size() > LongestTitle);
    return title;
}
