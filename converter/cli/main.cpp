#include "cli/Cli.h"
#include "files/StandardStreams.h"
#include "files/System.h"
#include "files/TemporaryFile.h"

#include <tiffio.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (!pellucine::openMissingStandardStreams()) {
        std::cerr << "pellucine-convert: cannot open /dev/null: " << std::strerror(errno) << '\n';
        return pellucine::ExitIo;
    }
    pellucine::TemporaryFile::installCleanupOnSignals();
    // Each TIFF the converter writes has its own error handlers; libtiff's process-wide ones would print
    // to stderr beside the converter's one line.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    const std::vector<std::string> args(argv + 1, argv + argc);
    const int status = pellucine::run(args, std::cout, std::cerr,
                                      {pellucine::isTerminal(pellucine::standardOutput()),
                                       pellucine::isTerminal(pellucine::standardError())});
    if (pellucine::standardOutputWritten())
        return status;
    std::cerr << "pellucine-convert: cannot write to standard output: " << std::strerror(errno) << '\n';
    return status == pellucine::ExitOk ? pellucine::ExitIo : status;
}
