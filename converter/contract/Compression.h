#pragma once

// The TIFF compression methods the converter writes, with the word -c takes for each and the levels
// -l takes: the one table for the converter and every program that runs it. Standard C++ only.

#include <optional>
#include <string_view>

namespace pellucine {

enum class Compression { None, Lzw, Deflate, PackBits, Zstd };

// The levels a method accepts and the one it uses unless told otherwise.
struct LevelRange {
    int lowest;
    int highest;
    int standard;
};

struct CompressionMethod {
    Compression compression;
    std::string_view word;            // what -c takes, in any letter case
    std::optional<LevelRange> levels; // nothing for the methods without levels
};

inline constexpr CompressionMethod compressionMethods[] = {
    {Compression::None, "none", std::nullopt},
    {Compression::Lzw, "lzw", std::nullopt},
    {Compression::Deflate, "deflate", LevelRange{1, 12, 6}},
    {Compression::PackBits, "packbits", std::nullopt},
    {Compression::Zstd, "zstd", LevelRange{1, 22, 1}},
};

constexpr const CompressionMethod& compressionMethod(Compression compression) {
    for (const CompressionMethod& method : compressionMethods)
        if (method.compression == compression)
            return method;
    return compressionMethods[0];
}

// Other words -c takes for a method, as other converters spell it; never written, only read.
struct CompressionAlias {
    Compression compression;
    std::string_view word;
};

inline constexpr CompressionAlias compressionAliases[] = {
    {Compression::Deflate, "zip"},
};

constexpr bool sameWordIgnoringCase(std::string_view name, std::string_view word) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    bool same = name.size() == word.size();
    for (std::size_t i = 0; same && i < name.size(); ++i)
        same = lower(name[i]) == word[i];
    return same;
}

// In any letter case: LZW is as much a name as lzw, and ZIP as deflate.
constexpr std::optional<Compression> compressionFromName(std::string_view name) {
    for (const CompressionMethod& method : compressionMethods)
        if (sameWordIgnoringCase(name, method.word))
            return method.compression;
    for (const CompressionAlias& alias : compressionAliases)
        if (sameWordIgnoringCase(name, alias.word))
            return alias.compression;
    return std::nullopt;
}

// The word -c takes for a method.
constexpr std::string_view compressionName(Compression compression) {
    return compressionMethod(compression).word;
}

constexpr std::optional<LevelRange> levelRange(Compression compression) {
    return compressionMethod(compression).levels;
}

} // namespace pellucine
