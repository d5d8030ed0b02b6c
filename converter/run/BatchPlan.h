#pragma once

#include "files/FileIdentity.h"
#include "files/System.h"

#include <string>
#include <vector>

namespace pellucine {

// One file a batch converts.
struct BatchFile {
    std::string input;
    std::size_t mirroredFrom = 0; // where the part of `input` that is mirrored under the output folder starts
    FileIdentity identity;        // zero when the input could not be looked at: its conversion says why
    FileIdentity folder;          // of the folder whose entry `input` names; zero when unknown
    FileTime modified{};          // when the input was, as the plan found it
    bool upToDate = false;        // whether its output was, by the rule of -u, when the plan was made
    bool outputFound = false;     // whether a file was at its output when the plan was made
    bool throughLink = false;     // whether `input` names a symbolic link, followed to the file
};

// An input, or a folder, the batch gives up on before converting anything: one line in the single form's
// words, "pellucine-convert: INPUT: reason".
struct BatchRefusal {
    std::string input;
    std::string reason;
    bool folder = false; // a folder that could not be read, not a file
};

// What a batch is to do, settled before any file is converted: the files found from the command line's
// inputs, each with its output, and what is refused.
//
// A folder is walked through its whole tree for names ending in .tga in any letter case, hidden ones too;
// the walk follows no symbolic link to a folder and enters no folder twice. A file given directly is taken
// whatever its name. Each input has its output, whichever name reached it; one file reached again with the
// same output (given twice, or through a hard link into the same output folder) is converted once, the first
// time it is reached, and the others are named among the repeats. Inputs whose outputs would be one file (by
// name, or once links and existing folders are followed) are all refused, as is an input that is another
// one's output.
class BatchPlan {
public:
    // An empty output folder puts each result beside its input. Each result is named after its input with
    // `ending` in place of the input's extension.
    static BatchPlan make(const std::vector<std::string>& inputs, const std::string& outputFolder,
                          const std::string& ending = ".tiff");

    const std::vector<BatchFile>& files() const { return m_files; }
    const std::vector<BatchRefusal>& refusals() const { return m_refusals; }
    // Files not converted again, as another name of theirs is converted to the same output: each said, none
    // a failure.
    const std::vector<BatchRefusal>& repeats() const { return m_repeats; }
    // OUTPUT/<path below the folder given>.tiff, OUTPUT/<name>.tiff for a file given directly, or the
    // input's own path with .tiff; the ending given in place of .tiff.
    std::string outputOf(const BatchFile& file) const;
    // The same into `output`, whose memory is used again.
    void outputOf(const BatchFile& file, std::string& output) const;

private:
    BatchPlan(std::string outputFolder, std::string ending)
        : m_outputFolder(std::move(outputFolder)), m_ending(std::move(ending)) {}

    void addInput(const std::string& input);
    void walkFolder(const std::string& root);
    void readFolder(Folder& dir, const std::string& folder, const FileIdentity& folderIdentity,
                    std::size_t mirroredFrom, std::vector<std::string>& subfolders);
    void refuseSharedOutputs();

    std::string m_outputFolder;
    std::string m_ending;
    std::vector<BatchFile> m_files;
    std::vector<BatchRefusal> m_refusals;
    std::vector<BatchRefusal> m_repeats;
};

} // namespace pellucine
