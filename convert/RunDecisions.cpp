#include "convert/RunDecisions.h"

#include "platform/StepFailure.h"
#include "shell/PathHelpers.h"

#include <QDir>

#include <algorithm>
#include <cerrno>

namespace conversion {

namespace {

constexpr qsizetype NamedFailures = 10;

// "by signal 9", "with exit status 2".
QString endedAs(int exitCode) {
    constexpr int SignalBase = 128;
    return exitCode > SignalBase ? QStringLiteral("by signal ") + QString::number(exitCode - SignalBase)
                                 : QStringLiteral("with exit status ") + QString::number(exitCode);
}

QString filesCounted(int count) {
    return QString::number(count) + (count == 1 ? QStringLiteral(" file") : QStringLiteral(" files"));
}

QString namedLine(const RowFailure& row) {
    return row.reason.isEmpty() ? row.inputPath : row.inputPath + QStringLiteral(": ") + row.reason;
}

// The first rows named, in row order, and a pointer to the rest in the details.
QString firstNamed(const std::vector<RowFailure>& named) {
    const auto count = static_cast<qsizetype>(named.size());
    QString list;
    for (qsizetype i = 0; i < std::min(count, NamedFailures); ++i)
        list += QLatin1Char('\n') + namedLine(named[static_cast<size_t>(i)]);
    if (count > NamedFailures)
        list += QStringLiteral("\nand ") + QString::number(count - NamedFailures) +
                QStringLiteral(" more, every one in the details");
    return list;
}

// "38 of 40 files converted, 1 up to date, 2 could not be converted": what a finished run did.
QString counts(const RunOutcome& outcome, qsizetype failed) {
    QString line = QString::number(outcome.converted) + QStringLiteral(" of ") + filesCounted(outcome.files) +
                   QStringLiteral(" converted");
    if (outcome.upToDate > 0)
        line += QStringLiteral(", ") + QString::number(outcome.upToDate) + QStringLiteral(" up to date");
    if (outcome.repeated > 0)
        line += QStringLiteral(", ") + QString::number(outcome.repeated) +
                QStringLiteral(" listed more than once");
    if (failed > 0)
        line += QStringLiteral(", ") + QString::number(failed) + QStringLiteral(" could not be converted");
    return line;
}

} // namespace

QString processingText(const QString& inputPath, int row, int rows) {
    return QStringLiteral("Processing: ") + paths::FileNameOf(inputPath) +
           QStringLiteral(" (%1 of %2)").arg(row).arg(rows);
}

double progressValue(int row, int rows) {
    if (rows == 0)
        throw StepFailure(failure::DivisionByZero);
    return static_cast<double>(row) / rows * 100;
}

QString noOutputOptionReason() {
    return QStringLiteral("no output option is selected");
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
        if (id)
            m_firstRow.try_emplace(*id, static_cast<int>(row));
    }
}

std::optional<QString> ListedInputs::otherInputAt(const std::optional<files::FileId>& outputId,
                                                  int row) const {
    if (!outputId || *outputId == m_ids.at(static_cast<size_t>(row - 1)))
        return std::nullopt; // a row's own input as its output is the converter's to refuse
    const auto found = m_firstRow.find(*outputId);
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

QString unstartedReason(const QString& failure) {
    return QStringLiteral("the converter could not be started (") + failure + QStringLiteral(").");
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

ClosingMessage closingMessage(const RunOutcome& outcome) {
    std::vector<RowFailure> named = outcome.failures;
    std::stable_sort(named.begin(), named.end(),
                     [](const RowFailure& a, const RowFailure& b) { return a.row < b.row; });
    const qsizetype failed = static_cast<qsizetype>(named.size()) - outcome.repeated;
    ClosingMessage message;
    for (const RowFailure& row : named)
        message.details += namedLine(row) + QLatin1Char('\n');
    const QString converted =
        QStringLiteral("%1 of %2 files were converted.").arg(outcome.converted).arg(outcome.files);
    if (!outcome.interruption.isEmpty()) {
        message.text =
            outcome.converted == 0
                ? QStringLiteral("No file was converted: ") + outcome.interruption
                : QStringLiteral("Stopped: ") + outcome.interruption + QStringLiteral("\n\n") + converted;
    } else if (outcome.stopped) {
        message.text = QStringLiteral("Stopped.\n\n") + converted;
    } else if (named.empty()) {
        return {QStringLiteral("Done.\n") + QString::number(outcome.converted) +
                    QStringLiteral(" converted, ") + QString::number(outcome.upToDate) +
                    QStringLiteral(" up to date."),
                QString()};
    } else {
        message.text = counts(outcome, failed) + QLatin1Char(':') + firstNamed(named);
        return message;
    }
    if (!named.empty())
        message.text += QStringLiteral("\n\n") + QString::number(failed) + QStringLiteral(" of ") +
                        filesCounted(outcome.files) + QStringLiteral(" could not be converted:") +
                        firstNamed(named);
    return message;
}

QString converterKeptEndingReason(int exitCode) {
    return QStringLiteral("the converter ended unexpectedly three times, the last time ") +
           endedAs(exitCode) + QLatin1Char('.');
}

QStringList rowModeArguments(const QStringList& options) {
    return QStringList{QStringLiteral("--rows")} + options;
}

std::vector<RowPlan> planRows(const QStringList& inputs,
                              const std::function<std::optional<QString>(const QString&)>& outputPathFor) {
    const ListedInputs listed(inputs);
    std::vector<RowPlan> plans;
    // The first converting row of each output, by its text and, for one that exists, by its file.
    std::map<QString, int> byPath;
    std::map<files::FileId, int> byFile;
    for (int row = 1; row <= inputs.size(); ++row) {
        RowPlan plan{.input = inputs[row - 1], .output = {}, .sameAs = 0, .refusal = {}};
        const std::optional<QString> output = outputPathFor(plan.input);
        if (!output) {
            plan.refusal = noOutputOptionReason();
            plans.push_back(plan);
            continue;
        }
        plan.output = *output;
        const QString path = QDir::cleanPath(*output);
        const std::optional<files::FileId> outputId = files::fileIdOf(*output);
        int earlier = 0;
        if (const auto found = byPath.find(path); found != byPath.end())
            earlier = found->second;
        else if (const auto same = outputId ? byFile.find(*outputId) : byFile.end(); same != byFile.end())
            earlier = same->second;
        if (const std::optional<QString> listedInput = listed.otherInputAt(outputId, row)) {
            plan.refusal = listedInputReason(*listedInput);
        } else if (earlier != 0) {
            const RowPlan& first = plans[static_cast<size_t>(earlier - 1)];
            const std::optional<files::FileId>& id = listed.idOf(row);
            const bool sameFile = id ? id == listed.idOf(earlier) : first.input == plan.input;
            if (sameFile)
                plan.sameAs = earlier;
            else
                plan.refusal = collisionReason(*output, first.input);
        } else {
            byPath.emplace(path, row);
            if (outputId)
                byFile.emplace(*outputId, row);
        }
        plans.push_back(plan);
    }
    return plans;
}

QString sameAsReason(int earlierRow) {
    return QStringLiteral("listed more than once: converted once, as row ") + QString::number(earlierRow);
}

QString outcomeWords(pellucine::rows::Outcome outcome) {
    using pellucine::rows::Outcome;
    switch (outcome) {
    case Outcome::Started:
    case Outcome::Converted:
    case Outcome::UpToDate:
        break;
    case Outcome::Malformed:
        return QStringLiteral("not a valid TGA file");
    case Outcome::Unsupported:
        return QStringLiteral("a kind of TGA file that can't be converted");
    case Outcome::Truncated:
        return QStringLiteral("the file ends too early");
    case Outcome::TooLarge:
        return QStringLiteral("the image is too large");
    case Outcome::Refused:
        return QStringLiteral("a file could not be read or written");
    }
    return QString();
}

QString converterEndedReason(int exitCode) {
    return QStringLiteral("the converter ended ") + endedAs(exitCode) +
           QStringLiteral(" while converting it");
}

} // namespace conversion
