/*
 * Works out the application title by dropping trailing words from the product name until it fits,
 * and keeps the result for reuse.
 */
#include "shell/ApplicationTitle.h"

namespace {
constexpr qsizetype LongestTitle = 40;
}

QString applicationTitle() {
    static const QString title = titleFromProductName(ProductName);
    return title;
}

QString titleFromProductName(const QString& productName) {
    QString title = productName;
    // The loop body always runs once: "A B C" becomes "A B", while "Pellucine", having no space,
    // stays whole.
    do {
        const qsizetype lastSpace = title.lastIndexOf(QLatin1Char(' '));
        if (lastSpace < 0)
            break;
        title.truncate(lastSpace);
    } while (title.size() > LongestTitle);
    return title;
}
