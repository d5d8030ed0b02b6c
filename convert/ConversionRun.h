#pragma once

#include <QObject>
#include <QString>

#include "convert/RunDecisions.h"

class Dialogs;
class ErrorReport;
class FileListController;
class GuardedProcedure;
class OutputOptions;
class ProgressSink;
class QPushButton;
class QWidget;

// "Start Converting": turns every row of the list into a TIFF file with the staged converter,
// one process per row, showing progress on the bar and ending with a closing message.
class ConversionRun : public QObject {
    Q_OBJECT
public:
    // The run's own button, and what it asks of the rest of the window: the list's rows, each row's
    // output path, the bar that shows progress, and the window whose pointer shows the run is busy.
    struct Controls {
        QWidget& window;
        QPushButton& pushButton2;
        ProgressSink& progressBar1;
        const FileListController& fileList;
        const OutputOptions& outputOptions;
    };

    ConversionRun(const Controls& controls, Dialogs& dialogs, ErrorReport& report);
    ~ConversionRun() override;

    void PushButton2_Click();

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
    ProgressSink& bar() { return m_controls.progressBar1; }

    Controls m_controls;
    Dialogs& m_dialogs;
    ErrorReport& m_report;
    bool m_isConverting = false;
};
