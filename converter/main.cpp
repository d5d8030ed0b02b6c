#include "Cli.h"
#include "TemporaryFile.h"

#include <tiffio.h>

#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv) {
    pellucine::TemporaryFile::installCleanupOnSignals();
    // Each TIFF the converter writes has its own error handlers; libtiff's process-wide ones would print
    // to stderr beside the converter's one line.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    const std::vector<std::string> args(argv + 1, argv + argc);
    return pellucine::run(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
}
