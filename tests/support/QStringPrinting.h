#pragma once

#include <ostream>

#include <QString>

// Lets failed expectations show texts rather than bytes.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
