#include "Batch.h"

#include "BatchPlan.h"
#include "BatchReport.h"
#include "Conversion.h"
#include "MessageLines.h"
#include "OutputFolders.h"
#include "PathNames.h"

#include <algorithm>
#include <atomic>
#include <malloc.h>
#include <new>
#include <system_error>
#include <thread>

namespace pellucine {

namespace {

class BatchWork {
public:
    BatchWork(const BatchRequest& request, const BatchPlan& plan, BatchReport& report)
        : m_plan(plan), m_report(report), m_mirrored(!request.outputFolder.empty()), m_tiff(request.tiff) {
        m_tiff.threads = 1;
    }

    // Takes files until none is left; any number of threads at once, each with buffers of its own that it
    // keeps from file to file.
    void run() {
        ConversionBuffers buffers;
        const auto& files = m_plan.files();
        for (std::size_t i = m_next++; i < files.size(); i = m_next++) {
            const std::optional<std::string> problem = convert(files[i], buffers);
            if (problem)
                m_report.failed(files[i].input, *problem);
            else
                m_report.converted();
        }
    }

private:
    std::optional<std::string> convert(const BatchFile& file, ConversionBuffers& buffers) {
        try {
            const std::string output = m_plan.outputOf(file);
            if (m_mirrored)
                if (auto problem = m_folders.ensure(folderOf(output)))
                    return problem;
            if (auto failure = convertFile(file.input, output, m_tiff, &buffers))
                return std::move(failure->reason);
            return std::nullopt;
        } catch (const std::bad_alloc&) {
            return "out of memory";
        }
    }

    const BatchPlan& m_plan;
    BatchReport& m_report;
    const bool m_mirrored;
    TiffOptions m_tiff;
    OutputFolders m_folders;
    std::atomic<std::size_t> m_next{0};
};

} // namespace

int runBatch(const BatchRequest& request, std::ostream& err, bool errIsTerminal) {
    // Each file frees what the next one allocates again: memory handed back to the system after every file
    // would cost two system calls and fresh pages each time.
    ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
    const BatchPlan plan = BatchPlan::make(request.inputs, request.outputFolder);
    if (plan.files().empty() && plan.refusals().empty()) {
        err << messageLine("no .tga files found");
        return 0;
    }
    const auto fileRefusals = std::count_if(plan.refusals().begin(), plan.refusals().end(),
                                            [](const BatchRefusal& refusal) { return !refusal.folder; });
    BatchReport report(err, errIsTerminal, plan.files().size() + static_cast<std::size_t>(fileRefusals));
    for (const BatchRefusal& refusal : plan.refusals()) {
        if (refusal.folder)
            report.folderUnreadable(refusal.input, refusal.reason);
        else
            report.failed(refusal.input, refusal.reason);
    }

    BatchWork work(request, plan, report);
    {
        const std::size_t helpers = std::min<std::size_t>(request.threads, plan.files().size());
        std::vector<std::jthread> threads;
        for (std::size_t t = 1; t < helpers; ++t) {
            try {
                threads.emplace_back([&work] { work.run(); });
            } catch (const std::system_error&) {
                break; // fewer threads do the same work
            }
        }
        work.run();
    }
    return report.finish();
}

} // namespace pellucine
