#pragma once

// The converter's option words a program that runs it in the row mode gives: on its command line after
// --rows, and in a row's own OPTION fields (RowProtocol.h), one word a field. Standard C++ only.

#include <cstddef>
#include <optional>
#include <string_view>

namespace pellucine::rows {

inline constexpr std::string_view kRowsOption = "--rows";    // the row mode itself
inline constexpr std::string_view kCompressionOption = "-c"; // a method's word (Compression.h) follows
inline constexpr std::string_view kLevelOption = "-l";       // a level in the method's range follows
inline constexpr std::string_view kUpdateOption = "-u";      // leave an output that is up to date
inline constexpr std::string_view kParentsOption = "-p";     // create an output's missing folders
inline constexpr std::string_view kJobsOption = "-j";        // rows side by side (command line only)
inline constexpr std::string_view kResolutionOption = "--resolution"; // pixels per inch follow
inline constexpr std::string_view kAlphaOption = "--alpha";           // an AlphaMode's word follows
inline constexpr std::string_view kSrgbOption = "--srgb";             // embed the sRGB profile
inline constexpr std::string_view kIfExistsOption = "--if-exists";    // an IfExists word follows

// What becomes of an image's alpha channel; an image without one passes unchanged.
enum class AlphaMode {
    Keep,       // as the TGA has it, premultiplied only where the TGA says it is
    Associated, // premultiplied, and tagged so
    Remove,     // dropped
    Flatten,    // composed onto a colour, then dropped ("flatten:#rrggbb"; white without one)
};

// What an output already there makes of a conversion.
enum class IfExists {
    Replace, // replaced by a complete new file
    Skip,    // left as it is, whatever its date
    Rename,  // left as it is; the result takes the next free name, "name (2).tiff"
};

template <typename Value> struct ValueWord {
    Value value;
    std::string_view word;
};

inline constexpr ValueWord<AlphaMode> alphaModeWords[] = {
    {AlphaMode::Keep, "keep"},
    {AlphaMode::Associated, "associated"},
    {AlphaMode::Remove, "remove"},
    {AlphaMode::Flatten, "flatten"},
};

inline constexpr ValueWord<IfExists> ifExistsWords[] = {
    {IfExists::Replace, "replace"},
    {IfExists::Skip, "skip"},
    {IfExists::Rename, "rename"},
};

// The value a word names in a table of them, as written (lower case).
template <typename Value, std::size_t N>
constexpr std::optional<Value> valueOfWord(const ValueWord<Value> (&words)[N], std::string_view word) {
    for (const ValueWord<Value>& entry : words)
        if (entry.word == word)
            return entry.value;
    return std::nullopt;
}

template <typename Value, std::size_t N>
constexpr std::string_view wordOfValue(const ValueWord<Value> (&words)[N], Value value) {
    for (const ValueWord<Value>& entry : words)
        if (entry.value == value)
            return entry.word;
    return words[0].word;
}

} // namespace pellucine::rows
