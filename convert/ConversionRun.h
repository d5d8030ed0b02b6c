#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include "convert/EmbeddedConverter.h"
#include "convert/ProcessRunner.h"
#include "convert/RowConverter.h"
#include "convert/RunLedger.h"
#include "convert/StagedConverter.h"
#include "shell/OutputChoice.h"
#include "shell/WindowActivity.h"

class Dialogs;
class ErrorReport;
class GuardedProcedure;
class ProgressSink;
class QPushButton;
class QShortcut;
class QWidget;

// What one run works on, taken once when Start is pressed: the list's rows as they stood and the
// output choice of that moment. Nothing done to the window during the run changes it.
struct RunOrder {
    QStringList inputs;
    output_paths::OutputChoice choice;
};

// "Start Converting": turns every row of the list into a TIFF file with the staged converter, one
// process for the whole run in its row mode, showing progress on the bar and ending with a closing
// message. While a run
// goes on the same button (or Escape) stops it; the second half of a double-click on Start does not.
class ConversionRun : public QObject {
    Q_OBJECT
public:
    // The run's own button, the bar that shows progress, the window the messages stand over, the
    // window's activity (a run starts only from idle and holds it at Converting until its closing
    // message), what the run asks of the rest of the window when it starts, and where it tells what
    // became of each of the rows it took: nothing yet when it starts, and the list's "Result" texts
    // before its closing message.
    struct Controls {
        QWidget& window;
        QPushButton& pushButton2;
        ProgressSink& progressBar1;
        WindowActivity& activity;
        std::function<RunOrder()> takeOrder;
        std::function<void(const QStringList& inputs, const QStringList& results)> showResults;
    };
    // What tests may replace: where the converter's bytes come from (the converter the program
    // carries), the period that paces the "Please wait.. " count, and, where no folder can be
    // mounted noexec, the start from memory that such a folder leads to.
    struct Seams {
        std::function<QByteArray()> converter = readEmbeddedConverter;
        std::chrono::milliseconds waitTick = PollingPeriod;
        // Starts the converter from memory at once, as where the temporary folder is mounted noexec.
        bool startFromMemory = false;
    };

    ConversionRun(const Controls& controls, Dialogs& dialogs, ErrorReport& report, Seams seams);
    ~ConversionRun() override;

    static inline const QString StopCaption = QStringLiteral("&Stop Converting");
    // The closing message's button when a row failed, which saves them as the converter's --log would.
    static inline const QString SaveFailuresCaption = QStringLiteral("Save List of Failures…");

    void PushButton2_Click();

private:
    // What the steps of one run hand on to each other.
    struct Run {
        RunOrder order;
        QByteArray converterBytes;
        std::optional<StagedConverter> converter;
        // Started before the rows were planned, so that it loads while they are; not yet sent any.
        std::unique_ptr<RowConverter> waiting;
        RunLedger ledger;
    };
    // What the bar shows while rows convert: the row it names, and how long that row has taken.
    struct Progress {
        int named = 0; // the row (from 1) the bar names; 0 before the first
        int ticks = 0;
        QString text;
        int startValue = 0;
    };

    void buttonPressed();
    void startConverting(GuardedProcedure& procedure);
    void stageConverter(GuardedProcedure& procedure, Run& run);
    void startEarly(Run& run);
    void planRows(Run& run);
    void convertRows(GuardedProcedure& procedure, Run& run);
    bool convertWithOneConverter(Run& run, Progress& progress);
    std::unique_ptr<RowConverter> startConverter(Run& run);
    void showProgress(Run& run, Progress& progress);
    void removeWhatItLeft(Run& run, qint64 converterId);
    void finish(GuardedProcedure& procedure, Run& run, std::optional<WindowActivity::During>& converting);
    void tellHowItEnded(const Run& run);
    void saveFailureList(const Run& run);
    void showConverting(bool converting);
    void tell(const QString& text);
    ProgressSink& bar() { return m_controls.progressBar1; }

    Controls m_controls;
    Dialogs& m_dialogs;
    ErrorReport& m_report;
    Seams m_seams;
    // The button's caption as the window's design gave it, which a run's end puts back.
    const QString m_startCaption;
    QShortcut* m_escape; // owned by the window
    StopRequest m_stop;
    QElapsedTimer m_sinceStart;
};
