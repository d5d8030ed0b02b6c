#include "convert/ConversionRun.h"

#include "convert/ConverterStaging.h"
#include "convert/EmbeddedConverter.h"
#include "convert/ProcessRunner.h"
#include "filelist/FileListController.h"
#include "options/OutputOptions.h"
#include "platform/Dialogs.h"
#include "platform/Pointer.h"
#include "platform/StepFailure.h"
#include "shell/ApplicationTitle.h"
#include "shell/ErrorReport.h"
#include "shell/EventPump.h"
#include "shell/PathHelpers.h"
#include "shell/ProgressSink.h"

#include <QFile>
#include <QPushButton>

namespace {

QString readErrorOutput(const QString& path) {
    constexpr qint64 Enough = 4096; // the converter writes one line
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.read(Enough)) : QString();
}

} // namespace

ConversionRun::ConversionRun(const Controls& controls, Dialogs& dialogs, ErrorReport& report)
    : m_controls(controls), m_dialogs(dialogs), m_report(report) {
    connect(&m_controls.pushButton2, &QPushButton::clicked, this, &ConversionRun::PushButton2_Click);
}

ConversionRun::~ConversionRun() = default;

void ConversionRun::PushButton2_Click() {
    GuardedProcedure procedure(m_report, procedure_id::StartConverting);
    try {
        startConverting(procedure);
    } catch (const WaitAbandoned&) {
        // The application is quitting: the run stops where it is, the converter of the current
        // row goes on by itself and the staged converter stays for the next run to check.
    }
}

void ConversionRun::startConverting(GuardedProcedure& procedure) {
    if (procedure.value(
            100, [this] { return m_isConverting; }, false))
        return;
    procedure.step(102, [this] { m_isConverting = true; });
    if (!procedure.test(104, [this] { return rowCount() >= 1; })) {
        procedure.step(156, [this] { tell(QStringLiteral("No files added.")); });
    } else if (!procedure.test(106, [this] { return m_controls.outputOptions.hasOutputFolder(); })) {
        procedure.step(
            154, [this] { tell(QStringLiteral("Folder does not exist. Please select another folder.")); });
    } else {
        procedure.step(108, pumpEvents);
        procedure.step(110, [this] { pointer::set(m_controls.window, pointer::Hourglass); });
        Run run;
        stageConverter(procedure, run);
        int rows = 0;
        procedure.step(118, [&] { rows = rowCount(); });
        run.outcome.files = rows;
        for (int row = 1; row <= rows; ++row)
            convertRow(procedure, run, row);
        finish(procedure, run);
    }
    procedure.step(158, [this] { m_isConverting = false; });
}

void ConversionRun::stageConverter(GuardedProcedure& procedure, Run& run) {
    // The closing message tells the first reason the converter could not be prepared.
    QString& failure = run.outcome.stagingFailure;
    if (!procedure.step(112, [&run] { run.converter = readEmbeddedConverter(); }))
        failure = procedure.lastFailure();
    run.staged = procedure.step(114, [&run] {
        if (run.converter.isEmpty())
            throw StepFailure(failure::FileNotFound);
        run.converterPath = ConverterPath();
        StageConverter(run.converter, run.converterPath);
    });
    if (!run.staged && failure.isEmpty())
        failure = procedure.lastFailure();
    procedure.step(116, [&run] { run.commandLinePath = conversion::commandLinePath(run.converterPath); });
}

void ConversionRun::convertRow(GuardedProcedure& procedure, Run& run, int row) {
    QString inputPath;
    procedure.step(120, [&] { inputPath = m_controls.fileList.rowText(row); });
    procedure.step(122, [&] { bar().setProgressValue(conversion::progressValue(row, rowCount())); });
    procedure.step(
        124, [&] { bar().setProgressText(QStringLiteral("Processing: ") + paths::FileNameOf(inputPath)); });
    procedure.step(126, pumpEvents);
    procedure.step(128, [this] { pointer::set(m_controls.window, pointer::Hourglass); });

    // The option and the folder text are read afresh for every row: the user may change them mid-run.
    const std::optional<QString> outputPath = procedure.value(
        130, [&] { return m_controls.outputOptions.outputPathFor(inputPath); }, std::optional<QString>());

    QString arguments;
    procedure.step(138,
                   [&] { arguments = conversion::argumentText(outputPath.value_or(QString()), inputPath); });
    // Without a converter of our own nothing is started; the closing message says why.
    if (!run.staged)
        return;
    if (!outputPath) {
        run.outcome.failures.push_back({inputPath, conversion::noOutputOptionReason()});
        return;
    }
    if (!procedure.step(140, [&] { runConverter(run, inputPath, *outputPath, arguments); }))
        run.outcome.failures.push_back({inputPath, QString()});
}

void ConversionRun::runConverter(Run& run, const QString& inputPath, const QString& outputPath,
                                 const QString& arguments) {
    // Every running copy of the program stages under the same name, and another copy's run may
    // have ended and removed it since.
    if (!paths::FileExists(run.converterPath))
        StageConverter(run.converter, run.converterPath);
    const QString errorOutputPath = errorOutputPathFor(run.converterPath);
    constexpr int Hidden = 0;
    const int result = RunProcessAndWait(run.commandLinePath + QLatin1Char(' ') + arguments, Hidden, &bar(),
                                         bar().progressText(), roundHalfEven(bar().progressValue()),
                                         rowCount(), RunnerOptions{.errorOutputPath = errorOutputPath});
    const std::optional<QString> reason = conversion::failureReason(
        inputPath, result, paths::FileExists(outputPath), readErrorOutput(errorOutputPath));
    if (reason)
        run.outcome.failures.push_back({inputPath, *reason});
}

void ConversionRun::finish(GuardedProcedure& procedure, Run& run) {
    procedure.step(144, [&run] {
        if (run.converterPath.isEmpty())
            return;
        RemoveFile(run.converterPath);
        RemoveFile(errorOutputPathFor(run.converterPath));
    });
    procedure.step(146, [this] { pointer::set(m_controls.window, pointer::Default); });
    procedure.step(148, [this] { bar().setProgressValue(0); });
    procedure.step(150, [this] { bar().setProgressText(ProgressSink::RestingText); });
    procedure.step(152, [&run, this] { tell(conversion::closingMessage(run.outcome)); });
}

void ConversionRun::tell(const QString& text) {
    m_dialogs.message(&m_controls.window, applicationTitle(), text, MessageButtons::Ok, MessageIcon::None);
}

int ConversionRun::rowCount() const {
    return m_controls.fileList.rowCount();
}
