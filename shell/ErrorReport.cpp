/*
 * Builds the text of the "Application Error" box and shows it, and gives GuardedProcedure its
 * failure descriptions and reporting, storing each reported failure before the box appears.
 */
#include "shell/ErrorReport.h"

#include "platform/Dialogs.h"

#include <new>

QString errorReportText(const QString& procedureId, int line, const QString& description,
                        const QString& supportEmail) {
    return description + QStringLiteral("\r\n") + procedureId + QStringLiteral("at line ") +
           QString::number(line) + QStringLiteral("\r\r") +
           QStringLiteral("Please email screenshot of this message to ") + supportEmail;
}

ErrorReport::ErrorReport(Dialogs& dialogs, QWidget* owner, QString supportEmail)
    : m_dialogs(dialogs), m_owner(owner), m_supportEmail(std::move(supportEmail)) {}

void ErrorReport::ShowErrorReport(const QString& procedureId, int line, const QString& description) {
    m_dialogs.message(m_owner, QStringLiteral("Application Error"),
                      errorReportText(procedureId, line, description, m_supportEmail), MessageButtons::Ok,
                      MessageIcon::Warning);
}

// A StepFailure shows its own description, memory exhaustion shows "Out of memory", and any other
// exception shows its what() text, read in the local 8-bit encoding.
QString GuardedProcedure::describe(const std::exception& error) {
    if (const auto* failure = dynamic_cast<const StepFailure*>(&error))
        return failure->description();
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return QStringLiteral("Out of memory");
    return QString::fromLocal8Bit(error.what());
}

void GuardedProcedure::report(const QString& description) {
    // Stored before the box is shown, so lastFailure is already set while the modal box waits for
    // OK.
    m_lastFailure = description;
    m_report.ShowErrorReport(m_procedureId, m_line, description);
}
