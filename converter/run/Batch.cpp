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
        : m_run(run), m_plan(plan), m_report(report), m_mirrored(!request.outputFolder.empty()),
          m_update(request.update), m_tiff(request.tiff) {
        m_tiff.threads = 1;
    }

    // Takes the next file; false when none is left. Any number of threads at once.
    bool takeNext(ConversionBuffers& buffers) {
        const auto& files = m_plan.files();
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
        // Up to date as the plan found it, once the output is read; else looked at again, in case its output
        // has been written since.
        const std::string output = m_plan.outputOf(file);
        if (m_update && (file.upToDate ? outputUpToDate(file.identity, file.modified, output)
                                       : outputUpToDate(file.input, output)))
            return m_report.upToDate();
        if (m_mirrored)
            if (const std::optional<std::string> problem = m_folders.ensure(folderOf(output)))
                return m_report.failed(file.input, *problem);
        const PlannedConversion planned{{file.identity, file.folder, file.throughLink}, !file.outputFound};
        if (const std::optional<ConversionFailure> failure =
                convertFile(file.input, output, m_tiff, m_run, &buffers, &planned))
            return m_report.failed(file.input, failure->reason);
        m_report.converted();
    }

    RunContext& m_run;
    const BatchPlan& m_plan;
    BatchReport& m_report;
    const bool m_mirrored;
    const bool m_update;
    TiffOptions m_tiff;
    OutputFolders m_folders;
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

int runBatch(const BatchRequest& request, RunContext& run, std::ostream& err, bool errIsTerminal) {
    const BatchPlan plan = BatchPlan::make(request.inputs, request.outputFolder);
    if (plan.files().empty() && plan.refusals().empty()) {
        err << messageLine("no .tga files found");
        return ExitOk;
    }
    const auto fileRefusals = std::count_if(plan.refusals().begin(), plan.refusals().end(),
                                            [](const BatchRefusal& refusal) { return !refusal.folder; });
    BatchReport report(err, errIsTerminal, plan.files().size() + static_cast<std::size_t>(fileRefusals),
                       request.update);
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
        // Files already up to date take a moment each: threads started for them would only be waited for.
        const auto toConvert = request.update
                                   ? std::count_if(plan.files().begin(), plan.files().end(),
                                                   [](const BatchFile& file) { return !file.upToDate; })
                                   : static_cast<std::ptrdiff_t>(plan.files().size());
        const std::size_t helpers =
            std::min<std::size_t>(request.threads, static_cast<std::size_t>(toConvert));
        Workers workers([&work](ConversionBuffers& buffers) { return work.takeNext(buffers); });
        for (std::size_t t = 1; t < helpers; ++t) // this thread is one of them
            if (!workers.add())
                break;
        workers.workHere();
    }
    return report.finish();
}

} // namespace pellucine
