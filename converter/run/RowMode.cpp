#include "run/RowMode.h"

#include "contract/Outcomes.h"
#include "contract/RowProtocol.h"
#include "files/ConvertError.h"
#include "files/FileIdentity.h"
#include "files/OutputFile.h"
#include "files/OutputFolders.h"
#include "files/OutputKey.h"
#include "files/PathNames.h"
#include "files/System.h"
#include "files/TemporaryFile.h"
#include "files/WrittenOutputs.h"
#include "run/Batch.h"
#include "run/BatchReport.h"
#include "run/Conversion.h"
#include "run/MessageLines.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_map>

namespace pellucine {

namespace {

using rows::Outcome;

struct Job {
    std::size_t row = 0;
    std::string input;
    std::string output;
    RowOptions options;
};

// Rows waiting for a worker. A worker waits for one until the queue is closed and empty.
class JobQueue {
public:
    void push(Job job) {
        {
            const std::lock_guard lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        m_ready.notify_one();
    }

    std::optional<Job> pop() {
        std::unique_lock lock(m_mutex);
        ++m_idle;
        m_ready.wait(lock, [this] { return !m_jobs.empty() || m_closed; });
        --m_idle;
        if (m_jobs.empty())
            return std::nullopt;
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        return job;
    }

    void close() {
        {
            const std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_ready.notify_all();
    }

    // Whether more rows wait than workers wait for them.
    bool wantsWorker() {
        const std::lock_guard lock(m_mutex);
        return m_jobs.size() > m_idle;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<Job> m_jobs;
    std::size_t m_idle = 0;
    bool m_closed = false;
};

// Records go out whole, one write each, the moment they are made, so a reader sees each row as it happens.
// A thread writing, or waiting to write, takes the cleanup signals like any other: a reader that stopped
// reading must not keep every thread from them. A signal's handler waits for a placed result's
// announcement only a moment, so one blocked behind the lock never holds the end off.
class RecordWriter {
public:
    RecordWriter(int fd, std::ostream& err) : m_fd(fd), m_err(err) {}

    void write(std::size_t row, Outcome outcome, const std::string& reason = {}) {
        if (!tryWrite(row, outcome, reason))
            fail();
    }

    // As write(), but false rather than the end of the run when the record can't be written: for a
    // thread in the middle of a temporary file's step, which can't end the run from there.
    bool tryWrite(std::size_t row, Outcome outcome, const std::string& reason = {}) {
        std::string bytes;
        rows::appendRecord(bytes, {row, outcome, reason});
        return writeWhole(bytes);
    }

    // A row's started record and its outcome at once, for a row no worker takes.
    void writeRefusal(std::size_t row, const std::string& reason) {
        std::string bytes;
        rows::appendRecord(bytes, {row, Outcome::Started, {}});
        rows::appendRecord(bytes, {row, Outcome::Refused, reason});
        if (!writeWhole(bytes))
            fail();
    }

private:
    bool writeWhole(const std::string& bytes) {
        const std::lock_guard lock(m_mutex);
        if (m_error != 0)
            return false; // a record after one that broke off would be read as its rest
        m_error = pellucine::writeWhole(m_fd, bytes);
        return m_error == 0;
    }

    // Without a reader nothing done from here on would be seen: the run ends, leaving only complete results.
    [[noreturn]] void fail() {
        if (!m_told.exchange(true))
            m_err << messageLine(std::string("cannot write to standard output: ") + std::strerror(m_error))
                  << std::flush;
        TemporaryFile::removeAllAndExit(ExitIo);
    }

    std::mutex m_mutex;
    std::atomic<int> m_error{0};
    std::atomic<bool> m_told{false};
    const int m_fd;
    std::ostream& m_err;
};

// A part of a path with the case of its ASCII letters swapped: a folder that ignores case finds it too.
std::string caseSwapped(std::string_view part) {
    std::string swapped(part);
    for (char& c : swapped)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return swapped;
}

// How `folder` lists `part`, which it finds: the spelling a folder that ignores case keeps, whatever
// spelling it was looked up by.
std::string listedSpelling(const std::string& folder, const std::string& part) {
    Folder listing = Folder::open(folder, Links::Follow);
    if (!listing)
        return part;
    std::string spelling = part;
    const std::string folded = foldedCase(part);
    int error = 0;
    while (const std::optional<Folder::Entry> entry = listing.next(error)) {
        if (part == entry->name) {
            spelling = part;
            break;
        }
        if (foldedCase(entry->name) == folded)
            spelling = entry->name;
    }
    return spelling;
}

// The folder's real path, each part spelt as its folder lists it, or "" when it can't be told. A folder is
// listed only where its part is found under another case too, which a folder that tells case apart seldom
// allows.
std::string spelledAsListed(const std::string& folder) {
    const std::optional<std::string> real = realPath(folder);
    if (!real)
        return {};
    const std::string& path = *real;
    const std::size_t root = rootLength(path);
    std::string spelled = path.substr(0, root);
    for (std::size_t at = root; at < path.size();) {
        std::size_t end = at;
        while (end < path.size() && !isPathSeparator(path[end]))
            ++end;
        std::string part = path.substr(at, end - at);
        const std::string swapped = caseSwapped(part);
        const bool nonAscii = std::any_of(part.begin(), part.end(), [](char c) { return c & 0x80; });
        if (nonAscii || (swapped != part && statusOf(joinPath(spelled, swapped), Links::Follow)))
            part = listedSpelling(spelled, part);
        spelled = joinPath(spelled, part);
        at = end + 1;
    }
    return spelled;
}

// Which file an output is going to be, as far as can be told before it is written: its OutputKey once links
// are followed; and, as a FUSE file system may give one folder a number for each spelling, a key by the
// folder's path as its folders list it.
class OutputNames {
public:
    struct Keys {
        OutputKey byIdentity;
        std::optional<OutputKey> bySpelling; // nothing when the folder can't be found
    };

    Keys keysOf(const std::string& output) {
        std::string path = output;
        try {
            path = OutputFile::followLinks(output).path;
        } catch (const ConvertError&) {
            // Its conversion will say why.
        }
        const std::string folder = folderOf(path);
        if (folder != m_folder) {
            const std::optional<FileStatus> status = statusOf(folder, Links::Follow);
            m_folderKey = status ? OutputKey{status->identity, {}} : OutputKey{{}, folder + '/'};
            m_folderSpelling = spelledAsListed(folder);
            m_folder = folder;
        }
        const std::string name = nameOf(path);
        Keys keys{{m_folderKey.folder, m_folderKey.below + name}, std::nullopt};
        if (!m_folderSpelling.empty())
            keys.bySpelling = OutputKey{{}, joinPath(m_folderSpelling, name)};
        return keys;
    }

private:
    std::string m_folder; // the last one looked at: a run's rows come folder by folder
    OutputKey m_folderKey;
    std::string m_folderSpelling;
};

class RowRun {
public:
    RowRun(const RowRequest& request, RunContext& run, int out, std::ostream& err)
        : m_request(request), m_run(run), m_records(out, err),
          m_workers([this](ConversionBuffers& buffers) { return takeNext(buffers); }) {}

    // Reads rows until `in` ends; returns the run's exit status once every row taken has its outcome.
    int run(int in, std::ostream& err) {
        rows::RowReader reader;
        char buffer[64 * 1024];
        int readError = 0;
        for (;;) {
            const long n = readSome(in, buffer);
            if (n <= 0) {
                readError = n < 0 ? errno : 0;
                break;
            }
            reader.feed({buffer, static_cast<std::size_t>(n)});
            while (std::optional<rows::ReadRow> row = reader.next())
                accept(std::move(*row));
        }
        m_jobs.close();
        if (m_workers.threads() == 0)
            m_workers.workHere();
        m_workers.join();
        if (readError != 0) {
            err << messageLine(std::string("cannot read standard input: ") + std::strerror(readError));
            return ExitIo;
        }
        if (reader.inMiddleOfRow()) {
            err << messageLine("standard input ends in the middle of a row");
            return ExitUsage;
        }
        return m_failed ? ExitSomeFailed : ExitOk;
    }

private:
    // Numbers the row and hands it to a worker, or refuses it at once.
    void accept(rows::ReadRow read) {
        const std::size_t number = ++m_rows;
        rows::Row& row = read.row;
        RowOptions options = m_request.options;
        std::string problem = read.problem.empty() ? problemOf(row, options) : std::move(read.problem);
        if (!problem.empty()) {
            m_failed = true;
            m_run.failures.add(row.input, problem);
            m_records.writeRefusal(number, escapeControlCharacters(problem));
            return;
        }
        m_jobs.push({number, std::move(row.input), std::move(row.output), options});
        if (m_workers.threads() < m_request.threads && m_jobs.wantsWorker())
            m_workers.add();
    }

    // Why a whole row can't be converted, or nothing; reads its own options into `options`.
    std::string problemOf(const rows::Row& row, RowOptions& options) {
        if (row.input.empty())
            return "no input file";
        if (row.output.empty())
            return "no output file";
        if (!row.options.empty()) {
            RowOptionsRead read = m_request.readOptions(row.options, m_request.options);
            if (!read.problem.empty())
                return std::move(read.problem);
            options = read.options;
        }
        return sharedOutputProblem(row);
    }

    // Which of two rows writing one file would win depends on the order the threads take them in: the
    // later is refused, whatever became of the earlier.
    std::string sharedOutputProblem(const rows::Row& row) {
        const OutputNames::Keys keys = m_outputNames.keysOf(row.output);
        const auto [earlier, first] = m_outputs.try_emplace(keys.byIdentity, row.input);
        if (!first)
            return "not converted: " + earlier->second + " has the same output " + row.output;
        if (!keys.bySpelling)
            return {};
        const auto [spelt, firstSpelt] = m_spelledOutputs.try_emplace(*keys.bySpelling, row.input);
        if (firstSpelt)
            return {};
        m_outputs.erase(keys.byIdentity);
        return "not converted: " + spelt->second + " has the same output " + row.output +
               ", in a folder that ignores the case of names";
    }

    bool takeNext(ConversionBuffers& buffers) {
        std::optional<Job> job = m_jobs.pop();
        if (!job)
            return false;
        m_records.write(job->row, Outcome::Started);
        Outcome outcome = Outcome::Converted;
        std::string reason;
        // A stop that comes just after the result is renamed into place still lets its reader hear of it.
        bool announced = false;
        {
            const TemporaryFile::PlacementAnnouncer announcer(
                [&] { announced = m_records.tryWrite(job->row, Outcome::Converted); });
            try {
                std::tie(outcome, reason) = convert(*job, buffers);
            } catch (const std::bad_alloc&) {
                std::tie(outcome, reason) = std::pair(Outcome::TooLarge, "out of memory");
            }
        }
        if (announced)
            return true;
        if (outcome != Outcome::Converted && outcome != Outcome::UpToDate) {
            m_failed = true;
            m_run.failures.add(job->input, reason);
        }
        m_records.write(job->row, outcome, escapeControlCharacters(reason));
        return true;
    }

    std::pair<Outcome, std::string> convert(const Job& job, ConversionBuffers& buffers) {
        ConversionOptions options = job.options.conversion;
        options.tiff.threads = 1;
        const OutputRules rules{job.options.ifExists, job.options.update,
                                job.options.parents ? &m_folders : nullptr};
        const ConversionResult result = convertFile(job.input, job.output, options, rules, m_run, &buffers);
        if (result.failure)
            return {rows::outcomeOf(result.failure->kind), result.failure->reason};
        switch (result.done) {
        case Done::UpToDate:
            return {Outcome::UpToDate, {}};
        case Done::Skipped:
            return {Outcome::UpToDate, doneReason(Done::Skipped, result.output)};
        case Done::Converted:
            break;
        }
        return {Outcome::Converted, {}};
    }

    const RowRequest& m_request;
    RunContext& m_run;
    RecordWriter m_records;
    JobQueue m_jobs;
    OutputFolders m_folders;
    OutputNames m_outputNames;
    std::unordered_map<OutputKey, std::string, OutputKeyHash> m_outputs; // each output's, and its input
    std::unordered_map<OutputKey, std::string, OutputKeyHash> m_spelledOutputs; // by its listed spelling
    std::size_t m_rows = 0;
    std::atomic<bool> m_failed{false};
    Workers m_workers; // the last member: its threads use the others
};

} // namespace

int runRows(const RowRequest& request, RunContext& run, int in, int out, std::ostream& err) {
    // A reader gone is a write that fails, and the run ends cleaning up, not at the signal's default.
    ignoreBrokenPipes();
    RowRun rows(request, run, out, err);
    return rows.run(in, err);
}

} // namespace pellucine
