#pragma once

#include <QString>

// The product name, the window's caption.
inline const QString ProductName = QStringLiteral("Pellucine");

// The application title: the caption of every message box and text prompt that names none of
// its own. It follows from the product name alone, so it is worked out once.
QString applicationTitle();

// The shortening rule: drop the last word at least once, then again while the result is longer
// than 40 characters. A name without a space is its own title, and so is a result that has run
// out of spaces.
QString titleFromProductName(const QString& productName);
