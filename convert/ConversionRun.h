#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include "convert/EmbeddedConverter.h"
#include "convert/ProcessRunner.h"
#include "convert/RowConverter.h"
#include "convert/RunDecisions.h"
#include "platform/ChildProcess.h"
#include "platform/PrivateFolder.h"
#include "shell/WindowActivity.h"

class Dialogs;
class ErrorReport;
class GuardedProcedure;
class ProgressSink;
class QPushButton;
class QShortcut;
class QWidget;

// How often a run takes up its converter's records, at most: the bar still moves smoothly.
inline constexpr std::chrono::milliseconds RecordPacing{25};

// What one run works on, taken once when Start is pressed: the list's rows as they stood and where
// their results go. Nothing done to the window during the run changes it.
struct RunOrder {
    QStringList inputs;
    // Whether results have somewhere to go: beside their inputs, or an existing chosen folder.
    bool hasOutputFolder = false;
    // A row's output path; nothing when no output option was selected.
    std::function<std::optional<QString>(const QString& inputPath)> outputPathFor;
    // The converter's options for every row (compression, skipping what is up to date).
    QStringList converterOptions{};
    // Why there is no output folder: the chosen one is there, but its path is too long to reach.
    bool outputFolderPathTooLong = false;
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
    // message), and what the run asks of the rest of the window when it starts.
    struct Controls {
        QWidget& window;
        QPushButton& pushButton2;
        ProgressSink& progressBar1;
        WindowActivity& activity;
        std::function<RunOrder()> takeOrder;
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

    void PushButton2_Click();

private:
    // What the steps of one run hand on to each other.
    struct Run {
        RunOrder order;
        int rows = 0;
        std::vector<conversion::RowPlan> plans; // by row, from 0
        QByteArray converter;
        std::optional<RunFolder> folder;
        QString converterPath;
        bool staged = false;
        // Where the staged converter may not be run: the converter held in memory, and why.
        std::optional<ProgramInMemory> inMemory;
        int stagedStartError = 0;
        bool startedFromMemory = false;
        std::vector<bool> done;                     // by row, from 0: its outcome is known
        std::vector<conversion::RowResult> results; // by row, from 0: what the converter said of it
        int converterStarts = 0; // a converter that ends unexpectedly is started again, twice at most
        int finished = 0;        // rows whose outcome is known
        int nextToStart = 1;     // no row before it waits for a converter
        conversion::RunOutcome outcome;
        // Started before the rows were planned, so that it loads while they are; not yet sent any.
        std::unique_ptr<RowConverter> waiting;
    };
    // What the bar shows while rows convert: the row it names, and how long that row has taken.
    struct Progress {
        int finished = 0;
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
    void takeRecord(Run& run, const std::vector<int>& sent, std::set<int>& held,
                    const pellucine::rows::Record& record);
    void finishRow(Run& run, int row, pellucine::rows::Outcome outcome, const QString& reason);
    void showProgress(Run& run, Progress& progress, const std::set<int>& held);
    void removeWhatItLeft(Run& run, qint64 converterId, const std::set<int>& held);
    bool converterInPlace(Run& run);
    bool runFromMemory(Run& run, int stagedStartError);
    void finish(GuardedProcedure& procedure, Run& run, std::optional<WindowActivity::During>& converting);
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
