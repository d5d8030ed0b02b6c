#pragma once

#include <string>

namespace pellucine {

// A new file that appears at its final path only when complete: it is written under a unique temporary
// name in the same folder and renamed into place by commit(). Until then, and whenever anything fails,
// the file at the final path stays as it was and the temporary file is removed.
class OutputFile {
public:
    // Throws ConvertError (kind Io) when the folder is missing or refuses a new file.
    static OutputFile create(const std::string& finalPath);

    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&&) = delete;
    OutputFile(const OutputFile&) = delete;
    ~OutputFile();

    int fd() const { return m_fd; }
    const std::string& temporaryPath() const { return m_temporaryPath; }
    // Closes the file and renames it into place; throws ConvertError (kind Io).
    void commit();

private:
    OutputFile() = default;

    std::string m_finalPath;
    std::string m_temporaryPath;
    int m_fd = -1;
};

} // namespace pellucine
