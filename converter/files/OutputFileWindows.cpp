#include "files/OutputFile.h"

#include "files/ConvertError.h"
#include "files/PathNames.h"
#include "files/WindowsSupport.h"
#include "files/WrittenOutputs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <random>
#include <system_error>

namespace pellucine {

namespace {

// Names that no one can guess ahead, from one seed per thread (splitmix64): a batch asks for thousands.
std::uint64_t randomNumber() {
    thread_local std::uint64_t state = [] {
        std::random_device device; // the system's own random numbers on Windows
        return static_cast<std::uint64_t>(device()) << 32 ^ device();
    }();
    std::uint64_t z = state += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

[[noreturn]] void failIo(const std::string& message) {
    throw ConvertError(ErrorKind::Io, message);
}

[[noreturn]] void failFolder(const std::string& folder, int error) {
    if (error == ENOENT || error == ENOTDIR)
        failIo("output folder " + folder + " does not exist");
    failIo("cannot create a file in output folder " + folder + ": " + std::strerror(error));
}

void refuseUnreplaceable(const FileStatus& existing, const FileIdentity& input) {
    if (existing.kind == FileKind::Folder)
        failIo("output is a folder, not a file");
    if (existing.kind != FileKind::Regular)
        failIo("output is not a regular file");
    if (existing.identity == input)
        failIo("output is the input file");
}

TemporaryFile createBeside(const std::string& finalPath) {
    const std::string folder = folderOf(finalPath);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The process's id tells which converter left a file behind, should one be ended outright.
        char name[TemporaryFile::kLongestName + 1];
        static const unsigned long processId = ::GetCurrentProcessId();
        std::snprintf(name, sizeof name, ".pellucine-%lu-%016llx.tmp", processId,
                      static_cast<unsigned long long>(randomNumber()));
        try {
            return TemporaryFile(folder, name, 0666);
        } catch (const std::system_error& error) {
            if (error.code().value() != EEXIST)
                failFolder(folder, error.code().value());
        }
    }
    failFolder(folder, EEXIST);
}

// Whether `a` and `b` in the folder are one entry: both names lead somewhere, yet the folder lists no two
// entries by them (every Windows folder ignores the case of names, but a folder may be set to keep it).
bool oneEntry(const std::string& folderPath, const std::string& a, const std::string& b) {
    if (!statusOf(joinPath(folderPath, a), Links::NoFollow) ||
        !statusOf(joinPath(folderPath, b), Links::NoFollow))
        return false;
    Folder folder = Folder::open(folderPath, Links::Follow);
    if (!folder)
        return false; // can't tell: the rename decides
    bool listedA = false, listedB = false;
    int error = 0;
    while (const auto entry = folder.next(error)) {
        listedA = listedA || a == entry->name;
        listedB = listedB || b == entry->name;
    }
    return !(listedA && listedB);
}

// Where OUT leads: a symbolic link is followed to the file it names, which the result replaces. A link
// that leads nowhere can't be followed on Windows, which resolves links only to what exists.
OutputFile::Target followLinksFrom(std::string path) {
    if (isDevicePath(path))
        failIo("output is a device, not a file");
    std::optional<FileStatus> status = statusOf(path, Links::NoFollow);
    if (!status || status->kind != FileKind::Link)
        return {std::move(path), status};
    const std::optional<std::string> target = realPath(path);
    if (!target)
        failIo("cannot follow the output link " + path + ": " + std::strerror(errno));
    return {*target, statusOf(*target, Links::NoFollow)};
}

} // namespace

OutputFile::Target OutputFile::followLinks(std::string out) {
    return followLinksFrom(std::move(out));
}

// A replaced file's attributes, access list and streams are kept by the replacing itself (ReplaceFileW, at
// commit), not copied beforehand as on POSIX.
OutputFile OutputFile::create(const std::string& out, const std::string& inputPath, const FileIdentity& input,
                              WrittenOutputs& written, bool plannedNew) {
    Target final = followLinksFrom(out);
    if (final.existing)
        refuseUnreplaceable(*final.existing, input);
    TemporaryFile temporary = createBeside(final.path);
    const bool taken = final.existing.has_value();
    OutputFile file(std::move(final.path), inputPath, input, std::move(temporary), written,
                    plannedNew || !taken);
    file.removedOnFailure([&] { file.refuseTakenName(file.folderIdentity(), taken); });
    return file;
}

void OutputFile::writeAndCommit(const std::function<void(int fd)>& write) {
    removedOnFailure([&] {
        write(m_temporary.fd());
        commit();
    });
}

void OutputFile::removedOnFailure(const std::function<void()>& step) {
    try {
        step();
        return;
    } catch (const ConvertError& error) {
        throwNamingLeftover(error.kind(), error.what());
    } catch (const std::bad_alloc&) {
        throwNamingLeftover(ErrorKind::TooLarge, "out of memory");
    }
}

void OutputFile::throwNamingLeftover(ErrorKind kind, const std::string& reason) {
    const int error = m_temporary.remove();
    if (error == 0)
        throw ConvertError(kind, reason);
    throw ConvertError(kind, reason + "; its temporary file " + m_temporary.path() +
                                 " could not be removed (" + std::strerror(error) + ")");
}

const FileIdentity& OutputFile::folderIdentity() {
    if (!m_folder) {
        const std::optional<FileStatus> status = statusOfHandle(handleOf(m_temporary.folderFd()));
        if (!status)
            failIo(std::string("cannot look at the output folder: ") + std::strerror(errno));
        m_folder = status->identity;
    }
    return *m_folder;
}

// The folder is held open without leave to delete it (TemporaryFile).
bool OutputFile::folderRemoved() const {
    return false;
}

void OutputFile::refuseTakenName(const FileIdentity& folder, bool taken) const {
    const std::string name = nameOf(m_finalPath);
    for (const WrittenOutputs::Written& other : m_written.sameButForCase(folder, name)) {
        if (other.name == name)
            failIo("not converted: " + m_finalPath + " would replace " + name + ", written from " +
                   other.input + " in this run");
        if (taken && oneEntry(folderOf(m_finalPath), other.name, name))
            failIo("not converted: " + m_finalPath + " would replace " + other.name + ", written from " +
                   other.input + ": this folder ignores the case of names");
    }
    if (m_mustBeNew && taken)
        failIo("not converted: " + m_finalPath +
               " was made by something else meanwhile, and is left as it is");
}

void OutputFile::commit() {
    if (const int error = m_temporary.close())
        failIo(std::string("cannot write output: ") + std::strerror(error));
    const FileIdentity folder = folderIdentity();
    const std::string name = nameOf(m_finalPath);
    const auto nameTaken = m_written.lockName(folder, name);
    // The final path may have changed while the file was written.
    const std::optional<FileStatus> existing = statusOf(m_finalPath, Links::NoFollow);
    if (existing)
        refuseUnreplaceable(*existing, m_input);
    refuseTakenName(folder, existing.has_value());
    m_written.add(folder, name, m_inputPath);
    const int error = m_temporary.renameTo(m_finalPath, !m_mustBeNew);
    if (error == 0)
        return;
    m_written.remove(folder, name);
    if (error == EEXIST && m_mustBeNew)
        refuseTakenName(folder, true);
    failIo("cannot replace " + m_finalPath + ": " + std::strerror(error));
}

} // namespace pellucine
