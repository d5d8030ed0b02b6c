#pragma once

// The converter's option words a program that runs it in the row mode gives: on its command line after
// --rows, and in a row's own OPTION fields (RowProtocol.h), one word a field. Standard C++ only.

#include <string_view>

namespace pellucine::rows {

inline constexpr std::string_view kRowsOption = "--rows";    // the row mode itself
inline constexpr std::string_view kCompressionOption = "-c"; // a method's word (Compression.h) follows
inline constexpr std::string_view kLevelOption = "-l";       // a level in the method's range follows
inline constexpr std::string_view kUpdateOption = "-u";      // leave an output that is up to date
inline constexpr std::string_view kParentsOption = "-p";     // create an output's missing folders
inline constexpr std::string_view kJobsOption = "-j";        // rows side by side (command line only)

} // namespace pellucine::rows
