#include "convert/RunDecisions.h"

#include "convert/ProcessRunner.h"
#include "platform/StepFailure.h"

#include <QStringList>

namespace conversion {

namespace {

constexpr qsizetype NamedFailures = 10;
constexpr qsizetype LongestReason = 200;

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString firstLineOf(const QString& text) {
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            return trimmed.left(LongestReason);
    }
    return QString();
}

QString withoutPrefix(const QString& text, const QString& prefix) {
    return text.startsWith(prefix) ? text.mid(prefix.size()) : text;
}

// The converter's one line names itself and the input; the closing message names the input already.
QString converterReason(const QString& errorOutput, const QString& inputPath) {
    const QString line = withoutPrefix(firstLineOf(errorOutput), QStringLiteral("pellucine-convert: "));
    return withoutPrefix(line, inputPath + QStringLiteral(": "));
}

QString filesCounted(int count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
}

} // namespace

QString commandLinePath(const QString& converterPath) {
    return quoted(converterPath);
}

QString argumentText(const QString& outputPath, const QString& inputPath) {
    return QStringLiteral("-out tiff -o ") + quoted(outputPath) + QLatin1Char(' ') + quoted(inputPath);
}

double progressValue(int row, int rows) {
    if (rows == 0)
        throw StepFailure(failure::DivisionByZero);
    return static_cast<double>(row) / rows * 100;
}

std::optional<QString> failureReason(const QString& inputPath, int result, bool outputWritten,
                                     const QString& errorOutput) {
    if (const std::optional<int> error = startFailureError(result))
        return QStringLiteral("the converter could not be started (") + qt_error_string(*error) +
               QLatin1Char(')');
    const QString said = converterReason(errorOutput, inputPath);
    if (result != 0)
        return said.isEmpty()
                   ? QStringLiteral("the converter ended with exit code ") + QString::number(result)
                   : said;
    if (!outputWritten)
        return said.isEmpty() ? QStringLiteral("the converter wrote no output file") : said;
    return std::nullopt;
}

QString noOutputOptionReason() {
    return QStringLiteral("no output option is selected");
}

QString closingMessage(const RunOutcome& outcome) {
    QString message = QStringLiteral("Done.");
    if (!outcome.stagingFailure.isEmpty())
        return message +
               QStringLiteral("\n\nThe converter could not be prepared, so no file was converted: ") +
               outcome.stagingFailure;
    if (outcome.failures.empty())
        return message;

    const auto failed = static_cast<qsizetype>(outcome.failures.size());
    message += QStringLiteral("\n\n") + QString::number(failed) + QStringLiteral(" of ") +
               filesCounted(outcome.files) + QStringLiteral(" could not be converted:");
    for (qsizetype i = 0; i < std::min(failed, NamedFailures); ++i) {
        const RowFailure& row = outcome.failures[static_cast<size_t>(i)];
        message += QLatin1Char('\n') + row.inputPath;
        if (!row.reason.isEmpty())
            message += QStringLiteral(": ") + row.reason;
    }
    if (failed > NamedFailures)
        message +=
            QStringLiteral("\nand ") + QString::number(failed - NamedFailures) + QStringLiteral(" more");
    return message;
}

} // namespace conversion
