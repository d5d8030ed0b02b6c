#pragma once

#include <memory>

#include <QObject>
#include <QString>

#include "RunDecisions.h"

class Dialogs;
class ErrorReport;
class GuardedProcedure;
class ProgressBar;
class ProgressSink;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
class QWidget;

// "Start Converting": turns every row of the list into a TIFF file with the staged converter,
// one process per row, showing progress on the bar and ending with a closing message.
class ConversionRun : public QObject {
    Q_OBJECT
public:
    struct Controls {
        QWidget& window;
        QTreeWidget& listView1;
        QRadioButton& option1;
        QRadioButton& option2;
        QLineEdit& text1;
        QPushButton& pushButton2;
        ProgressBar& progressBar1;
    };

    ConversionRun(const Controls& controls, Dialogs& dialogs, ErrorReport& report);
    ~ConversionRun() override;

    void PushButton2_Click();
    bool IsConverting() const { return m_isConverting; }

private:
    // What the steps of one run hand on to each other.
    struct Run {
        QByteArray converter;
        QString converterPath;
        QString commandLinePath;
        bool staged = false;
        conversion::RunOutcome outcome;
    };

    void startConverting(GuardedProcedure& procedure);
    void stageConverter(GuardedProcedure& procedure, Run& run);
    void convertRow(GuardedProcedure& procedure, Run& run, int row);
    void runConverter(Run& run, const QString& inputPath, const QString& outputPath,
                      const QString& arguments);
    void finish(GuardedProcedure& procedure, Run& run);
    void tell(const QString& text);
    int rowCount() const;

    Controls m_controls;
    Dialogs& m_dialogs;
    ErrorReport& m_report;
    std::unique_ptr<ProgressSink> m_bar;
    bool m_isConverting = false;
};
