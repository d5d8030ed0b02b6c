/*
 * Converts a batch's planned files on several threads. runBatch builds the BatchPlan and reports
 * its repeats and refusals. The calling thread and any added threads then pull files through
 * BatchWork::takeNext, whose atomic counter gives each file to exactly one thread. Each worker
 * keeps its own ConversionBuffers across files, and the report is finished only after the Workers
 * scope has ended.
 */
#include "run/Batch.h"

#include "contract/Outcomes.h"
#include "files/OutputFolders.h"
#include "files/PathNames.h"
#include "files/System.h"
#include "run/BatchPlan.h"
#include "run/BatchReport.h"
#include "run/Conversion.h"
#include "run/MessageLines.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <system_error>
#include <thread>

namespace pellucine {

namespace {

class BatchWork {
public:
    BatchWork(const BatchRequest& request, RunContext& run, const BatchPlan& plan, BatchReport& report)
        : m_run(run), m_plan(plan), m_report(report),
          m_options(request.options), m_rules{request.ifExists, request.update,
                                              request.outputFolder.empty() ? nullptr : &m_folders} {
        // Parallelism comes from converting files side by side, so each TIFF is written on one
        // thread.
        m_options.tiff.threads = 1;
    }

    // Takes the next file; false when none is left. Any number of threads at once.
    bool takeNext(ConversionBuffers& buffers) {
        const auto& files = m_plan.files();
        // Each call gets a distinct index. Once the index passes the end, every call returns
        // false, which ends each worker's loop.
        const std::size_t i = m_next++;
        if (i >= files.size())
            return false;
        try {
            take(files[i], buffers);
        } catch (const std::bad_alloc&) {
            m_report.failed(files[i].input, "out of memory");
        }
        return true;
    }

private:
    void take(const BatchFile& file, ConversionBuffers& buffers) {
        const std::string output = m_plan.outputOf(file);
        const PlannedConversion planned{
            {file.identity, file.folder, file.throughLink}, file.modified, file.upToDate, !file.outputFound};
        const ConversionResult result =
            convertFile(file.input, output, m_options, m_rules, m_run, &buffers, &planned);
        if (result.failure)
            return m_report.failed(file.input, result.failure->reason);
        m_report.done(file.input, result.done, result.output);
    }

    RunContext& m_run;
    const BatchPlan& m_plan;
    BatchReport& m_report;
    ConversionOptions m_options;
    OutputFolders m_folders;
    const OutputRules m_rules;
    std::atomic<std::size_t> m_next{0};
};

} // namespace

Workers::Workers(Work work) : m_work(std::move(work)) {
    // Each file frees what the next one allocates again: memory handed back to the system after every file
    // would cost two system calls and fresh pages each time.
    keepFreedMemory(std::size_t{64} << 20);
}

bool Workers::add() {
    try {
        m_threads.emplace_back([this] { workHere(); });
        return true;
    } catch (const std::system_error&) {
        return false; // fewer threads do the same work
    }
}

void Workers::workHere() {
    ConversionBuffers buffers;
    while (m_work(buffers))
        continue;
}

void Workers::join() {
    for (std::jthread& thread : m_threads)
        thread.join();
    m_threads.clear();
}

namespace {

// Files already up to date, or to skip, take a moment each: threads started for them would only be waited
// for.
std::size_t filesToConvert(const BatchRequest& request, const BatchPlan& plan) {
    return static_cast<std::size_t>(
        std::count_if(plan.files().begin(), plan.files().end(), [&](const BatchFile& file) {
            // A file counts unless -u finds it up to date, or skip mode finds its output already
            // there.
            return !(request.update && file.upToDate) &&
                   !(request.ifExists == IfExists::Skip && file.outputFound);
        }));
}

} // namespace

int runBatch(const BatchRequest& request, RunContext& run, std::ostream& err, bool errIsTerminal) {
    const BatchPlan plan = BatchPlan::make(request.inputs, request.outputFolder, request.ending);
    if (plan.files().empty() && plan.refusals().empty()) {
        if (request.verbosity != Verbosity::Quiet)
            err << messageLine("no .tga files found");
        return ExitOk;
    }
    const auto fileRefusals = std::count_if(plan.refusals().begin(), plan.refusals().end(),
                                            [](const BatchRefusal& refusal) { return !refusal.folder; });
    const ReportSettings settings{request.update, request.ifExists == IfExists::Skip, request.verbosity,
                                  &run.failures};
    BatchReport report(err, errIsTerminal, plan.files().size() + static_cast<std::size_t>(fileRefusals),
                       settings);
    for (const BatchRefusal& repeat : plan.repeats())
        report.note(repeat.input, repeat.reason);
    for (const BatchRefusal& refusal : plan.refusals()) {
        if (refusal.folder)
            report.folderUnreadable(refusal.input, refusal.reason);
        else
            report.failed(refusal.input, refusal.reason);
    }

    BatchWork work(request, run, plan, report);
    {
        // With nothing to convert this is 0 and no thread is added. The calling thread still walks
        // the skipped and up-to-date files.
        const std::size_t helpers = std::min<std::size_t>(request.threads, filesToConvert(request, plan));
        Workers workers([&work](ConversionBuffers& buffers) { return work.takeNext(buffers); });
        for (std::size_t t = 1; t < helpers; ++t) // this thread is one of them
            if (!workers.add())
                break;
        workers.workHere();
    }
    // The jthreads were joined as Workers went out of scope, so every file has been reported by
    // now.
    return report.finish();
}

} // namespace pellucine
