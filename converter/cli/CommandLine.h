#pragma once

#include "run/BatchReport.h"
#include "run/Conversion.h"
#include "run/RowMode.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pellucine {

// What the command line asks for.
struct Request {
    std::vector<std::string> inputs;
    std::optional<std::string> output;       // -o: the single form
    std::optional<std::string> outputFolder; // -d
    ConversionOptions conversion;
    std::optional<int> threads; // -j; 0 when not a number
    IfExists ifExists = IfExists::Replace;
    bool update = false;             // -u
    bool parents = false;            // -p
    bool rows = false;               // --rows: the row mode
    std::string suffix;              // --suffix
    std::string extension = "tiff";  // --extension, as given
    std::optional<std::string> log;  // --log
    std::optional<std::string> from; // --from
    bool nulEnded = false;           // -0
    Verbosity verbosity = Verbosity::Normal;
};

inline bool isSingleForm(const Request& request) {
    return request.output.has_value();
}

enum class Action { Convert, Help, Version, Usage };

struct Parsed {
    Action action = Action::Convert;
    Request request;
    std::string problem; // for Usage
};

// The command line read and checked as far as it can be before --from's list is read: Convert, with a
// request whose options agree; or Help, Version, or Usage with the problem.
Parsed parseArguments(std::span<const std::string> args, bool outIsTerminal);
// Whether the inputs, the list's among them, suit the form: empty when they do.
std::string inputsProblem(const Request& request, bool outIsTerminal);

// A row's own option words over the command line's options (RowMode's RowOptionsReader).
RowOptionsRead readRowOptions(std::span<const std::string> words, const RowOptions& given);

} // namespace pellucine
