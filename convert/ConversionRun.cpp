#include "ConversionRun.h"

#include "ApplicationTitle.h"
#include "ConverterStaging.h"
#include "Dialogs.h"
#include "EmbeddedConverter.h"
#include "ErrorReport.h"
#include "FileList.h"
#include "PathHelpers.h"
#include "Pointer.h"
#include "ProcessRunner.h"
#include "ProgressBar.h"
#include "ProgressSink.h"
#include "StepFailure.h"

#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

class ProgressBarSink final : public ProgressSink {
public:
    explicit ProgressBarSink(ProgressBar& bar) : m_bar(bar) {}
    QString text() const override { return m_bar.progressText(); }
    void setText(const QString& text) override { m_bar.setProgressText(text); }
    double value() const override { return m_bar.progressValue(); }
    void setValue(double value) override { m_bar.setProgressValue(value); }

private:
    ProgressBar& m_bar;
};

void pumpEvents() {
    QCoreApplication::processEvents();
}

// Keeps the first failure's description for the closing message, then lets the error report
// show it as usual.
template <typename Step> auto remembering(QString& description, Step step) {
    return [&description, step] {
        try {
            step();
        } catch (const std::exception& failure) {
            if (description.isEmpty())
                description = GuardedProcedure::describe(failure);
            throw;
        }
    };
}

QString readErrorOutput(const QString& path) {
    constexpr qint64 Enough = 4096; // the converter writes one line
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.read(Enough)) : QString();
}

} // namespace

ConversionRun::ConversionRun(const Controls& controls, Dialogs& dialogs, ErrorReport& report)
    : m_controls(controls), m_dialogs(dialogs), m_report(report),
      m_bar(std::make_unique<ProgressBarSink>(controls.progressBar1)) {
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
    } else if (!procedure.test(106, [this] {
                   return paths::IsFolder(m_controls.text1.text()) || m_controls.option2.isChecked();
               })) {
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
    QString& failure = run.outcome.stagingFailure;
    procedure.step(112, remembering(failure, [&run] { run.converter = readEmbeddedConverter(); }));
    run.staged = procedure.step(114, remembering(failure, [&run] {
                                    if (run.converter.isEmpty())
                                        throw StepFailure(failure::FileNotFound);
                                    run.converterPath = ConverterPath();
                                    StageConverter(run.converter, run.converterPath);
                                }));
    procedure.step(116, [&run] { run.commandLinePath = conversion::commandLinePath(run.converterPath); });
}

void ConversionRun::convertRow(GuardedProcedure& procedure, Run& run, int row) {
    QString inputPath;
    procedure.step(120, [&] { inputPath = filelist::FileListRowText(m_controls.listView1, row); });
    procedure.step(122, [&] { m_bar->setValue(conversion::progressValue(row, rowCount())); });
    procedure.step(124,
                   [&] { m_bar->setText(QStringLiteral("Processing: ") + paths::FileNameOf(inputPath)); });
    procedure.step(126, pumpEvents);
    procedure.step(128, [this] { pointer::set(m_controls.window, pointer::Hourglass); });

    // The option and the folder text are read afresh for every row: the user may change them mid-run.
    std::optional<QString> outputPath;
    if (procedure.test(130, [this] { return m_controls.option1.isChecked(); }))
        procedure.step(
            132, [&] { outputPath = conversion::outputPathInFolder(m_controls.text1.text(), inputPath); });
    else if (procedure.test(134, [this] { return m_controls.option2.isChecked(); }))
        procedure.step(136, [&] { outputPath = conversion::outputPathBesideInput(inputPath); });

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
    const int result = RunProcessAndWait(run.commandLinePath + QLatin1Char(' ') + arguments, Hidden,
                                         m_bar.get(), m_bar->text(), roundHalfEven(m_bar->value()),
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
    procedure.step(148, [this] { m_bar->setValue(0); });
    procedure.step(150, [this] { m_bar->setText(ProgressBar::RestingText); });
    procedure.step(152, [&run, this] { tell(conversion::closingMessage(run.outcome)); });
}

void ConversionRun::tell(const QString& text) {
    m_dialogs.message(&m_controls.window, applicationTitle(), text, MessageButtons::Ok, MessageIcon::None);
}

int ConversionRun::rowCount() const {
    return filelist::FileListRowCount(m_controls.listView1);
}
