#include "convert/ConversionRun.h"

#include "convert/RowSession.h"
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

#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QStyleHints>

#include <algorithm>
#include <set>
#include <utility>

namespace {

const QString SaveFailuresTitle = QStringLiteral("Save List of Failures");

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
    } else if (!procedure.test(106, [&run] { return run.order.choice.hasOutputFolder(); })) {
        procedure.step(154, [this, &run] {
            tell(run.order.choice.folderPathTooLong()
                     ? QStringLiteral(
                           "The folder's path is too long for this system. Please select another folder.")
                     : QStringLiteral("Folder does not exist. Please select another folder."));
        });
    } else {
        // The button turns to the stop before anything pending is handled: a press from then on stops.
        m_stop.clear();
        procedure.step(102, [&run, this] {
            m_controls.showResults(run.order.inputs, QStringList(run.order.inputs.size()));
        });
        showConverting(true);
        procedure.step(108, pumpEvents);
        stageConverter(procedure, run);
        procedure.step(116, [&run, this] { startEarly(run); });
        procedure.step(118, [&run, this] { planRows(run); });
        convertRows(procedure, run);
        run.ledger.outcome().stopped = m_stop.isRequested();
        showConverting(false);
        finish(procedure, run, converting);
    }
    procedure.step(158, [&converting] { converting.reset(); });
}

void ConversionRun::stageConverter(GuardedProcedure& procedure, Run& run) {
    conversion::RunOutcome& outcome = run.ledger.outcome();
    if (!procedure.step(112, [&run, this] {
            run.converterBytes = m_seams.converter();
            if (run.converterBytes.isEmpty())
                throw StepFailure(failure::FileNotFound);
        })) {
        outcome.interruption = conversion::unpreparedReason(procedure.lastFailure());
        return;
    }
    // What keeps the temporary folder from holding the converter (missing, read-only, a file, not
    // private) is the user's to mend, not a fault of the program's to report.
    procedure.step(114, [&run, &outcome] {
        try {
            run.converter.emplace(run.converterBytes);
        } catch (const StepFailure& error) {
            outcome.interruption = conversion::unwritableReason(temporaryFolder(), error.description());
        }
    });
    if (!run.converter && outcome.interruption.isEmpty())
        outcome.interruption = conversion::unpreparedReason(procedure.lastFailure());
    if (run.converter && m_seams.startFromMemory)
        if (std::optional<QString> failed = run.converter->runFromMemory(0))
            outcome.interruption = *failed;
}

// The converter takes a while to load: it does so on another core while the window plans the rows.
void ConversionRun::startEarly(Run& run) {
    if (!run.converter || !run.ledger.outcome().interruption.isEmpty())
        return;
    run.waiting = startConverter(run);
    // A start that failed is tried again, and told, only if some row needs the converter.
    run.ledger.outcome().interruption.clear();
}

void ConversionRun::planRows(Run& run) {
    // With subfolders kept, the rows are mirrored from the deepest folder that holds them all.
    const output_paths::OutputChoice choice = run.order.choice.forRows(run.order.inputs);
    run.ledger.plan(
        conversion::planRows(run.order.inputs,
                             [&choice](const QString& input) { return choice.outputPathFor(input); }),
        choice.updates(), conversion::rowOptions(choice));
}

void ConversionRun::convertRows(GuardedProcedure& procedure, Run& run) {
    // Without a converter of our own nothing is started; the closing message says why.
    if (!run.converter)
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
    const bool goOn = !m_stop.isRequested() && run.ledger.outcome().interruption.isEmpty();
    const QByteArray rows = run.ledger.rowsForNextConverter(goOn);
    if (!run.ledger.anySent() && !converter)
        return false;
    if (!converter)
        converter = startConverter(run);
    if (!converter)
        return false;
    run.ledger.converterStarted();

    showProgress(run, progress);
    const RowSession::Handlers handlers{
        [&](const std::vector<pellucine::rows::Record>& records) {
            for (const pellucine::rows::Record& record : records)
                run.ledger.take(record);
            showProgress(run, progress);
        },
        [&] {
            if (progress.named != 0)
                showWaitingTick({bar(), progress.text, progress.startValue, run.ledger.rows()},
                                ++progress.ticks);
        }};
    const RowSession::End end =
        RowSession(*converter, m_stop, {.tick = m_seams.waitTick}).run(rows, handlers);
    if (end.killed)
        removeWhatItLeft(run, converter->processId());
    if (end.stopped || !run.ledger.rowsLeft())
        return false;
    // It ended without the outcomes of some rows: those it held fail, the others go to the next one.
    removeWhatItLeft(run, converter->processId());
    return run.ledger.converterEnded(end.status.code);
}

// The bar names the first row still converting (or the next to start) with how many rows are done,
// and the wait's count and creep follow that row from when it was first named.
void ConversionRun::showProgress(Run& run, Progress& progress) {
    const int named = run.ledger.namedRow();
    if (named == 0)
        return;
    const int rows = run.ledger.rows();
    const int count = run.ledger.count();
    const QString text = conversion::processingText(run.ledger.plan(named).input, count, rows);
    if (named != progress.named) {
        progress.named = named;
        progress.ticks = 0;
    }
    if (text == progress.text)
        return;
    progress.text = text;
    const double value = conversion::progressValue(count, rows);
    progress.startValue = roundHalfEven(value);
    bar().setProgressValue(value);
    bar().setProgressText(text);
}

std::unique_ptr<RowConverter> ConversionRun::startConverter(Run& run) {
    StagedConverter::Started started = run.converter->start(conversion::rowModeArguments());
    if (!started.converter)
        run.ledger.outcome().interruption = started.failure;
    return std::move(started.converter);
}

// A converter that died mid-row (a crash, or killed after a stop's grace) may leave the temporary files of
// the rows it held beside their outputs: the window removes those its names mark as that converter's,
// and names any it can't.
void ConversionRun::removeWhatItLeft(Run& run, qint64 converterId) {
    std::set<QString> folders;
    for (const int row : run.ledger.held()) {
        const QString output = run.ledger.plan(row).output;
        folders.insert(paths::FolderOf(output));
        // A result goes where the output's links lead, and so does its temporary file.
        const QString target = QFileInfo(output).canonicalFilePath();
        if (!target.isEmpty())
            folders.insert(paths::FolderOf(target));
    }
    for (const QString& folder : folders)
        run.ledger.outcome().leftBehind += files::removeFilesNamed(
            folder, conversion::temporaryFilePrefix(converterId), conversion::temporaryFileSuffix());
}

void ConversionRun::finish(GuardedProcedure& procedure, Run& run,
                           std::optional<WindowActivity::During>& converting) {
    procedure.step(144, [&run] {
        if (run.converter)
            run.converter->remove();
    });
    // The hourglass goes before the closing message, as the run is over.
    procedure.step(146, [&converting] { converting.reset(); });
    procedure.step(148, [this] { bar().setProgressValue(0); });
    procedure.step(150, [this] { bar().setProgressText(ProgressSink::RestingText); });
    procedure.step(151, [&run, this] { m_controls.showResults(run.order.inputs, run.ledger.resultTexts()); });
    procedure.step(152, [&run, this] { tellHowItEnded(run); });
}

void ConversionRun::tellHowItEnded(const Run& run) {
    const conversion::ClosingMessage closing = conversion::closingMessage(run.ledger.closingOutcome());
    if (closing.details.isEmpty())
        tell(closing.text);
    else if (run.ledger.failureLog().isEmpty())
        m_dialogs.messageWithDetails(&m_controls.window, applicationTitle(), closing.text, closing.details);
    else
        m_dialogs.messageWithAction(&m_controls.window, applicationTitle(), closing.text, closing.details,
                                    SaveFailuresCaption, [&run, this] { saveFailureList(run); });
}

// Where the results went, or beside the first row that failed: where the user looks for them.
void ConversionRun::saveFailureList(const Run& run) {
    const output_paths::OutputChoice& choice = run.order.choice;
    const std::vector<conversion::RowFailure> failures = run.ledger.closingOutcome().failures;
    const QString folder = choice.place == output_paths::OutputChoice::Place::ChosenFolder || failures.empty()
                               ? choice.folderText
                               : paths::FolderOf(failures.front().inputPath);
    const QString path = m_dialogs.saveFile(&m_controls.window, SaveFailuresTitle, folder);
    if (path.isEmpty())
        return;
    QSaveFile file(path);
    const QByteArray log = run.ledger.failureLog();
    if (!file.open(QIODevice::WriteOnly) || file.write(log) != log.size() || !file.commit())
        tell(conversion::unsavedFailureListReason(path, file.errorString()));
}

// While a run goes on its button stops it, and so does Escape.
void ConversionRun::showConverting(bool converting) {
    m_controls.pushButton2.setText(converting ? StopCaption : m_startCaption);
    m_escape->setEnabled(converting);
}

void ConversionRun::tell(const QString& text) {
    showPlainMessage(m_dialogs, &m_controls.window, text);
}
