#pragma once

#include "files/ConvertError.h"
#include "files/FileIdentity.h"
#include "files/System.h"
#include "files/TemporaryFile.h"
#include "files/WrittenOutputs.h"

#include <functional>
#include <optional>
#include <string>

namespace pellucine {

// A file that appears at its final path only when complete: it is written under a unique temporary name
// in the same folder and renamed into place by commit(). Until then, and whenever anything fails, the file
// at the final path stays as it was and the temporary file is removed.
//
// The final path is OUT with its symbolic links followed: the result replaces a link's final target, and
// the link stays. Only a regular file is replaced, never the input itself, and the replacement keeps the
// replaced file's permission bits, access list and other extended attributes, and its owner and group
// where this process may set them. A new file gets 0666 less the umask.
//
// An output that was not there when it was looked for (by create(), or by a batch's plan before) never
// replaces a file that appeared since, and no result of its run replaces another (the run's
// WrittenOutputs): both are refused.
class OutputFile {
public:
    // Throws ConvertError (kind Io) when OUT is refused or the folder is missing or refuses a new file.
    // `plannedNew`: no file was there when the batch looked.
    static OutputFile create(const std::string& out, const std::string& inputPath, const FileIdentity& input,
                             WrittenOutputs& written, bool plannedNew = false);

    // Where OUT leads once its symbolic links are followed, as create() finds it: the first name that does
    // not exist or is not a link, and what is there. Throws ConvertError (kind Io) when a link can't be
    // read or the links go on too long.
    struct Target {
        std::string path;
        std::optional<FileStatus> existing;
    };
    static Target followLinks(std::string out);

    // Calls `write` with the file's descriptor, then checks the final path again, closes the file and
    // renames it into place. Throws what `write` throws, or ConvertError (kind Io); a failure removes the
    // temporary file first, and names it when it could not be removed.
    void writeAndCommit(const std::function<void(int fd)>& write);

private:
    OutputFile(std::string finalPath, const std::string& inputPath, const FileIdentity& input,
               TemporaryFile temporary, WrittenOutputs& written, bool mustBeNew)
        : m_finalPath(std::move(finalPath)), m_inputPath(inputPath), m_input(input),
          m_temporary(std::move(temporary)), m_written(written), m_mustBeNew(mustBeNew) {}

    // The folder the file is in, wherever it has been moved to: the same for as long as it is held open.
    const FileIdentity& folderIdentity();
    // Runs `step`; when it throws, removes the temporary file and throws on, naming a file left behind.
    void removedOnFailure(const std::function<void()>& step);
    [[noreturn]] void throwNamingLeftover(ErrorKind kind, const std::string& reason);
    void commit();
    // Whether the folder the file is in has been removed, the file with it.
    bool folderRemoved() const;
    // Refuses to take the final name when another result of this run holds it, or when it must be new and
    // `taken`.
    void refuseTakenName(const FileIdentity& folder, bool taken) const;

    std::string m_finalPath;
    std::string m_inputPath;
    FileIdentity m_input;
    TemporaryFile m_temporary;
    WrittenOutputs& m_written;
    bool m_mustBeNew;
    std::optional<FileIdentity> m_folder;
};

} // namespace pellucine
