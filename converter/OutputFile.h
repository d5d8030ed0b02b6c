#pragma once

#include "FileIdentity.h"
#include "TemporaryFile.h"

#include <optional>
#include <string>
#include <sys/stat.h>

namespace pellucine {

// A file that appears at its final path only when complete: it is written under a unique temporary name
// in the same folder and renamed into place by commit(). Until then, and whenever anything fails, the file
// at the final path stays as it was and the temporary file is removed.
//
// The final path is OUT with its symbolic links followed: the result replaces a link's final target, and
// the link stays. Only a regular file is replaced, never the input itself, and the replacement keeps the
// replaced file's permission bits, and its owner and group where this process may set them. A new file
// gets 0666 less the umask.
class OutputFile {
public:
    // Throws ConvertError (kind Io) when OUT is refused or the folder is missing or refuses a new file.
    static OutputFile create(const std::string& out, const FileIdentity& input);

    // Where OUT leads once its symbolic links are followed, as create() finds it: the first name that does
    // not exist or is not a link, and what is there. Throws ConvertError (kind Io) when a link can't be
    // read or the links go on too long.
    struct Target {
        std::string path;
        std::optional<struct stat> existing;
    };
    static Target followLinks(std::string out);

    int fd() const { return m_temporary.fd(); }
    const std::string& temporaryPath() const { return m_temporary.path(); }
    // Checks the final path again, closes the file and renames it into place; throws ConvertError (kind Io).
    void commit();

private:
    OutputFile(std::string finalPath, const FileIdentity& input, TemporaryFile temporary)
        : m_finalPath(std::move(finalPath)), m_input(input), m_temporary(std::move(temporary)) {}

    std::string m_finalPath;
    FileIdentity m_input;
    TemporaryFile m_temporary;
};

} // namespace pellucine
