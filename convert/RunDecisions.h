#pragma once

#include <optional>
#include <vector>

#include <QString>

// The conversion run's decisions, apart from the window that shows them.
namespace conversion {

// The converter's path between double quotes, as the command line opens with it.
QString commandLinePath(const QString& converterPath);

// "-out tiff -o ", then the output path and the input path, each between double quotes.
QString argumentText(const QString& outputPath, const QString& inputPath);

// The bar's value while row (counted from 1) converts: the share of rows started, in percent.
// Throws StepFailure for a list without rows.
double progressValue(int row, int rows);

// Why the row for inputPath was not converted, or nothing when it was: result is what
// RunProcessAndWait returned, errorOutput what the converter wrote to its error output.
std::optional<QString> failureReason(const QString& inputPath, int result, bool outputWritten,
                                     const QString& errorOutput);

// The reason for a row that was not run because no output path could be worked out.
QString noOutputOptionReason();

struct RowFailure {
    QString inputPath;
    QString reason;
};

struct RunOutcome {
    int files = 0;
    std::vector<RowFailure> failures;
    QString stagingFailure; // empty when the converter was staged
};

// "Done." alone after a run where every file converted; otherwise "Done." and then what went wrong.
QString closingMessage(const RunOutcome& outcome);

} // namespace conversion
