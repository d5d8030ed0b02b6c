/*
 * Reads the list behind --from whole, from standard input for "-" or else from a regular file,
 * then splits it into input names. Both readers fill the same string in 64 KiB pieces and return a
 * reason only on failure. readInputList puts "--from: " before any reason and, on failure, returns
 * no inputs.
 */
#include "run/InputList.h"

#include "files/System.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

namespace pellucine {

namespace {

// 1 << 16, a 65536-byte piece for each read.
constexpr std::size_t kReadPiece = std::size_t{1} << 16;

// Must run right after the failing call, before anything else can change errno.
std::string systemReason(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// Standard input to its end: a pipe or a terminal, which only reads front to back.
std::optional<std::string> readStandardInputWhole(std::string& bytes) {
    std::string piece(kReadPiece, '\0');
    for (;;) {
        // A negative count is an error, zero is the end, and anything else is that many bytes to
        // keep.
        const long n = readSome(standardInput(), piece);
        if (n < 0)
            return systemReason("cannot read standard input");
        if (n == 0)
            return std::nullopt;
        bytes.append(piece, 0, static_cast<std::size_t>(n));
    }
}

// A regular file only: one opened without waiting (a FIFO put there, say) would read nothing yet.
std::optional<std::string> readFileWhole(const std::string& path, std::string& bytes) {
    const FileDescriptor file = openToRead(path, Links::Follow);
    if (!file)
        return systemReason("cannot open " + path);
    const std::optional<FileStatus> status = statusOf(file);
    if (!status)
        return systemReason("cannot read " + path);
    if (status->kind != FileKind::Regular)
        return path + " is not a regular file (give a pipe as standard input: --from -)";
    std::string piece(kReadPiece, '\0');
    for (;;) {
        // Each read starts at the offset where the bytes so far end, so no shared file position is
        // relied on.
        const long n =
            readAt(file, {reinterpret_cast<std::uint8_t*>(piece.data()), piece.size()}, bytes.size());
        if (n < 0)
            return systemReason("cannot read " + path);
        if (n == 0)
            return std::nullopt;
        bytes.append(piece, 0, static_cast<std::size_t>(n));
    }
}

std::vector<std::string> entriesOf(std::string_view bytes, bool nulEnded) {
    std::vector<std::string> entries;
    const char end = nulEnded ? '\0' : '\n';
    while (!bytes.empty()) {
        // With no end marker left, find gives npos, which is clamped to the size so a last entry
        // without an ending is kept: "a\nb" gives "a", then "b".
        const std::size_t at = std::min(bytes.find(end), bytes.size());
        std::string_view entry = bytes.substr(0, at);
        // "name\r\n" gives "name"; with NUL ends, a \r stays part of the name.
        if (!nulEnded && entry.ends_with('\r'))
            entry.remove_suffix(1);
        // "a\n\nb" gives two entries, since the empty line between them is dropped.
        if (!entry.empty())
            entries.emplace_back(entry);
        // The clamp keeps the removal inside the view when the last entry had no end marker.
        bytes.remove_prefix(std::min(at + 1, bytes.size()));
    }
    return entries;
}

} // namespace

InputList readInputList(const std::string& list, bool nulEnded) {
    std::string bytes;
    const std::optional<std::string> problem =
        list == "-" ? readStandardInputWhole(bytes) : readFileWhole(list, bytes);
    // On any read problem, no inputs are returned, even those read before it.
    if (problem)
        return {{}, "--from: " + *problem};
    return {entriesOf(bytes, nulEnded), {}};
}

} // namespace pellucine
