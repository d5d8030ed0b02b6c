#pragma once

#include "run/BatchReport.h"
#include "run/Conversion.h"
#include "tiff/TiffWriter.h"

#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace pellucine {

struct BatchRequest {
    std::vector<std::string> inputs; // TGA files and folders
    std::string outputFolder;        // empty: each result beside its input
    std::string ending = ".tiff";    // what takes the place of each input's extension in its output's name
    ConversionOptions options;       // the TIFF's thread count is ignored: each file is written on one thread
    unsigned threads = 1;            // files converted side by side, at most TemporaryFile's limit
    IfExists ifExists = IfExists::Replace;
    bool update = false; // -u: an output no older than its input is left as it is
    Verbosity verbosity = Verbosity::Normal;
};

// Threads that convert file after file, each with ConversionBuffers of its own that it keeps from file to
// file: each file then finds them ready, grown to the largest file before. `work` converts one file with the
// buffers it is given, and returns false once there is none left to take. The destructor waits for every
// thread to find none left.
class Workers {
public:
    using Work = std::function<bool(ConversionBuffers&)>;

    explicit Workers(Work work);
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    // Starts one more thread; false when the system starts no more.
    bool add();
    // The calling thread works too, until none is left.
    void workHere();
    // Waits for every thread to find none left.
    void join();
    std::size_t threads() const { return m_threads.size(); }

private:
    Work m_work;
    std::vector<std::jthread> m_threads; // the last member: joined first, while m_work is still there
};

// Converts every file the request names (with `update`, those whose outputs are missing or older; with
// --if-exists skip, those whose outputs are missing), in one process, whatever fails on the way, and reports
// through BatchReport, noting each failure in the run's list. Returns the exit status: 0 when every file
// converted (or none was found), 1 otherwise. No output folder is made before an input has read as a TGA.
int runBatch(const BatchRequest& request, RunContext& run, std::ostream& err, bool errIsTerminal);

} // namespace pellucine
