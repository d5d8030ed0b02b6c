#pragma once

// What became of a conversion, written once for the converter and every program that runs it: each kind
// of failure with its exit status and its word in the row mode's records (RowProtocol.h). Data and
// lookups only; standard C++, no Qt, no libtiff.

#include <iterator>
#include <optional>
#include <string_view>

namespace pellucine {

// Why a conversion failed.
enum class ErrorKind {
    Malformed,   // the input contradicts the format
    Unsupported, // valid by the format, but a variant this converter does not handle
    Truncated,   // the input ends before the data its header announces
    TooLarge,    // the image exceeds a configured limit
    Io,          // a file could not be opened, read, created or written
};

// Exit statuses of pellucine-convert.
enum ExitCode : int {
    ExitOk = 0,
    ExitSomeFailed = 1, // a batch's or the row mode's: at least one file was not converted
    ExitUsage = 2,
    ExitMalformed = 3,
    ExitUnsupported = 4,
    ExitTruncated = 5,
    ExitTooLarge = 6,
    ExitIo = 7,
};

namespace rows {

// What became of one row: the single form's exit statuses, plus "up to date", which the single form
// reports as 0; and "started", the one kind that is not an outcome. Callers compare kinds, never
// reasons.
enum class Outcome {
    Started,   // a worker has taken the row up; its outcome follows
    Converted, // the output was written completely
    UpToDate,  // with -u, the output was left as it was
    Malformed,
    Unsupported,
    Truncated,
    TooLarge,
    Refused, // a file could not be opened, read, created or written, or a rule refused it
};

struct OutcomeWord {
    Outcome outcome;
    std::string_view word;
};

// A failure's word is its exit status in decimal.
inline constexpr OutcomeWord outcomeWords[] = {
    {Outcome::Started, "started"}, {Outcome::Converted, "0"},   {Outcome::UpToDate, "up-to-date"},
    {Outcome::Malformed, "3"},     {Outcome::Unsupported, "4"}, {Outcome::Truncated, "5"},
    {Outcome::TooLarge, "6"},      {Outcome::Refused, "7"},
};

constexpr std::string_view wordOf(Outcome outcome) {
    for (const OutcomeWord& entry : outcomeWords)
        if (entry.outcome == outcome)
            return entry.word;
    return "7";
}

constexpr std::optional<Outcome> outcomeOf(std::string_view word) {
    for (const OutcomeWord& entry : outcomeWords)
        if (entry.word == word)
            return entry.outcome;
    return std::nullopt;
}

} // namespace rows

// The one table of failures: each kind's exit status and row outcome.
struct FailureKind {
    ErrorKind kind;
    ExitCode exitStatus;
    rows::Outcome outcome;
};

inline constexpr FailureKind failureKinds[] = {
    {ErrorKind::Malformed, ExitMalformed, rows::Outcome::Malformed},
    {ErrorKind::Unsupported, ExitUnsupported, rows::Outcome::Unsupported},
    {ErrorKind::Truncated, ExitTruncated, rows::Outcome::Truncated},
    {ErrorKind::TooLarge, ExitTooLarge, rows::Outcome::TooLarge},
    {ErrorKind::Io, ExitIo, rows::Outcome::Refused},
};

constexpr const FailureKind& failureKindOf(ErrorKind kind) {
    for (const FailureKind& entry : failureKinds)
        if (entry.kind == kind)
            return entry;
    return failureKinds[std::size(failureKinds) - 1];
}

constexpr ExitCode exitStatusOf(ErrorKind kind) {
    return failureKindOf(kind).exitStatus;
}

namespace rows {

constexpr Outcome outcomeOf(ErrorKind kind) {
    return failureKindOf(kind).outcome;
}

// The single form's exit status as a row's outcome: 0 is Converted, a failure's status its kind's outcome.
constexpr std::optional<Outcome> outcomeOfExitStatus(int status) {
    if (status == ExitOk)
        return Outcome::Converted;
    for (const FailureKind& entry : failureKinds)
        if (entry.exitStatus == status)
            return entry.outcome;
    return std::nullopt;
}

} // namespace rows

} // namespace pellucine
