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

namespace {

int convert(const std::vector<std::string>& args) {
    if (!pellucine::openMissingStandardStreams()) {
        std::cerr << "pellucine-convert: cannot open the null device: " << std::strerror(errno) << '\n';
        return pellucine::ExitIo;
    }
    pellucine::TemporaryFile::installCleanupOnSignals();
    // Each TIFF the converter writes has its own error handlers; libtiff's process-wide ones would print
    // to stderr beside the converter's one line.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    const int status = pellucine::run(args, std::cout, std::cerr,
                                      {pellucine::isTerminal(pellucine::standardOutput()),
                                       pellucine::isTerminal(pellucine::standardError())});
    if (pellucine::standardOutputWritten())
        return status;
    std::cerr << "pellucine-convert: cannot write to standard output: " << std::strerror(errno) << '\n';
    return status == pellucine::ExitOk ? pellucine::ExitIo : status;
}

} // namespace

#ifdef _WIN32
// Windows hands a program its arguments in UTF-16; a narrow main would get them in the code page, and
// any name outside it as question marks.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(pellucine::argumentFromSystem(argv[i]));
    return convert(args);
}
#else
int main(int argc, char** argv) {
    return convert(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
