#pragma once

#include <QString>

// The product name, the window's caption.
inline const QString ProductName = QStringLiteral("Pellucine");

// The application title: the caption of every message box and text prompt that names none of
// its own. It is the empty text until SetApplicationTitle has run at start-up.
QString applicationTitle();

// Sets the application title from ProductName.
void SetApplicationTitle();

// The shortening rule: drop the last word at least once, then again while the result is longer
// than 40 characters. A name without a space is its own title, and so is a result that has run
// out of spaces.
QString titleFromProductName(const QString& productName);
