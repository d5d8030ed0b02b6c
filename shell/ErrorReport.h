#pragma once

#include <exception>
#include <utility>

#include <QString>

#include "platform/StepFailure.h"
#include "shell/ProcedureIds.h"

class Dialogs;
class QWidget;

// The text of the "Application Error" box: description, CR LF, id, "at line " N, CR, CR, request.
QString errorReportText(const QString& procedureId, int line, const QString& description,
                        const QString& supportEmail);

// Shows the warning box of an unexpected failure and waits for OK.
class ErrorReport {
public:
    ErrorReport(Dialogs& dialogs, QWidget* owner, QString supportEmail);
    void ShowErrorReport(const QString& procedureId, int line, const QString& description);

private:
    Dialogs& m_dialogs;
    QWidget* m_owner;
    QString m_supportEmail;
};

// The line-numbered error handling shared by every guarded procedure. Each step runs under its
// line number; a failure is reported with that number and the procedure carries on with the step
// the caller writes next. A failure inside a called helper abandons the rest of that helper.
class GuardedProcedure {
public:
    GuardedProcedure(ErrorReport& report, QString procedureId)
        : m_report(report), m_procedureId(std::move(procedureId)) {}

    // An ordinary step; true when it ran without failing.
    template <typename Step> bool step(int line, Step&& body) {
        m_line = line;
        try {
            std::forward<Step>(body)();
            return true;
        } catch (const std::exception& error) {
            report(describe(error));
        }
        return false;
    }

    // A step that yields a value, or the fallback once its failure has been reported.
    template <typename T, typename Step> T value(int line, Step&& body, T fallback) {
        m_line = line;
        try {
            return std::forward<Step>(body)();
        } catch (const std::exception& error) {
            report(describe(error));
        }
        return fallback;
    }

    // The test of a condition: a failed test lets its guarded steps run, as a passed test would.
    template <typename Test> bool test(int line, Test&& condition) {
        return value(line, std::forward<Test>(condition), true);
    }

    // The description a failure shows in the report.
    static QString describe(const std::exception& error);

    // The description of the last failure reported, or the empty text while none has been.
    const QString& lastFailure() const { return m_lastFailure; }

private:
    void report(const QString& description);

    ErrorReport& m_report;
    QString m_procedureId;
    int m_line = 0;
    QString m_lastFailure;
};
