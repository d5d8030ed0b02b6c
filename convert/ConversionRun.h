#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "convert/ProcessRunner.h"
#include "convert/RunDecisions.h"
#include "platform/PrivateFolder.h"

class Dialogs;
class ErrorReport;
class FileListController;
class GuardedProcedure;
class OutputOptions;
class ProgressSink;
class QPushButton;
class QShortcut;
class QWidget;

// "Start Converting": turns every row of the list into a TIFF file with the staged converter,
// one process per row, showing progress on the bar and ending with a closing message. While a run
// goes on the same button (or Escape) stops it.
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
    // What tests may replace: where the converter's bytes come from (the converter the program
    // carries), and the period that paces the "Please wait.. " count.
    struct Seams {
        std::function<QByteArray()> converter;
        std::chrono::milliseconds waitTick;
    };

    ConversionRun(const Controls& controls, Dialogs& dialogs, ErrorReport& report, Seams seams);
    ~ConversionRun() override;

    static inline const QString StartCaption = QStringLiteral("Start Converting");
    static inline const QString StopCaption = QStringLiteral("Stop Converting");

    void PushButton2_Click();

private:
    // What the steps of one run hand on to each other.
    struct Run {
        QByteArray converter;
        std::optional<RunFolder> folder;
        QString converterPath;
        bool staged = false;
        conversion::WrittenOutputs written;
        conversion::RunOutcome outcome;
    };

    void startConverting(GuardedProcedure& procedure);
    void stageConverter(GuardedProcedure& procedure, Run& run);
    void convertRow(GuardedProcedure& procedure, Run& run, int row);
    void runConverter(Run& run, const QString& inputPath, const QString& outputPath,
                      const QString& progressText);
    void finish(GuardedProcedure& procedure, Run& run);
    void showConverting(bool converting);
    void tell(const QString& text);
    int rowCount() const;
    ProgressSink& bar() { return m_controls.progressBar1; }

    Controls m_controls;
    Dialogs& m_dialogs;
    ErrorReport& m_report;
    Seams m_seams;
    QShortcut* m_escape; // owned by the window
    StopRequest m_stop;
    bool m_isConverting = false;
};
