#pragma once

#include <map>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "convert/ProcessRunner.h"
#include "platform/FileSystem.h"

// The conversion run's decisions, apart from the window that shows them.
namespace conversion {

// The converter's arguments for one row: the output format, the output file and, after "--" so
// that no name can read as an option, the input file.
QStringList converterArguments(const QString& outputPath, const QString& inputPath,
                               const QStringList& options = {});

// The bar's text while row (counted from 1) of rows converts: "Processing: a.tga (3 of 500)".
QString processingText(const QString& inputPath, int row, int rows);

// The bar's value while row (counted from 1) converts: the share of rows started, in percent.
// Throws StepFailure for a list without rows.
double progressValue(int row, int rows);

// Why the row for inputPath was not converted, or nothing when it was: outcome is how the
// converter's wait ended (one that was stopped is not asked about), errorOutput what the converter
// wrote to its error output, decoded as paths are.
std::optional<QString> failureReason(const QString& inputPath, const WaitOutcome& outcome, bool outputWritten,
                                     const QString& errorOutput);

// The reason for a row that was not run because no output path could be worked out.
QString noOutputOptionReason();

// The outputs one run has written, known by what they are on disk: two spellings of one path (a
// link, a doubled separator) are one output. A later row must not replace an earlier row's result.
class WrittenOutputs {
public:
    // The input of the earlier row whose result stands at outputPath, if any.
    std::optional<QString> writerOf(const QString& outputPath) const;
    void record(const QString& outputPath, const QString& inputPath);

private:
    std::map<files::FileId, QString> m_writers;
};

// The reason for a row whose result would replace what an earlier row of the same run wrote.
QString collisionReason(const QString& outputPath, const QString& earlierInput);

// The files a run's rows name, known by what they are on disk when the run starts: two rows that
// name one file (twice the same text, or through a link) are one file, converted once; and no
// result may replace any of them.
class ListedInputs {
public:
    explicit ListedInputs(const QStringList& inputs);

    // Whether an earlier row names the same file as row (counted from 1).
    bool isRepeated(int row) const;
    // The row text of a listed file other than row's own input that stands at outputPath, if any.
    std::optional<QString> otherInputAt(const QString& outputPath, int row) const;
    // How many files the rows name.
    int fileCount() const { return m_fileCount; }

private:
    QStringList m_inputs;
    std::vector<std::optional<files::FileId>> m_ids; // by row, from 0
    std::map<files::FileId, int> m_firstRow;         // from 0
    int m_fileCount = 0;
};

// The reason for a row whose result would replace a file of the list.
QString listedInputReason(const QString& listedInput);

struct RowFailure {
    QString inputPath;
    QString reason;
};

struct RunOutcome {
    int files = 0;     // the rows the run set out to convert
    int converted = 0; // the rows whose result was written
    bool stopped = false;
    QString interruption; // why the run could not go on; empty when nothing stopped it
    std::vector<RowFailure> failures;
};

// Why a run could not go on once its staged converter was gone and could not be written again.
QString lostConverterReason(const QString& failure);
// Why a run converted nothing: the converter could not be had at all.
QString unpreparedReason(const QString& failure);
// Why a run converted nothing: the temporary folder could not take the converter.
QString unwritableReason(const QString& temporaryFolder, const QString& failure);
// Why a run converted nothing: the converter ran neither from the temporary folder nor from memory.
QString unstartableReason(const QString& temporaryFolder, const QString& fromFolder,
                          const QString& fromMemory);

// Whether a start that failed with this error number failed because of where the program lies (a
// folder mounted noexec, a policy), so that it may run from elsewhere.
bool cannotRunThere(int error);

// "Done." alone after a run where every file converted; "Stopped." with how many were converted
// after a stop, or after what kept the run from going on; then what went wrong.
QString closingMessage(const RunOutcome& outcome);

} // namespace conversion
