#pragma once

// The row mode's wire format, written once for both of its ends: `pellucine-convert --rows` and any
// program that feeds it (the window among them). Standard C++ only, no Qt, no libtiff.
//
// Standard input carries rows. A row is a run of fields, each ended by a NUL byte, and the row itself
// is ended by one empty field:
//
//     INPUT NUL OUTPUT NUL [OPTION NUL]... NUL
//
// INPUT and OUTPUT are paths as bytes (any byte but NUL, so newlines, quotes and invalid UTF-8 pass
// as they are) and are never empty. The OPTION fields are the converter's own command-line words
// (RowOptions.h), one word a field ("-c" NUL "lzw" NUL "-u" NUL); a row without them takes the
// options given on the command line after --rows. Rows are numbered from 1 in the order they arrive.
//
// Standard output carries records. A row gets a "started" record when a worker takes it up, then
// exactly one outcome record when it finishes, so outcomes come in the order rows finish, not the
// order they were given:
//
//     ROW NUL KIND NUL REASON NUL
//
// ROW is the row's number in decimal ASCII. KIND is one word of Outcomes.h's vocabulary
// (rows::outcomeWords). REASON is text for people (empty for "started", a converted or an up-to-date
// row): shown, never parsed. A reader knows from the "started" records which rows a converter held
// when it ended without their outcomes.
//
// A row that cannot even be read (an empty path, an option not understood, a field longer than
// kLongestField bytes) gets a record of kind "7" (Outcome::Refused) with the reason, and the rows
// after it keep their numbers; end of input in the middle of a row is a usage error of the whole run.

#include "Outcomes.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellucine::rows {

struct Row {
    std::string input;
    std::string output;
    std::vector<std::string> options;
};

struct Record {
    std::size_t row = 0; // from 1
    Outcome outcome = Outcome::Refused;
    std::string reason;
};

// Appends `row` to `wire`. A field that is empty or holds a NUL would end its row early and shift every row
// after it: such a row is refused, with `wire` left as it was.
[[nodiscard]] inline bool appendRow(std::string& wire, const Row& row) {
    const auto fits = [](std::string_view field) {
        return !field.empty() && field.find('\0') == std::string_view::npos;
    };
    if (!fits(row.input) || !fits(row.output))
        return false;
    for (const std::string& option : row.options)
        if (!fits(option))
            return false;
    for (const std::string* field : {&row.input, &row.output}) {
        wire += *field;
        wire += '\0';
    }
    for (const std::string& option : row.options) {
        wire += option;
        wire += '\0';
    }
    wire += '\0';
    return true;
}

inline void appendRecord(std::string& wire, const Record& record) {
    wire += std::to_string(record.row);
    wire += '\0';
    wire += wordOf(record.outcome);
    wire += '\0';
    wire += record.reason;
    wire += '\0';
}

// The longest field a row may hold: the system's limit for a path, which no input or output can pass.
inline constexpr std::size_t kLongestField = 4096;

// One field as read, or the sign of a field too long to be kept: its bytes are dropped as they come.
struct Field {
    std::string text;
    bool tooLong = false;
};

// Splits a stream into NUL-ended fields as its bytes arrive in pieces of any size. Each byte is looked at
// once, and a field longer than `longest` is reported as soon as it is known to be, the rest of it
// dropped up to its NUL, so a field never takes more memory than that.
class FieldReader {
public:
    explicit FieldReader(std::size_t longest = std::string::npos) : m_longest(longest) {}

    void feed(std::string_view bytes) { m_pending.append(bytes); }

    // The next whole field, or nothing until more bytes arrive.
    std::optional<Field> nextField() {
        for (;;) {
            const std::size_t end = m_pending.find('\0', m_scanned);
            if (end == std::string::npos)
                return waitForMore();
            const std::size_t start = std::exchange(m_start, end + 1);
            m_scanned = m_start;
            if (std::exchange(m_dropping, false))
                continue; // the end of a field already reported too long
            if (end - start > m_longest)
                return Field{{}, true};
            return Field{m_pending.substr(start, end - start)};
        }
    }

    // Whether bytes of an unfinished field are waiting.
    bool holdsPartialField() const { return m_dropping || m_pending.size() > m_start; }

private:
    std::optional<Field> waitForMore() {
        m_scanned = m_pending.size();
        const bool reportNow = !m_dropping && m_scanned - m_start > m_longest;
        if (reportNow)
            m_dropping = true;
        if (m_dropping)
            m_start = m_scanned; // nothing of it is kept
        m_pending.erase(0, m_start);
        m_scanned -= m_start;
        m_start = 0;
        if (reportNow)
            return Field{{}, true};
        return std::nullopt;
    }

    std::string m_pending;
    std::size_t m_start = 0;   // where the next field begins
    std::size_t m_scanned = 0; // bytes before this hold no NUL of the next field
    bool m_dropping = false;   // in the rest of a field reported too long
    std::size_t m_longest;
};

// A row as read: `problem` says why it can't be converted, and is empty when it can.
struct ReadRow {
    Row row;
    std::string problem;
};

// Rows from standard input's bytes. A row is complete at its empty field; a row with a field too long is
// given, with its problem, as soon as that is known, and the rest of it is dropped.
class RowReader {
public:
    void feed(std::string_view bytes) { m_fields.feed(bytes); }

    std::optional<ReadRow> next() {
        while (std::optional<Field> field = m_fields.nextField()) {
            if (field->tooLong) {
                m_current.clear();
                if (!std::exchange(m_droppingRow, true))
                    return ReadRow{{}, "a field longer than " + std::to_string(kLongestField) + " bytes"};
                continue;
            }
            if (!field->text.empty()) {
                if (!m_droppingRow)
                    m_current.push_back(std::move(field->text));
                continue;
            }
            if (std::exchange(m_droppingRow, false))
                continue;
            return ReadRow{rowOf(std::move(m_current)), {}};
        }
        return std::nullopt;
    }

    // Whether input that ends now would end in the middle of a row.
    bool inMiddleOfRow() const { return m_droppingRow || !m_current.empty() || m_fields.holdsPartialField(); }

private:
    static Row rowOf(std::vector<std::string> fields) {
        Row row;
        if (!fields.empty())
            row.input = std::move(fields[0]);
        if (fields.size() > 1)
            row.output = std::move(fields[1]);
        for (std::size_t i = 2; i < fields.size(); ++i)
            row.options.push_back(std::move(fields[i]));
        return row;
    }

    FieldReader m_fields{kLongestField};
    std::vector<std::string> m_current;
    bool m_droppingRow = false; // in the rest of a row already given with its problem
};

// Records from the converter's standard output. A record whose number or kind cannot be read is
// returned with row 0, so the reader can tell the converter broke the contract.
class RecordReader {
public:
    void feed(std::string_view bytes) { m_fields.feed(bytes); }

    std::optional<Record> next() {
        while (m_current.size() < 3) {
            std::optional<Field> field = m_fields.nextField();
            if (!field)
                return std::nullopt;
            m_current.push_back(std::move(field->text));
        }
        Record record;
        record.row = parseRow(m_current[0]);
        const std::optional<Outcome> outcome = outcomeOf(m_current[1]);
        if (!outcome)
            record.row = 0;
        record.outcome = outcome.value_or(Outcome::Refused);
        record.reason = std::move(m_current[2]);
        m_current.clear();
        return record;
    }

    bool inMiddleOfRecord() const { return !m_current.empty() || m_fields.holdsPartialField(); }

private:
    static std::size_t parseRow(std::string_view text) {
        if (text.empty() || text.size() > 18)
            return 0;
        std::size_t value = 0;
        for (char c : text) {
            if (c < '0' || c > '9')
                return 0;
            value = value * 10 + static_cast<std::size_t>(c - '0');
        }
        return value;
    }

    FieldReader m_fields;
    std::vector<std::string> m_current;
};

} // namespace pellucine::rows
