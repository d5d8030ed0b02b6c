#include "convert/ConversionRun.h"

#include "convert/ConverterStaging.h"
#include "platform/Dialogs.h"
#include "platform/NativePath.h"
#include "platform/StepFailure.h"
#include "shell/ErrorReport.h"
#include "shell/EventPump.h"
#include "shell/PathHelpers.h"
#include "shell/PlainMessage.h"
#include "shell/ProgressSink.h"
#include "shell/WindowActivity.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QShortcut>
#include <QStyleHints>

namespace {

QString readErrorOutput(const QString& path) {
    constexpr qint64 Enough = 4096; // the converter writes one line
    QFile file(path);
    // Decoded as paths are, so that the input's name in it reads exactly as the row's.
    return file.open(QIODevice::ReadOnly) ? decodePath(file.read(Enough)) : QString();
}

// A result kept in its subfolder may be the first to go there: its folder is made, parents and all.
std::optional<QString> makeFolderFor(const QString& outputPath) {
    const QString folder = paths::FolderOf(outputPath);
    if (folder.isEmpty() || paths::IsFolder(folder) || QDir().mkpath(folder))
        return std::nullopt;
    return QStringLiteral("its folder ") + folder + QStringLiteral(" could not be made");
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
        procedure.step(118, [&run] {
            run.rows = static_cast<int>(run.order.inputs.size());
            run.listed.emplace(run.order.inputs);
            run.outcome.files = run.listed->fileCount();
        });
        for (int row = 1; row <= run.rows && !m_stop.isRequested() && run.outcome.interruption.isEmpty();
             ++row)
            convertRow(procedure, run, row);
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

void ConversionRun::convertRow(GuardedProcedure& procedure, Run& run, int row) {
    QString inputPath;
    QString progressText;
    const int rows = run.rows;
    procedure.step(120, [&] { inputPath = run.order.inputs.at(row - 1); });
    procedure.step(122, [&] { bar().setProgressValue(conversion::progressValue(row, rows)); });
    procedure.step(124, [&] {
        progressText = conversion::processingText(inputPath, row, rows);
        bar().setProgressText(progressText);
    });
    procedure.step(126, pumpEvents);

    // From the option and the folder text as they stood at Start.
    const std::optional<QString> outputPath = procedure.value(
        130, [&] { return run.order.outputPathFor(inputPath); }, std::optional<QString>());
    // Without a converter of our own nothing is started; the closing message says why.
    if (!run.staged || m_stop.isRequested() || !run.listed)
        return;
    // A file listed twice is converted once: what its first row did stands for both.
    if (run.listed->isRepeated(row))
        return;
    if (!outputPath) {
        run.outcome.failures.push_back({inputPath, conversion::noOutputOptionReason()});
        return;
    }
    if (const std::optional<QString> listedInput = run.listed->otherInputAt(*outputPath, row)) {
        run.outcome.failures.push_back({inputPath, conversion::listedInputReason(*listedInput)});
        return;
    }
    if (const std::optional<QString> earlier = run.written.writerOf(*outputPath)) {
        run.outcome.failures.push_back({inputPath, conversion::collisionReason(*outputPath, *earlier)});
        return;
    }
    if (const std::optional<QString> unmade = makeFolderFor(*outputPath)) {
        run.outcome.failures.push_back({inputPath, *unmade});
        return;
    }
    if (!procedure.step(140, [&] { runConverter(run, row, inputPath, *outputPath, progressText); }))
        run.outcome.failures.push_back({inputPath, QString()});
}

void ConversionRun::runConverter(Run& run, int row, const QString& inputPath, const QString& outputPath,
                                 const QString& progressText) {
    const WaitProgress progress{bar(), progressText, roundHalfEven(conversion::progressValue(row, run.rows)),
                                run.rows};
    const std::optional<WaitOutcome> outcome = startAndWait(
        run, conversion::converterArguments(outputPath, inputPath, run.order.converterOptions), progress);
    if (!outcome || outcome->end == WaitOutcome::End::Stopped)
        return; // neither converted nor failed: the run can't go on, or the user stopped it
    const std::optional<QString> reason =
        conversion::failureReason(inputPath, *outcome, paths::FileExists(outputPath),
                                  readErrorOutput(errorOutputPathFor(run.converterPath)));
    if (reason) {
        run.outcome.failures.push_back({inputPath, *reason});
        return;
    }
    ++run.outcome.converted;
    run.written.record(outputPath, inputPath);
}

std::optional<WaitOutcome> ConversionRun::startAndWait(Run& run, const QStringList& arguments,
                                                       const WaitProgress& progress) {
    const RunnerOptions options{
        .tick = m_seams.waitTick, .errorOutputPath = errorOutputPathFor(run.converterPath), .stop = &m_stop};
    std::optional<WaitOutcome> outcome;
    // A converter taken away as it started is written again, and one the temporary folder won't
    // let run is run from memory; each once at most.
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (!converterInPlace(run))
            return std::nullopt;
        outcome = RunProcessAndWait({run.converterPath, arguments, run.inMemory ? &*run.inMemory : nullptr},
                                    progress, options);
        if (outcome->end != WaitOutcome::End::NotStarted)
            break;
        if (!paths::FileExists(run.converterPath))
            continue;
        if (run.inMemory || !conversion::cannotRunThere(outcome->code))
            break;
        if (!runFromMemory(run, outcome->code))
            return std::nullopt;
    }
    if (!run.inMemory || run.startedFromMemory)
        return outcome;
    if (outcome->end == WaitOutcome::End::NotStarted) {
        // Neither way works: one message says so, instead of one failure per row.
        run.outcome.interruption = conversion::unstartableReason(
            temporaryFolder(), qt_error_string(run.stagedStartError), qt_error_string(outcome->code));
        return std::nullopt;
    }
    run.startedFromMemory = true;
    return outcome;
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
    procedure.step(152, [&run, this] { tell(conversion::closingMessage(run.outcome)); });
}

// While a run goes on its button stops it, and so does Escape.
void ConversionRun::showConverting(bool converting) {
    m_controls.pushButton2.setText(converting ? StopCaption : m_startCaption);
    m_escape->setEnabled(converting);
}

void ConversionRun::tell(const QString& text) {
    showPlainMessage(m_dialogs, &m_controls.window, text);
}
