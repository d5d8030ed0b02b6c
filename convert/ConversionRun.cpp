#include "convert/ConversionRun.h"

#include "convert/ConverterStaging.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/NativePath.h"
#include "platform/StepFailure.h"
#include "shell/ApplicationTitle.h"
#include "shell/ErrorReport.h"
#include "shell/EventPump.h"
#include "shell/PathHelpers.h"
#include "shell/PlainMessage.h"
#include "shell/ProgressSink.h"
#include "shell/WindowActivity.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QShortcut>
#include <QStyleHints>
#include <QTimer>

#include <algorithm>
#include <set>
#include <utility>

namespace {

std::string bytesOf(const QString& path) {
    return encodePath(path).toStdString();
}

} // namespace

ConversionRun::ConversionRun(const Controls& controls, Dialogs& dialogs, ErrorReport& report, Seams seams)
    : m_controls(controls), m_dialogs(dialogs), m_report(report), m_seams(std::move(seams)),
      m_startCaption(controls.pushButton2.text()),
      m_escape(new QShortcut(QKeySequence(Qt::Key_Escape), &controls.window)) {
    connect(&m_controls.pushButton2, &QPushButton::clicked, this, &ConversionRun::buttonPressed);
    // Escape stops a run, and is left alone when none goes on.
    m_escape->setEnabled(false);
    connect(m_escape, &QShortcut::activated, this, &ConversionRun::PushButton2_Click);
}

ConversionRun::~ConversionRun() = default;

void ConversionRun::buttonPressed() {
    // A double-click on Start is one press: its second half, which comes while the run has just
    // begun, is not a stop. Escape stops at once.
    const int doubleClick = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    if (m_controls.activity.isConverting() && m_sinceStart.isValid() && m_sinceStart.elapsed() < doubleClick)
        return;
    PushButton2_Click();
}

void ConversionRun::PushButton2_Click() {
    GuardedProcedure procedure(m_report, procedure_id::StartConverting);
    try {
        startConverting(procedure);
    } catch (const WaitAbandoned&) {
        // The application is quitting: the run stops where it is, the converter of the current
        // row goes on by itself and finishes its file.
    }
}

void ConversionRun::startConverting(GuardedProcedure& procedure) {
    // A press during a run is the stop; the run's loop sees it between rows, its wait at once.
    if (procedure.value(
            100, [this] { return m_controls.activity.isConverting(); }, false)) {
        m_stop.request();
        return;
    }
    // A scan adding rows refuses a start, as it refuses every edit; Escape ends it.
    if (!m_controls.activity.canStart())
        return;
    std::optional<WindowActivity::During> converting;
    procedure.step(102, [&converting, this] {
        converting.emplace(m_controls.activity, WindowActivity::State::Converting);
        m_sinceStart.start();
    });
    Run run;
    procedure.step(102, [&run, this] { run.order = m_controls.takeOrder(); });
    if (!procedure.test(104, [&run] { return !run.order.inputs.isEmpty(); })) {
        procedure.step(156, [this] { tell(QStringLiteral("No files added.")); });
    } else if (!procedure.test(106, [&run] { return run.order.hasOutputFolder; })) {
        procedure.step(154, [this, &run] {
            tell(run.order.outputFolderPathTooLong
                     ? QStringLiteral(
                           "The folder's path is too long for this system. Please select another folder.")
                     : QStringLiteral("Folder does not exist. Please select another folder."));
        });
    } else {
        // The button turns to the stop before anything pending is handled: a press from then on stops.
        m_stop.clear();
        showConverting(true);
        procedure.step(108, pumpEvents);
        stageConverter(procedure, run);
        procedure.step(116, [&run, this] { startEarly(run); });
        procedure.step(118, [&run, this] { planRows(run); });
        convertRows(procedure, run);
        run.outcome.stopped = m_stop.isRequested();
        showConverting(false);
        finish(procedure, run, converting);
    }
    procedure.step(158, [&converting] { converting.reset(); });
}

void ConversionRun::stageConverter(GuardedProcedure& procedure, Run& run) {
    if (!procedure.step(112, [&run, this] {
            run.converter = m_seams.converter();
            if (run.converter.isEmpty())
                throw StepFailure(failure::FileNotFound);
        })) {
        run.outcome.interruption = conversion::unpreparedReason(procedure.lastFailure());
        return;
    }
    // What keeps the temporary folder from holding the converter (missing, read-only, a file, not
    // private) is the user's to mend, not a fault of the program's to report.
    procedure.step(114, [&run] {
        try {
            run.folder.emplace(RunFolder::create());
            run.converterPath = ConverterPath(run.folder->path());
            StageConverter(run.converter, run.converterPath);
            run.staged = true;
        } catch (const StepFailure& error) {
            run.outcome.interruption = conversion::unwritableReason(temporaryFolder(), error.description());
        }
    });
    if (!run.staged && run.outcome.interruption.isEmpty())
        run.outcome.interruption = conversion::unpreparedReason(procedure.lastFailure());
    if (run.staged && m_seams.startFromMemory)
        runFromMemory(run, 0);
}

// The converter takes a while to load: it does so on another core while the window plans the rows.
void ConversionRun::startEarly(Run& run) {
    if (!run.staged || !run.outcome.interruption.isEmpty())
        return;
    run.waiting = startConverter(run);
    // A start that failed is tried again, and told, only if some row needs the converter.
    run.outcome.interruption.clear();
}

void ConversionRun::planRows(Run& run) {
    run.rows = static_cast<int>(run.order.inputs.size());
    run.outcome.files = run.rows;
    run.plans = conversion::planRows(run.order.inputs, run.order.outputPathFor);
    run.done.assign(static_cast<size_t>(run.rows), false);
    run.results.assign(static_cast<size_t>(run.rows), std::nullopt);
    run.outcome.upToDateApplies = run.order.converterOptions.contains(QStringLiteral("-u"));
    for (int row = 1; row <= run.rows; ++row) {
        const conversion::RowPlan& plan = run.plans[static_cast<size_t>(row - 1)];
        // What became of a repeat is settled at the end, from the row that converts it.
        if (plan.sameAs != 0) {
            run.done[static_cast<size_t>(row - 1)] = true;
        } else if (!plan.refusal.isEmpty()) {
            run.outcome.failures.push_back({plan.input, plan.refusal, row});
            run.done[static_cast<size_t>(row - 1)] = true;
        }
    }
}

void ConversionRun::convertRows(GuardedProcedure& procedure, Run& run) {
    // Without a converter of our own nothing is started; the closing message says why.
    if (!run.staged)
        return;
    Progress progress;
    procedure.step(140, [&] {
        while (convertWithOneConverter(run, progress)) {
        }
    });
}

// One converter for every row not done yet. True when it ended unexpectedly and may be started again
// for the rows it left.
bool ConversionRun::convertWithOneConverter(Run& run, Progress& progress) {
    // A converter started early is run to its end even when it gets no rows, so that none is left
    // behind unreaped.
    std::unique_ptr<RowConverter> converter = std::move(run.waiting);
    const bool goOn = !m_stop.isRequested() && run.outcome.interruption.isEmpty();
    std::vector<int> sent; // by the converter's row number, from 1: the run's row, from 1
    std::string rows;
    for (int row = 1; goOn && row <= run.rows; ++row) {
        if (run.done[static_cast<size_t>(row - 1)])
            continue;
        const conversion::RowPlan& plan = run.plans[static_cast<size_t>(row - 1)];
        // A row the wire can't carry (a NUL in a name, which no file has) would shift every row after it.
        if (!pellucine::rows::appendRow(rows, {bytesOf(plan.input), bytesOf(plan.output), {}})) {
            finishRow(run, row, pellucine::rows::Outcome::Refused, conversion::unsendableReason());
            continue;
        }
        sent.push_back(row);
    }
    if (sent.empty() && !converter)
        return false;
    if (!converter)
        converter = startConverter(run);
    if (!converter)
        return false;
    ++run.converterStarts;
    converter->send(QByteArray(rows.data(), static_cast<qsizetype>(rows.size())));

    // One nested event loop for the whole converter, woken by what it does, the tick that paces the
    // "Please wait.. " count, a stop, and the end of the stop's grace.
    constexpr int Woken = 1;
    QEventLoop loop;
    bool ticked = false;
    bool graceOver = false;
    // Records are taken up at most once a RecordPacing: a run of small files brings hundreds a second,
    // and waking for each (and repainting the bar for each) takes the cores the converter works on.
    // Its input and its end are answered at once.
    QTimer paced;
    paced.setSingleShot(true);
    paced.setInterval(RecordPacing);
    bool recordsWaiting = false;
    QTimer tick;
    tick.setInterval(m_seams.waitTick);
    QTimer grace;
    grace.setSingleShot(true);
    // A coarse timer may come up to a twentieth early; the converter gets its whole grace.
    grace.setTimerType(Qt::PreciseTimer);
    grace.setInterval(std::chrono::milliseconds(2000));
    connect(converter.get(), &RowConverter::activity, &loop, [&loop] { loop.exit(Woken); });
    connect(converter.get(), &RowConverter::outputReadable, &loop, [&] {
        recordsWaiting = paced.isActive();
        if (!recordsWaiting)
            loop.exit(Woken);
    });
    connect(&paced, &QTimer::timeout, &loop, [&] {
        if (std::exchange(recordsWaiting, false))
            loop.exit(Woken);
    });
    connect(&m_stop, &StopRequest::requested, &loop, [&loop] { loop.exit(Woken); });
    connect(&tick, &QTimer::timeout, &loop, [&] {
        ticked = true;
        loop.exit(Woken);
    });
    connect(&grace, &QTimer::timeout, &loop, [&] {
        graceOver = true;
        loop.exit(Woken);
    });
    tick.start();

    std::set<int> held; // rows a worker has taken up, without their outcome yet
    bool stopping = false;
    bool killed = false;
    showProgress(run, progress, held);
    for (;;) {
        const std::vector<pellucine::rows::Record> records = converter->exchange();
        for (const pellucine::rows::Record& record : records)
            takeRecord(run, sent, held, record);
        if (!records.empty()) {
            showProgress(run, progress, held);
            recordsWaiting = false;
            paced.start();
        }
        if (converter->finished())
            break;
        if (m_stop.isRequested() && !std::exchange(stopping, true)) {
            converter->terminate();
            grace.start();
        }
        if (graceOver && !std::exchange(killed, true))
            converter->kill();
        if (std::exchange(ticked, false) && progress.named != 0)
            showWaitingTick({bar(), progress.text, progress.startValue, run.rows}, ++progress.ticks);
        // Anything else means the application is quitting and has ended every loop.
        if (loop.exec() != Woken)
            throw WaitAbandoned{};
    }
    if (killed)
        removeWhatItLeft(run, converter->processId(), held);
    if (stopping)
        return false;
    const std::optional<ChildProcess::Status> status = converter->status();
    const int code = status ? status->code : 0;
    const bool rowsLeft = std::any_of(sent.begin(), sent.end(),
                                      [&run](int row) { return !run.done[static_cast<size_t>(row - 1)]; });
    if (!rowsLeft)
        return false;
    // It ended without the outcomes of some rows: those it held fail, the others go to the next one.
    removeWhatItLeft(run, converter->processId(), held);
    for (int row : held)
        finishRow(run, row, pellucine::rows::Outcome::Refused, conversion::converterEndedReason(code));
    constexpr int MostStarts = 3;
    if (run.converterStarts >= MostStarts) {
        run.outcome.interruption = conversion::converterKeptEndingReason(code);
        return false;
    }
    return true;
}

void ConversionRun::takeRecord(Run& run, const std::vector<int>& sent, std::set<int>& held,
                               const pellucine::rows::Record& record) {
    // A record that names no row sent broke the contract; the row it meant ends up among those held.
    if (record.row == 0 || record.row > sent.size())
        return;
    const int row = sent[record.row - 1];
    if (record.outcome == pellucine::rows::Outcome::Started) {
        held.insert(row);
        return;
    }
    held.erase(row);
    finishRow(run, row, record.outcome,
              decodePath(QByteArray(record.reason.data(), static_cast<qsizetype>(record.reason.size()))));
}

void ConversionRun::finishRow(Run& run, int row, pellucine::rows::Outcome outcome, const QString& reason) {
    if (run.done[static_cast<size_t>(row - 1)])
        return;
    run.done[static_cast<size_t>(row - 1)] = true;
    run.results[static_cast<size_t>(row - 1)] = outcome;
    ++run.finished;
    switch (outcome) {
    case pellucine::rows::Outcome::Converted:
        ++run.outcome.converted;
        return;
    case pellucine::rows::Outcome::UpToDate:
        ++run.outcome.upToDate;
        return;
    default:
        break;
    }
    run.outcome.failures.push_back({run.plans[static_cast<size_t>(row - 1)].input,
                                    reason.isEmpty() ? conversion::outcomeWords(outcome) : reason, row});
}

// The bar names the first row still converting (or the next to start) with how many rows are done,
// and the wait's count and creep follow that row from when it was first named.
void ConversionRun::showProgress(Run& run, Progress& progress, const std::set<int>& held) {
    int named = held.empty() ? 0 : *held.begin();
    while (named == 0 && run.nextToStart <= run.rows) {
        if (!run.done[static_cast<size_t>(run.nextToStart - 1)] && !held.count(run.nextToStart))
            named = run.nextToStart;
        else
            ++run.nextToStart;
    }
    // Once every row is done the bar keeps the last name, with the count at the end.
    if (named == 0)
        named = progress.named;
    if (named == 0)
        return;
    const int count = std::min(run.finished + 1, run.rows);
    const QString text =
        conversion::processingText(run.plans[static_cast<size_t>(named - 1)].input, count, run.rows);
    if (named != progress.named) {
        progress.named = named;
        progress.ticks = 0;
    }
    if (text == progress.text)
        return;
    progress.text = text;
    const double value = conversion::progressValue(count, run.rows);
    progress.startValue = roundHalfEven(value);
    bar().setProgressValue(value);
    bar().setProgressText(text);
}

std::unique_ptr<RowConverter> ConversionRun::startConverter(Run& run) {
    const QString errorOutput = errorOutputPathFor(run.converterPath);
    const QStringList arguments = conversion::rowModeArguments(run.order.converterOptions);
    RowConverter::Start started;
    // A converter taken away as it started is written again, and one the temporary folder won't
    // let run is run from memory; each once at most.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (!converterInPlace(run))
            return nullptr;
        started = RowConverter::start({run.converterPath, arguments, run.inMemory ? &*run.inMemory : nullptr},
                                      errorOutput);
        if (started.converter)
            break;
        if (!paths::FileExists(run.converterPath))
            continue;
        if (run.inMemory || !conversion::cannotRunThere(started.error))
            break;
        if (!runFromMemory(run, started.error))
            return nullptr;
    }
    if (started.converter) {
        run.startedFromMemory = run.startedFromMemory || run.inMemory.has_value();
        return std::move(started.converter);
    }
    // Neither way works: one message says so, instead of one failure per row.
    run.outcome.interruption =
        run.inMemory && !run.startedFromMemory
            ? conversion::unstartableReason(temporaryFolder(), qt_error_string(run.stagedStartError),
                                            qt_error_string(started.error))
            : conversion::unstartedReason(qt_error_string(started.error));
    return nullptr;
}

// A converter that died mid-row (a crash, or killed after a stop's grace) may leave the temporary files of
// the rows it held beside their outputs: the window removes those its names mark as that converter's,
// and names any it can't.
void ConversionRun::removeWhatItLeft(Run& run, qint64 converterId, const std::set<int>& held) {
    std::set<QString> folders;
    for (const int row : held) {
        const QString output = run.plans[static_cast<size_t>(row - 1)].output;
        folders.insert(paths::FolderOf(output));
        // A result goes where the output's links lead, and so does its temporary file.
        const QString target = QFileInfo(output).canonicalFilePath();
        if (!target.isEmpty())
            folders.insert(paths::FolderOf(target));
    }
    for (const QString& folder : folders)
        run.outcome.leftBehind += files::removeFilesNamed(
            folder, conversion::temporaryFilePrefix(converterId), conversion::temporaryFileSuffix());
}

bool ConversionRun::converterInPlace(Run& run) {
    // Something may have taken the staged converter away (a cleaner of temporary folders): it is
    // written again, and when even that fails the run can't go on. It stays needed when the run
    // starts the converter from memory: its folder takes the converter's error output.
    if (paths::FileExists(run.converterPath))
        return true;
    try {
        StageConverter(run.converter, run.converterPath);
        return true;
    } catch (const StepFailure& error) {
        run.outcome.interruption = conversion::lostConverterReason(error.description());
        return false;
    }
}

bool ConversionRun::runFromMemory(Run& run, int stagedStartError) {
    run.stagedStartError = stagedStartError;
    try {
        run.inMemory.emplace(run.converter, converterFileName());
        return true;
    } catch (const StepFailure& error) {
        run.outcome.interruption = conversion::unstartableReason(
            temporaryFolder(), qt_error_string(stagedStartError), error.description());
        return false;
    }
}

void ConversionRun::finish(GuardedProcedure& procedure, Run& run,
                           std::optional<WindowActivity::During>& converting) {
    procedure.step(144, [&run] {
        if (!run.folder)
            return;
        RemoveFile(run.converterPath);
        RemoveFile(errorOutputPathFor(run.converterPath));
        run.folder->remove();
    });
    // The hourglass goes before the closing message, as the run is over.
    procedure.step(146, [&converting] { converting.reset(); });
    procedure.step(148, [this] { bar().setProgressValue(0); });
    procedure.step(150, [this] { bar().setProgressText(ProgressSink::RestingText); });
    procedure.step(152, [&run, this] {
        conversion::settleRepeatedRows(run.plans, run.results, run.outcome);
        const conversion::ClosingMessage closing = conversion::closingMessage(run.outcome);
        if (closing.details.isEmpty())
            tell(closing.text);
        else
            m_dialogs.messageWithDetails(&m_controls.window, applicationTitle(), closing.text,
                                         closing.details);
    });
}

// While a run goes on its button stops it, and so does Escape.
void ConversionRun::showConverting(bool converting) {
    m_controls.pushButton2.setText(converting ? StopCaption : m_startCaption);
    m_escape->setEnabled(converting);
}

void ConversionRun::tell(const QString& text) {
    showPlainMessage(m_dialogs, &m_controls.window, text);
}
