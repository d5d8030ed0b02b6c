/*
 * Makes a run's decisions and words apart from the window. planRows settles, before any converter
 * starts, which rows convert, which repeat an earlier row and which are refused; it knows files by
 * identity on disk through ListedInputs. rowModeArguments and rowOptions build what the converter
 * is told. Once outcomes come in, settleRepeatedRows resolves each repeat from its earlier row,
 * and closingMessage turns the RunOutcome into the summary. The other functions supply fixed
 * reason texts, the bar's text and value, the temporary-file name pattern, and log escaping.
 */
#include "convert/RunDecisions.h"

#include "converter/contract/RowOptions.h"
#include "converter/contract/TgaSniff.h"
#include "platform/StepFailure.h"
#include "shell/PathHelpers.h"

#include <QDir>

#include <algorithm>
#include <cerrno>

namespace conversion {

namespace {

// The message text names at most this many failed rows; every failed row is still named in the
// details.
constexpr qsizetype NamedFailures = 10;

// "by signal 9", "with exit status 2".
QString endedAs(int exitCode) {
    // Exit codes above 128 are read as a signal, matching the converter's 128 + signal status: 137
    // gives "by signal 9", while 128 itself gives "with exit status 128".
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
    // With 13 failed rows, the text gets 10 lines followed by "and 3 more, every one in the
    // details".
    const auto count = static_cast<qsizetype>(named.size());
    QString list;
    for (qsizetype i = 0; i < std::min(count, NamedFailures); ++i)
        list += QLatin1Char('\n') + namedLine(named[static_cast<size_t>(i)]);
    if (count > NamedFailures)
        list += QStringLiteral("\nand ") + QString::number(count - NamedFailures) +
                QStringLiteral(" more, every one in the details");
    return list;
}

// "38 of 40 files converted, 1 up to date, 2 could not be converted": one line for every way a run
// ends, leaving out what can't apply (up to date without Skip, repeats, failures where there are none).
QString counts(const RunOutcome& outcome, qsizetype failed) {
    // The up-to-date count is shown when skipping applied, or when some row came out up to date
    // anyway, so an explicit "0 up to date" only appears for runs that skip.
    QString line = QString::number(outcome.converted) + QStringLiteral(" of ") + filesCounted(outcome.files) +
                   QStringLiteral(" converted");
    if (outcome.upToDateApplies || outcome.upToDate > 0)
        line += QStringLiteral(", ") + QString::number(outcome.upToDate) + QStringLiteral(" up to date");
    if (outcome.repeated > 0)
        line += QStringLiteral(", ") + QString::number(outcome.repeated) +
                QStringLiteral(" listed more than once");
    if (failed > 0)
        line += QStringLiteral(", ") + QString::number(failed) + QStringLiteral(" could not be converted");
    return line;
}

// The first line: how the run ended, when the counts alone don't say it.
QString endingLine(const RunOutcome& outcome, qsizetype failed) {
    // An interruption names its cause. If nothing was converted it reads "No file was converted:
    // …", otherwise "Stopped: …". If rows failed and nothing stopped the run, the result is empty
    // so the counts lead.
    if (!outcome.interruption.isEmpty())
        return (outcome.converted == 0 ? QStringLiteral("No file was converted: ")
                                       : QStringLiteral("Stopped: ")) +
               outcome.interruption;
    if (outcome.stopped)
        return QStringLiteral("Stopped.");
    return failed == 0 ? QStringLiteral("Done.") : QString();
}

} // namespace

QString processingText(const QString& inputPath, int row, int rows) {
    return QStringLiteral("Processing: ") + paths::FileNameOf(inputPath) +
           QStringLiteral(" (%1 of %2)").arg(row).arg(rows);
}

double progressValue(int row, int rows) {
    // A row is reported as started rather than finished: row 3 of 500 gives 0.6. An empty list
    // throws instead of dividing by zero.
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

std::optional<QString> notTgaReasonOf(const QString& path) {
    // Only the first sniff-length bytes are read. A file that can't be read yields nothing, so its
    // row is treated as possibly a TGA and left to the converter.
    const std::optional<QByteArray> first =
        files::firstBytesOfFile(path, static_cast<qsizetype>(pellucine::sniff::kBytes));
    if (!first)
        return std::nullopt;
    const std::optional<std::string> reason = pellucine::sniff::notTgaReason(
        {reinterpret_cast<const std::uint8_t*>(first->constData()), static_cast<size_t>(first->size())});
    return reason ? std::optional(QString::fromStdString(*reason)) : std::nullopt;
}

// Rows whose file can't be found get no id and are not sniffed. m_firstRow records, by 0-based
// row, only files that may be TGAs. try_emplace keeps the first row when a file is listed twice,
// so a non-TGA file never blocks a result.
ListedInputs::ListedInputs(const QStringList& inputs) : m_inputs(inputs) {
    m_ids.reserve(static_cast<size_t>(inputs.size()));
    m_notTga.reserve(static_cast<size_t>(inputs.size()));
    for (qsizetype row = 0; row < inputs.size(); ++row) {
        const std::optional<files::FileId> id = files::fileIdOf(inputs[row]);
        m_ids.push_back(id);
        m_notTga.push_back(id ? notTgaReasonOf(inputs[row]) : std::nullopt);
        if (id && !m_notTga.back())
            m_firstRow.try_emplace(*id, static_cast<int>(row));
    }
}

std::optional<QString> ListedInputs::otherInputAt(const std::optional<files::FileId>& outputId,
                                                  int row) const {
    // row counts from 1 while m_ids counts from 0. An output that is the row's own input is not
    // reported here, and neither is an output with no file on disk, because it has no id.
    if (!outputId || *outputId == m_ids.at(static_cast<size_t>(row - 1)))
        return std::nullopt; // a row's own input as its output is the converter's to refuse
    const auto found = m_firstRow.find(*outputId);
    return found == m_firstRow.end() ? std::nullopt : std::optional(m_inputs.at(found->second));
}

QString unsendableReason() {
    return QStringLiteral("not converted: its name holds a NUL character, which no file's name can");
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
    // Both errors mean the system would not execute the file in that place, as opposed to the file
    // being missing or broken.
    return error == EACCES || error == EPERM;
}

ClosingMessage closingMessage(const RunOutcome& outcome) {
    // Sorting a copy by row puts the repeats, which settleRepeatedRows appends after the others,
    // into row order. The sort is stable, so entries sharing a row keep their order.
    std::vector<RowFailure> named = outcome.failures;
    std::stable_sort(named.begin(), named.end(),
                     [](const RowFailure& a, const RowFailure& b) { return a.row < b.row; });
    // Rows listed more than once are named too, but failed only when the row that converts them did.
    const auto failed = static_cast<qsizetype>(named.size()) - outcome.repeated;
    ClosingMessage message;
    for (const RowFailure& row : named)
        message.details += namedLine(row) + QLatin1Char('\n');
    QStringList lines;
    const QString ending = endingLine(outcome, failed);
    if (!ending.isEmpty())
        lines.append(ending);
    // Where nothing could start, the counts would only repeat the first line.
    const bool countsSayMore =
        outcome.interruption.isEmpty() || outcome.converted > 0 || outcome.upToDate > 0 || !named.empty();
    if (countsSayMore)
        lines.append(counts(outcome, failed) + (named.empty() ? QStringLiteral(".") : QStringLiteral(":")));
    message.text = lines.join(QLatin1Char('\n')) + firstNamed(named);
    // Files left behind go into both the visible text and the details, so the paths can be copied.
    if (!outcome.leftBehind.isEmpty()) {
        const QString left = QStringLiteral("These temporary files could not be removed:\n") +
                             outcome.leftBehind.join(QLatin1Char('\n'));
        message.text += QStringLiteral("\n\n") + left;
        message.details += left + QLatin1Char('\n');
    }
    return message;
}

QString unsavedFailureListReason(const QString& path, const QString& failure) {
    return QStringLiteral("The list of failures could not be saved to ") + path + QStringLiteral(" (") +
           failure + QStringLiteral(").");
}

QString converterKeptEndingReason(int exitCode) {
    return QStringLiteral("the converter ended unexpectedly three times, the last time ") +
           endedAs(exitCode) + QLatin1Char('.');
}

QStringList rowModeArguments() {
    // The option is plain ASCII bytes, so reading them as Latin-1 keeps them unchanged.
    const std::string_view rows = pellucine::rows::kRowsOption;
    return {QString::fromLatin1(rows.data(), static_cast<qsizetype>(rows.size()))};
}

std::vector<std::string> rowOptions(const output_paths::OutputChoice& choice) {
    namespace rows = pellucine::rows;
    using output_paths::wordOf;
    std::vector<std::string> words;
    // An empty value adds the option word alone, which is how -u, -p and --srgb are sent.
    const auto add = [&words](std::string_view option, const QString& value = {}) {
        words.emplace_back(option);
        if (!value.isEmpty())
            words.push_back(value.toStdString());
    };
    if (choice.compression != output_paths::Compression::None)
        add(rows::kCompressionOption, wordOf(choice.compression));
    if (choice.updates())
        add(rows::kUpdateOption);
    // A result kept in its subfolder may be the first to go there: its folders are made as needed.
    if (choice.keepSubfolders && choice.place == output_paths::OutputChoice::Place::ChosenFolder)
        add(rows::kParentsOption);
    if (choice.resolution)
        add(rows::kResolutionOption, QString::number(*choice.resolution));
    if (choice.alpha != output_paths::AlphaMode::Keep)
        add(rows::kAlphaOption, wordOf(choice.alpha));
    if (choice.embedSrgb)
        add(rows::kSrgbOption);
    if (choice.ifExists != output_paths::IfExists::Replace)
        add(rows::kIfExistsOption, wordOf(choice.ifExists));
    return words;
}

std::vector<RowPlan> planRows(const QStringList& inputs,
                              const std::function<std::optional<QString>(const QString&)>& outputPathFor) {
    // byPath keys are cleaned paths, so "out/./a.png" and "out/a.png" meet. byFile also catches
    // two different texts that reach one existing file through a link. Only rows that convert
    // claim an output; repeats and refused rows claim none.
    const ListedInputs listed(inputs);
    std::vector<RowPlan> plans;
    // The first converting row of each output, by its text and, for one that exists, by its file.
    std::map<QString, int> byPath;
    std::map<files::FileId, int> byFile;
    for (int row = 1; row <= inputs.size(); ++row) {
        RowPlan plan{.input = inputs[row - 1], .output = {}, .sameAs = 0, .refusal = {}};
        // A non-TGA row is refused before its output is computed, so a later TGA may still use
        // that output.
        if (const std::optional<QString>& notTga = listed.notTgaReason(row)) {
            plan.refusal = *notTga;
            plans.push_back(plan);
            continue;
        }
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
        // Replacing a listed TGA is refused even when an earlier row already claimed the same
        // output.
        if (const std::optional<QString> listedInput = listed.otherInputAt(outputId, row)) {
            plan.refusal = listedInputReason(*listedInput);
        } else if (earlier != 0) {
            const RowPlan& first = plans[static_cast<size_t>(earlier - 1)];
            const std::optional<files::FileId>& id = listed.idOf(row);
            // When the row's file has an id, identity on disk decides. Without one, only the
            // identical row text counts as the same file. For example, "a.tga" listed twice finds
            // row 1 by path, the ids match, and row 2 gets sameAs 1.
            const bool sameFile = id ? id == listed.idOf(earlier) : first.input == plan.input;
            if (sameFile)
                plan.sameAs = earlier;
            else
                plan.refusal = collisionReason(*output, first.input);
        } else {
            // emplace never replaces an entry, but only the first converting row reaches here for
            // a given path, because any later match takes a branch above.
            byPath.emplace(path, row);
            if (outputId)
                byFile.emplace(*outputId, row);
        }
        plans.push_back(plan);
    }
    return plans;
}

QString sameAsReason(int earlierRow, bool upToDate) {
    return (upToDate ? QStringLiteral("listed more than once: up to date, as row ")
                     : QStringLiteral("listed more than once: converted once, as row ")) +
           QString::number(earlierRow);
}

QString sameAsFailedReason(int earlierRow, const QString& earlierReason) {
    return QStringLiteral("not converted: listed more than once, and row ") + QString::number(earlierRow) +
           QStringLiteral(", the same file, failed: ") + earlierReason;
}

void settleRepeatedRows(const std::vector<RowPlan>& plans, const std::vector<RowResult>& results,
                        RunOutcome& outcome) {
    using pellucine::rows::Outcome;
    // The reasons are collected before any repeat is appended, so they hold only the rows' own
    // failures. emplace keeps the first reason recorded for a row.
    std::map<int, QString> failedReasons;
    for (const RowFailure& failure : outcome.failures)
        failedReasons.emplace(failure.row, failure.reason);
    for (int row = 1; row <= static_cast<int>(plans.size()); ++row) {
        const RowPlan& plan = plans[static_cast<size_t>(row - 1)];
        if (plan.sameAs == 0)
            continue;
        const RowResult& earlier = results.at(static_cast<size_t>(plan.sameAs - 1));
        // An earlier row with no outcome yet, as after a stop, leaves its repeat out of the
        // failures and the counts entirely.
        if (!earlier)
            continue;
        if (*earlier == Outcome::Converted || *earlier == Outcome::UpToDate) {
            ++outcome.repeated;
            outcome.failures.push_back(
                {plan.input, sameAsReason(plan.sameAs, *earlier == Outcome::UpToDate), row});
        } else {
            outcome.failures.push_back(
                {plan.input, sameAsFailedReason(plan.sameAs, failedReasons[plan.sameAs]), row});
        }
    }
}

QByteArray temporaryFilePrefix(qint64 processId) {
    // For process 1234 the names start ".pellucine-1234-" and end in temporaryFileSuffix, so
    // leftovers can be matched to the converter that wrote them.
    return QByteArrayLiteral(".pellucine-") + QByteArray::number(processId) + '-';
}

QByteArray temporaryFileSuffix() {
    return QByteArrayLiteral(".tmp");
}

QString outcomeWords(pellucine::rows::Outcome outcome) {
    using pellucine::rows::Outcome;
    // Success outcomes, and any value not listed here, give an empty text, so no reason is shown
    // for them.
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

QString convertedText() {
    return QStringLiteral("Converted");
}

QString upToDateText() {
    return QStringLiteral("Up to date");
}

QString skippedText() {
    return QStringLiteral("Skipped");
}

QString logReason(const QString& reason) {
    // Newline, tab and CR become \n, \t and \r. Other C0 codes and DEL become two lowercase hex
    // digits, so ESC becomes \x1b. C1 codes get their UTF-8 lead byte as well, so U+009B becomes
    // \xc2\x9b. Everything else, space included, is kept as it is.
    QString line;
    line.reserve(reason.size());
    for (const QChar c : reason) {
        const char16_t code = c.unicode();
        if (code == u'\n')
            line += QStringLiteral("\\n");
        else if (code == u'\t')
            line += QStringLiteral("\\t");
        else if (code == u'\r')
            line += QStringLiteral("\\r");
        else if (code < 0x20 || code == 0x7F)
            line += QStringLiteral("\\x%1").arg(static_cast<uint>(code), 2, 16, QLatin1Char('0'));
        else if (code >= 0x80 && code < 0xA0)
            line += QStringLiteral("\\xc2\\x%1").arg(static_cast<uint>(code), 2, 16, QLatin1Char('0'));
        else
            line += c;
    }
    return line;
}

// The exit code is spelled out by endedAs, so 137 reads "the converter ended by signal 9 while
// converting it".
QString converterEndedReason(int exitCode) {
    return QStringLiteral("the converter ended ") + endedAs(exitCode) +
           QStringLiteral(" while converting it");
}

} // namespace conversion
