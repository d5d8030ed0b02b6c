#pragma once

#include <stdexcept>
#include <string>

#include <QString>

// An unexpected failure of one step of a guarded procedure. Its description is shown unchanged
// in the error report, so it reads like the platform's own error texts.
class StepFailure : public std::runtime_error {
public:
    explicit StepFailure(const QString& description) : std::runtime_error(description.toStdString()) {}
    QString description() const { return QString::fromStdString(what()); }
};

// The descriptions the system raises itself.
namespace failure {
inline const QString TypeMismatch = QStringLiteral("Type mismatch");
inline const QString InvalidArgument = QStringLiteral("Invalid procedure call or argument");
inline const QString FileNotFound = QStringLiteral("File not found");
inline const QString PathNotFound = QStringLiteral("Path not found");
inline const QString PermissionDenied = QStringLiteral("Permission denied");
inline const QString DivisionByZero = QStringLiteral("Division by zero");
} // namespace failure
