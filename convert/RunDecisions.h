#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "convert/ProcessRunner.h"
#include "converter/contract/RowProtocol.h"
#include "platform/FileSystem.h"
#include "shell/OutputChoice.h"

// The conversion run's decisions, apart from the window that shows them.
namespace conversion {

// The converter's arguments for a run: its row mode. Every row carries its options itself (rowOptions).
QStringList rowModeArguments();

// The converter's words a row carries for the output choice, each only where it is not the default: -c
// with its word, -u, -p for subfolders kept, --resolution, --alpha, --srgb and --if-exists with theirs.
// The suffix and the extension are in the row's output path.
std::vector<std::string> rowOptions(const output_paths::OutputChoice& choice);

// The bar's text while row (counted from 1) of rows converts: "Processing: a.tga (3 of 500)".
QString processingText(const QString& inputPath, int row, int rows);

// The bar's value while row (counted from 1) converts: the share of rows started, in percent.
// Throws StepFailure for a list without rows.
double progressValue(int row, int rows);

// The reason for a row that was not run because no output path could be worked out.
QString noOutputOptionReason();

// Why the file at the path is not a TGA at all ("a PNG image, not a TGA"), by the converter's own rule;
// nothing when it may be one, or can't be read.
std::optional<QString> notTgaReasonOf(const QString& path);

// The files a run's rows name, known by what they are on disk when the run starts: two rows that
// name one file (twice the same text, or through a link) are one file, converted once; and no
// result may replace any of them that is a TGA. A file that is no TGA at all (a PNG beside its TGA,
// an earlier result) is not converted, and a TGA's result may replace it.
class ListedInputs {
public:
    explicit ListedInputs(const QStringList& inputs);

    // The file row (counted from 1) names, if it can be found.
    const std::optional<files::FileId>& idOf(int row) const { return m_ids.at(static_cast<size_t>(row - 1)); }
    // Why that file is not a TGA, when it is not.
    const std::optional<QString>& notTgaReason(int row) const {
        return m_notTga.at(static_cast<size_t>(row - 1));
    }
    // The row text of a listed file other than row's own input that is the output's file (outputId,
    // nothing when no file stands there), if any.
    std::optional<QString> otherInputAt(const std::optional<files::FileId>& outputId, int row) const;

private:
    QStringList m_inputs;
    std::vector<std::optional<files::FileId>> m_ids; // by row, from 0
    std::vector<std::optional<QString>> m_notTga;    // by row, from 0
    std::map<files::FileId, int> m_firstRow;         // from 0
};

// The reason for a row whose result would replace what an earlier row of the same run writes.
QString collisionReason(const QString& outputPath, const QString& earlierInput);

// The reason for a row whose names the converter can't be sent: a NUL, which no file's name has.
QString unsendableReason();

// The reason for a row whose result would replace a file of the list.
QString listedInputReason(const QString& listedInput);

// What the run decided for one row before any converter saw it.
struct RowPlan {
    QString input;
    QString output;  // empty when none could be worked out
    int sameAs = 0;  // an earlier row (from 1) that converts the same file to the same output
    QString refusal; // why the row is not converted at all; empty when it is
    bool converts() const { return sameAs == 0 && refusal.isEmpty(); }
};

// The run's rows in order, each with its output and whether it goes to the converter. A row whose
// file is no TGA is refused before any output is shared out, so it claims none. A row whose
// output is an earlier row's, from the same file (the same text twice, or a link to it), is converted
// once, by the earlier row; every row with an output of its own gets it, links or not. A row whose
// result would replace a listed TGA, or another file's result, is refused.
std::vector<RowPlan> planRows(const QStringList& inputs,
                              const std::function<std::optional<QString>(const QString&)>& outputPathFor);

// The reason shown for a row converted once, by an earlier row that converted it or found it up to date.
QString sameAsReason(int earlierRow, bool upToDate = false);
// The reason shown for such a row when the earlier row failed, with that row's reason.
QString sameAsFailedReason(int earlierRow, const QString& earlierReason);

// The window's words for what became of a row; the converter's reason, when it gives one, is shown
// in their place, as it says more.
QString outcomeWords(pellucine::rows::Outcome outcome);

// Why each row a converter held fails when it ends without their outcomes: it was ended by a
// signal, or exited with a status.
QString converterEndedReason(int exitCode);

// What the list's "Result" column says of a row that did not fail.
QString convertedText();
QString upToDateText();
QString skippedText(); // --if-exists skip left the file there as it was

// A reason as the converter's --log writes it, on one line: its control characters written as the
// converter escapes them (\n, \t, \x1b; C1 as its UTF-8 bytes, \xc2\x9b). The converter's own reasons
// come escaped already; the window's may name a path that holds one.
QString logReason(const QString& reason);

struct RowFailure {
    QString inputPath;
    QString reason;
    int row = 0; // from 1: failures are told in the order of the rows
};

struct RunOutcome {
    int files = 0;                // the rows the run set out to convert
    int converted = 0;            // the rows whose result was written
    int upToDate = 0;             // the rows whose result was left as it was
    int repeated = 0;             // the rows converted once, by an earlier row
    bool upToDateApplies = false; // the run skipped what was already converted
    bool stopped = false;
    QString interruption;             // why the run could not go on; empty when nothing stopped it
    std::vector<RowFailure> failures; // with the rows converted once, by an earlier row
    QStringList leftBehind;           // temporary files that could not be removed: "path: reason"
};

// What became of one row of a run so far: nothing until its outcome is known.
using RowResult = std::optional<pellucine::rows::Outcome>;

// Settles the rows converted once, by an earlier row, from what became of that row: each counts as
// repeated when the earlier row converted or was up to date, and as failed, with the earlier row's
// reason, when it was not; one whose earlier row never finished (a stop) is left out, as that row is.
void settleRepeatedRows(const std::vector<RowPlan>& plans, const std::vector<RowResult>& results,
                        RunOutcome& outcome);

// The start of the names of the temporary files a converter with this process id writes, and their end:
// what a converter that died left is removed by those.
QByteArray temporaryFilePrefix(qint64 processId);
QByteArray temporaryFileSuffix();

// The closing message, and every row named in it with its reason, for a details text the user can
// select and copy; details are empty when no row is named.
struct ClosingMessage {
    QString text;
    QString details;
};

// Why a run could not go on once its staged converter was gone and could not be written again.
QString lostConverterReason(const QString& failure);
// Why a run converted nothing: the converter could not be had at all.
QString unpreparedReason(const QString& failure);
// Why a run converted nothing: the temporary folder could not take the converter.
QString unwritableReason(const QString& temporaryFolder, const QString& failure);
// Why a run stopped: the converter could not be started.
QString unstartedReason(const QString& failure);
// Why a run converted nothing: the converter ran neither from the temporary folder nor from memory.
QString unstartableReason(const QString& temporaryFolder, const QString& fromFolder,
                          const QString& fromMemory);

// Whether a start that failed with this error number failed because of where the program lies (a
// folder mounted noexec, a policy), so that it may run from elsewhere.
bool cannotRunThere(int error);

// "Done." and the counts after a run where every file converted or was up to date; the counts first
// when a row failed; "Stopped." with how many were converted after a stop, or after what kept the run
// from going on. Then the first rows that failed, in row order.
ClosingMessage closingMessage(const RunOutcome& outcome);

// Why the list of failures was not saved to the file at path.
QString unsavedFailureListReason(const QString& path, const QString& failure);

// Why a run stopped after its converter ended unexpectedly once more than it may.
QString converterKeptEndingReason(int exitCode);

} // namespace conversion
