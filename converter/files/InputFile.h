#pragma once

#include "files/ByteSource.h"
#include "files/FileDescriptor.h"
#include "files/FileIdentity.h"

#include <string>
#include <vector>

namespace pellucine {

// What a batch's plan found of an input, which the conversion holds to: a folder swapped for another, or a
// file for a link, meanwhile, is refused rather than read.
struct PlannedInput {
    FileIdentity file;
    FileIdentity folder;      // of the folder whose entry names the file
    bool throughLink = false; // that entry was a symbolic link, which the plan followed
};

// The folder a batch's inputs are opened in, held by one thread from one file to the next of the folder,
// so that its files are read from the folder the plan found, whatever its path leads to meanwhile.
class InputFolder {
public:
    // The folder at `path`, which must be the one `expected` names; throws ConvertError (kind Io).
    int open(const std::string& path, const FileIdentity& expected);

private:
    std::string m_path;
    FileIdentity m_identity;
    FileDescriptor m_fd;
};

// A regular file read piece by piece with pread. Throws ConvertError (kind Io).
class InputFile final : public ByteSource {
public:
    // Refuses anything but a regular file before reading a byte of it, and never blocks in open.
    static InputFile open(const std::string& path);
    // The same for an input a batch planned: opened in the folder the plan found, and refused when it is
    // no longer the file the plan found.
    static InputFile open(const std::string& path, const PlannedInput& planned, InputFolder& folder);

    std::uint64_t size() const override { return m_size; }
    const FileIdentity& identity() const { return m_identity; }
    const std::uint8_t* read(std::uint64_t offset, std::size_t count,
                             std::vector<std::uint8_t>& scratch) override;
    // One preadv for many pieces: rows land where they belong without a copy.
    void readPieces(std::uint64_t offset, std::span<const std::span<std::uint8_t>> pieces) override;

private:
    explicit InputFile(int fd) : m_fd(fd) {}

    FileDescriptor m_fd;
    std::uint64_t m_size = 0;
    FileIdentity m_identity;
};

} // namespace pellucine
