#pragma once

#include <exception>
#include <utility>

#include <QString>

#include "StepFailure.h"

class Dialogs;
class QWidget;

// The ids that the error report quotes for each guarded procedure.
namespace procedure_id {
inline const QString FormLoad = QStringLiteral("in Pellucine2021/08/31.Form1.Form_Load ");
inline const QString AddFiles = QStringLiteral("in Pellucine2021/08/31.Form1.PushButton1_Click ");
inline const QString StartConverting = QStringLiteral("in Pellucine2021/08/31.Form1.PushButton2_Click ");
inline const QString AddAll = QStringLiteral("in Pellucine2021/08/31.Form1.PushButton4_Click ");
inline const QString ClearList = QStringLiteral("in Pellucine2021/08/31.Form1.PushButton6_Click ");
inline const QString LoadSamples = QStringLiteral("in Pellucine2021/08/31.Form1.PushButton7_Click ");
inline const QString BrowseOutputFolder = QStringLiteral("in Pellucine2021/08/31.Form1.PushButton9_Click ");
inline const QString FolderScan =
    QStringLiteral("in OrrelinTitle2021/08/31.AddFolder.GetSubDirectories2016 ");
} // namespace procedure_id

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

    int line() const { return m_line; }
    const QString& procedureId() const { return m_procedureId; }

private:
    void report(const QString& description);

    ErrorReport& m_report;
    QString m_procedureId;
    int m_line = 0;
};
