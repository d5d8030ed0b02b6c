#include "convert/RunDecisions.h"

#include "platform/StepFailure.h"
#include "shell/PathHelpers.h"

#include <cerrno>

namespace conversion {

namespace {

constexpr qsizetype NamedFailures = 10;
constexpr qsizetype LongestReason = 200;

QString firstLineOf(const QString& text) {
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return QString();
}

// The converter's one line is "pellucine-convert: " + the input + ": " + the reason. The input is
// known, so it is taken off whole, whatever it holds (a newline, a ": ", a quote).
QString converterReason(const QString& errorOutput, const QString& inputPath) {
    const QString prefix = QStringLiteral("pellucine-convert: ") + inputPath + QStringLiteral(": ");
    const QString said = errorOutput.startsWith(prefix) ? firstLineOf(errorOutput.mid(prefix.size()))
                                                        : firstLineOf(errorOutput);
    return said.left(LongestReason);
}

// What the converter's exit status says when it said nothing itself: it always prints its reason,
// so the window tells apart only a command line it did not understand and a signal.
QString exitStatusReason(int code) {
    constexpr int UsageStatus = 2; // the usual status of a command line not understood
    constexpr int SignalBase = 128;
    if (code == UsageStatus)
        return QStringLiteral("the converter did not understand its command line");
    if (code > SignalBase)
        return QStringLiteral("the converter was ended by signal ") + QString::number(code - SignalBase);
    return QStringLiteral("the converter failed (exit status ") + QString::number(code) + QLatin1Char(')');
}

QString filesCounted(int count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
}

QString failureList(const RunOutcome& outcome) {
    const auto failed = static_cast<qsizetype>(outcome.failures.size());
    QString list = QString::number(failed) + QStringLiteral(" of ") + filesCounted(outcome.files) +
                   QStringLiteral(" could not be converted:");
    for (qsizetype i = 0; i < std::min(failed, NamedFailures); ++i) {
        const RowFailure& row = outcome.failures[static_cast<size_t>(i)];
        list += QLatin1Char('\n') + row.inputPath;
        if (!row.reason.isEmpty())
            list += QStringLiteral(": ") + row.reason;
    }
    if (failed > NamedFailures)
        list += QStringLiteral("\nand ") + QString::number(failed - NamedFailures) + QStringLiteral(" more");
    return list;
}

} // namespace

QStringList converterArguments(const QString& outputPath, const QString& inputPath,
                               const QStringList& options) {
    return QStringList{QStringLiteral("-out"), QStringLiteral("tiff"), QStringLiteral("-o"), outputPath} +
           options + QStringList{QStringLiteral("--"), inputPath};
}

QString processingText(const QString& inputPath, int row, int rows) {
    return QStringLiteral("Processing: ") + paths::FileNameOf(inputPath) +
           QStringLiteral(" (%1 of %2)").arg(row).arg(rows);
}

double progressValue(int row, int rows) {
    if (rows == 0)
        throw StepFailure(failure::DivisionByZero);
    return static_cast<double>(row) / rows * 100;
}

std::optional<QString> failureReason(const QString& inputPath, const WaitOutcome& outcome, bool outputWritten,
                                     const QString& errorOutput) {
    switch (outcome.end) {
    case WaitOutcome::End::NotStarted:
        return QStringLiteral("the converter could not be started (") + qt_error_string(outcome.code) +
               QLatin1Char(')');
    case WaitOutcome::End::Stopped:
        return std::nullopt;
    case WaitOutcome::End::StatusLost:
        // Whatever it wrote can't be trusted without its status.
        return QStringLiteral("the converter's exit status was lost (") + qt_error_string(outcome.code) +
               QLatin1Char(')');
    case WaitOutcome::End::Exited:
        break;
    }
    const QString said = converterReason(errorOutput, inputPath);
    if (outcome.code != 0)
        return said.isEmpty() ? exitStatusReason(outcome.code) : said;
    if (!outputWritten)
        return said.isEmpty() ? QStringLiteral("the converter wrote no output file") : said;
    return std::nullopt;
}

QString noOutputOptionReason() {
    return QStringLiteral("no output option is selected");
}

std::optional<QString> WrittenOutputs::writerOf(const QString& outputPath) const {
    const std::optional<files::FileId> id = files::fileIdOf(outputPath);
    if (!id)
        return std::nullopt;
    const auto found = m_writers.find(*id);
    return found == m_writers.end() ? std::nullopt : std::optional(found->second);
}

void WrittenOutputs::record(const QString& outputPath, const QString& inputPath) {
    if (const std::optional<files::FileId> id = files::fileIdOf(outputPath))
        m_writers[*id] = inputPath;
}

QString collisionReason(const QString& outputPath, const QString& earlierInput) {
    return QStringLiteral("not converted: its result ") + outputPath +
           QStringLiteral(" would replace the result of ") + earlierInput;
}

ListedInputs::ListedInputs(const QStringList& inputs) : m_inputs(inputs) {
    m_ids.reserve(static_cast<size_t>(inputs.size()));
    for (qsizetype row = 0; row < inputs.size(); ++row) {
        const std::optional<files::FileId> id = files::fileIdOf(inputs[row]);
        m_ids.push_back(id);
        // A row whose file can't be found is a file of its own: the converter says what is wrong.
        if (!id || m_firstRow.try_emplace(*id, static_cast<int>(row)).second)
            ++m_fileCount;
    }
}

bool ListedInputs::isRepeated(int row) const {
    const std::optional<files::FileId>& id = m_ids.at(static_cast<size_t>(row - 1));
    return id && m_firstRow.at(*id) != row - 1;
}

std::optional<QString> ListedInputs::otherInputAt(const QString& outputPath, int row) const {
    const std::optional<files::FileId> id = files::fileIdOf(outputPath);
    if (!id || *id == m_ids.at(static_cast<size_t>(row - 1)))
        return std::nullopt; // a row's own input as its output is the converter's to refuse
    const auto found = m_firstRow.find(*id);
    return found == m_firstRow.end() ? std::nullopt : std::optional(m_inputs.at(found->second));
}

QString listedInputReason(const QString& listedInput) {
    return QStringLiteral("not converted: its result would replace ") + listedInput +
           QStringLiteral(", which is in the list too");
}

QString lostConverterReason(const QString& failure) {
    return QStringLiteral("the converter was taken out of the temporary folder and could not be written "
                          "again (") +
           failure + QStringLiteral(").");
}

QString unpreparedReason(const QString& failure) {
    return QStringLiteral("the converter could not be prepared (") + failure + QStringLiteral(").");
}

QString unwritableReason(const QString& temporaryFolder, const QString& failure) {
    return QStringLiteral("the converter could not be written to the temporary folder ") + temporaryFolder +
           QStringLiteral(" (") + failure +
           QStringLiteral("). Set TEMP to a folder of your own that you can write to.");
}

QString unstartableReason(const QString& temporaryFolder, const QString& fromFolder,
                          const QString& fromMemory) {
    return QStringLiteral("the converter could be started neither from the temporary folder ") +
           temporaryFolder + QStringLiteral(" (") + fromFolder + QStringLiteral(") nor from memory (") +
           fromMemory + QStringLiteral(").");
}

bool cannotRunThere(int error) {
    return error == EACCES || error == EPERM;
}

QString closingMessage(const RunOutcome& outcome) {
    const QString converted =
        QStringLiteral("%1 of %2 files were converted.").arg(outcome.converted).arg(outcome.files);
    QString message;
    if (!outcome.interruption.isEmpty())
        message = outcome.converted == 0 ? QStringLiteral("No file was converted: ") + outcome.interruption
                                         : QStringLiteral("Stopped: ") + outcome.interruption +
                                               QStringLiteral("\n\n") + converted;
    else
        message = outcome.stopped ? QStringLiteral("Stopped.\n\n") + converted : QStringLiteral("Done.");
    if (!outcome.failures.empty())
        message += QStringLiteral("\n\n") + failureList(outcome);
    return message;
}

} // namespace conversion
