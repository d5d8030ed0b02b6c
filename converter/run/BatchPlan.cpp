#include "run/BatchPlan.h"

#include "files/ConvertError.h"
#include "files/OutputFile.h"
#include "files/OutputKey.h"
#include "files/PathNames.h"
#include "run/Conversion.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace pellucine {

namespace {

std::string cannotRead(int error) {
    return std::string("cannot read folder: ") + std::strerror(error);
}

// A name's first eight bytes as a number that orders as the bytes do: most names in a folder differ there.
std::uint64_t orderingPrefix(std::string_view name) {
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < sizeof prefix; ++i)
        prefix = prefix << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
    return prefix;
}

enum class EntryKind { Other, Folder, Tga };

struct Entry {
    EntryKind kind = EntryKind::Other;
    FileIdentity identity; // of the file a TGA's name leads to
    FileTime modified{};   // of that file
    bool throughLink = false;
};

// What a folder entry is for the walk, looked up only as far as needed: folders by their type alone, and
// TGA names, links to files included, by the file they lead to.
Entry lookAt(const Folder& folder, const Folder::Entry& entry) {
    const bool tga = hasTgaExtension(entry.name);
    if (entry.type == Folder::EntryType::Folder)
        return {EntryKind::Folder, {}};
    if (!tga && entry.type != Folder::EntryType::Unknown)
        return {};
    const std::optional<FileStatus> st = folder.statusOf(entry.name, Links::NoFollow);
    if (!st)
        return {tga ? EntryKind::Tga : EntryKind::Other, {}}; // gone already: its conversion says so
    if (st->kind == FileKind::Folder)
        return {EntryKind::Folder, {}};
    if (!tga)
        return {};
    if (st->kind != FileKind::Link)
        return {EntryKind::Tga, st->identity, st->modified};
    const std::optional<FileStatus> target = folder.statusOf(entry.name, Links::Follow);
    if (!target)
        return {EntryKind::Tga, {}};
    if (target->kind == FileKind::Folder)
        return {}; // a link to a folder is not followed
    return {EntryKind::Tga, target->identity, target->modified, true};
}

// Which file an output is going to be, as far as can be told before anything is written: its OutputKey.
class OutputKeys {
public:
    struct Resolved {
        OutputKey key;
        std::optional<FileStatus> existing; // the file there now
    };

    // Follows the output's links as its conversion will.
    Resolved resolve(const std::string& output) {
        OutputFile::Target target{output, std::nullopt};
        try {
            target = OutputFile::followLinks(output);
        } catch (const ConvertError&) {
            // Its conversion will say why.
        }
        const OutputKey& folder = folderKey(folderOf(target.path));
        return {{folder.folder, folder.below + nameOf(target.path)}, target.existing};
    }

    struct Hashed {
        std::size_t hash;                   // of the output's key
        std::optional<FileStatus> existing; // the file there now
    };

    // As resolve(output), but only the key's hash. The outputs of one folder come one after another: the
    // folder is opened once for them all and each name looked up in it, which finds what lstat() of the
    // whole path finds. A link is followed by its path, as its conversion will.
    Hashed hash(const std::string& output) {
        const std::size_t slash = lastSeparator(output);
        const std::string_view folder =
            slash == std::string::npos
                ? std::string_view(".")
                : std::string_view(output).substr(0, std::max(slash, rootLength(output)));
        const char* name = output.c_str() + (slash == std::string::npos ? 0 : slash + 1);
        if (folder != m_openName || !m_openKey)
            openFolder(std::string(folder));
        // A whole path too long to look up fails as a whole here too.
        if (m_open && output.size() < PATH_MAX) {
            const std::optional<FileStatus> st = m_open.statusOf(name, Links::NoFollow);
            if (!st)
                return {hashIn(*m_openKey, name), std::nullopt};
            if (st->kind != FileKind::Link)
                return {hashIn(*m_openKey, name), st};
        }
        Resolved resolved = resolve(output);
        return {OutputKeyHash()(resolved.key), resolved.existing};
    }

private:
    static std::size_t hashIn(const OutputKey& folder, std::string_view name) {
        return hashOfOutputKey(folder.folder, folder.below, name);
    }

    // Opened for lookups, as a lookup through the folder would follow its links, and with no permission
    // on the folder itself; one that can't be opened leaves its outputs to resolve().
    void openFolder(std::string folder) {
        m_open = Folder::openForLookup(folder);
        m_openKey = &folderKey(folder);
        m_openName = std::move(folder);
    }

    // Each folder is looked up once, however many outputs it holds.
    const OutputKey& folderKey(const std::string& folder) {
        if (const auto known = m_folders.find(folder); known != m_folders.end())
            return known->second;
        OutputKey key;
        if (const std::optional<FileStatus> st = statusOf(folder, Links::Follow)) {
            key.folder = st->identity;
        } else if (folder != "." && !isRoot(folder)) {
            const OutputKey parent = folderKey(folderOf(folder));
            key = {parent.folder, parent.below + nameOf(folder) + "/"};
        } else {
            key.below = folder + "/";
        }
        return m_folders.emplace(folder, std::move(key)).first->second;
    }

    std::unordered_map<std::string, OutputKey> m_folders;
    std::string m_openName;
    const OutputKey* m_openKey = nullptr; // in m_folders, whose elements stay where they are
    Folder m_open;
};

// Whether two files of the batch are one input reached twice.
bool sameInput(const BatchFile& a, const BatchFile& b) {
    const FileIdentity unknown;
    if (a.identity != unknown && b.identity != unknown)
        return a.identity == b.identity;
    return a.input == b.input;
}

// What becomes of each file of the batch, by its index, as outputs are compared.
class Verdicts {
public:
    explicit Verdicts(std::size_t files) : m_fates(files, Fate::Convert) {}

    // The first reason given stays.
    void refuse(std::size_t file, std::string reason) {
        if (m_fates[file] == Fate::Refused)
            return;
        m_fates[file] = Fate::Refused;
        m_reasons[file] = std::move(reason);
    }
    // One input reached again with the same output: converted where first reached, and said so.
    void markRepeat(std::size_t file, std::string reason) {
        if (m_fates[file] != Fate::Convert)
            return;
        m_fates[file] = Fate::Repeat;
        m_reasons[file] = std::move(reason);
    }
    bool converts(std::size_t file) const { return m_fates[file] == Fate::Convert; }
    bool repeats(std::size_t file) const { return m_fates[file] == Fate::Repeat; }
    // Why the file is refused, or not converted again; empty when it is converted.
    std::optional<std::string> reason(std::size_t file) {
        if (m_fates[file] == Fate::Convert)
            return std::nullopt;
        return std::move(m_reasons[file]);
    }

private:
    enum class Fate : std::uint8_t { Convert, Repeat, Refused };
    std::vector<Fate> m_fates;
    std::unordered_map<std::size_t, std::string> m_reasons; // of the files not converted only
};

// A file's output, as the hash of its key, and the file's index.
using HashedOutput = std::pair<std::size_t, std::size_t>;

// Every file's output as the plan found it.
struct ResolvedOutputs {
    std::vector<HashedOutput> hashed; // sorted by hash
    std::vector<bool> upToDate;       // by file
    std::vector<bool> found;          // by file: a file was there
};

// Calls visit(begin, end) for each run of neighbours whose `first` is equal.
template <typename Iterator, typename Visit> void forEachRun(Iterator begin, Iterator end, Visit visit) {
    while (begin != end) {
        const Iterator runEnd =
            std::find_if(begin, end, [&](const auto& item) { return item.first != begin->first; });
        visit(begin, runEnd);
        begin = runEnd;
    }
}

// The files' identities with their indexes, sorted, for looking an output up among the inputs.
std::vector<std::pair<FileIdentity, std::size_t>> inputsByIdentity(const std::vector<BatchFile>& files) {
    std::vector<std::pair<FileIdentity, std::size_t>> inputs;
    for (std::size_t i = 0; i < files.size(); ++i)
        if (files[i].identity != FileIdentity{})
            inputs.emplace_back(files[i].identity, i);
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

// Refuses each input whose output is another input, and that input; returns every file's output. The
// inputs' identities are let go before the outputs are compared.
ResolvedOutputs outputsRefusingInputs(const BatchPlan& plan, OutputKeys& keys, Verdicts& verdicts) {
    const std::vector<BatchFile>& files = plan.files();
    const std::vector<std::pair<FileIdentity, std::size_t>> inputs = inputsByIdentity(files);
    const auto byIdentity = [](const auto& a, const auto& b) { return a.first < b.first; };
    ResolvedOutputs outputs;
    std::string output; // one buffer for every file's output
    outputs.hashed.reserve(files.size());
    outputs.upToDate.resize(files.size());
    outputs.found.resize(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        plan.outputOf(files[i], output);
        const OutputKeys::Hashed resolved = keys.hash(output);
        if (resolved.existing) {
            outputs.found[i] = true;
            outputs.upToDate[i] = upToDate(files[i].identity, files[i].modified, *resolved.existing);
            const FileIdentity existing = resolved.existing->identity;
            const auto input =
                std::lower_bound(inputs.begin(), inputs.end(), std::pair(existing, i), byIdentity);
            if (input != inputs.end() && input->first == existing &&
                !sameInput(files[input->second], files[i])) {
                verdicts.refuse(i, "not converted: its output " + output + " is the input " +
                                       files[input->second].input);
                verdicts.refuse(input->second, "not converted: it is the output of " + files[i].input);
            }
        }
        outputs.hashed.emplace_back(resolved.hash, i);
    }
    std::sort(outputs.hashed.begin(), outputs.hashed.end());
    return outputs;
}

// Files with one output: one input reached under several names is converted once; two inputs or more are
// all refused.
void judgeSharedOutput(const BatchPlan& plan, std::span<const std::pair<OutputKey, std::size_t>> sharing,
                       Verdicts& verdicts) {
    const std::vector<BatchFile>& files = plan.files();
    std::vector<std::size_t> distinct;
    for (const auto& member : sharing) {
        const std::size_t index = member.second;
        const auto first = std::find_if(distinct.begin(), distinct.end(),
                                        [&](std::size_t d) { return sameInput(files[d], files[index]); });
        if (first == distinct.end()) {
            distinct.push_back(index);
            continue;
        }
        const std::string& firstInput = files[*first].input;
        verdicts.markRepeat(index, "converted once: " +
                                       (firstInput == files[index].input ? std::string("given twice")
                                                                         : "the same file as " + firstInput) +
                                       ", with the same output " + plan.outputOf(files[index]));
    }
    if (distinct.size() < 2)
        return;
    for (const std::size_t index : distinct) {
        const std::size_t other = index == distinct[0] ? distinct[1] : distinct[0];
        verdicts.refuse(index, "not converted: " + files[other].input + " has the same output " +
                                   plan.outputOf(files[index]));
    }
}

// Outputs whose hashes meet are compared by their keys in full; each group with one key is judged.
void refuseOutputsMet(const BatchPlan& plan, OutputKeys& keys, const std::vector<HashedOutput>& outputs,
                      Verdicts& verdicts) {
    std::vector<std::pair<OutputKey, std::size_t>> sharing;
    forEachRun(outputs.begin(), outputs.end(), [&](auto run, auto runEnd) {
        if (runEnd - run < 2)
            return;
        sharing.clear();
        for (auto member = run; member != runEnd; ++member)
            sharing.emplace_back(keys.resolve(plan.outputOf(plan.files()[member->second])).key,
                                 member->second);
        std::sort(sharing.begin(), sharing.end());
        forEachRun(sharing.begin(), sharing.end(), [&](auto group, auto groupEnd) {
            judgeSharedOutput(plan, {group, groupEnd}, verdicts);
        });
    });
}

} // namespace

BatchPlan BatchPlan::make(const std::vector<std::string>& inputs, const std::string& outputFolder,
                          const std::string& ending) {
    BatchPlan plan(outputFolder.empty() ? std::string() : withoutTrailingSlashes(outputFolder), ending);
    for (const std::string& input : inputs)
        plan.addInput(input);
    plan.refuseSharedOutputs();
    return plan;
}

std::string BatchPlan::outputOf(const BatchFile& file) const {
    std::string output;
    outputOf(file, output);
    return output;
}

void BatchPlan::outputOf(const BatchFile& file, std::string& output) const {
    output.clear();
    if (m_outputFolder.empty())
        return appendTiffNameFor(file.input, output, m_ending);
    output.append(m_outputFolder);
    if (!isRoot(m_outputFolder))
        output.push_back(separatorIn(m_outputFolder));
    appendTiffNameFor(std::string_view(file.input).substr(file.mirroredFrom), output, m_ending);
}

// A link given on the command line is followed, to a folder too: the user named it.
void BatchPlan::addInput(const std::string& input) {
    const std::optional<FileStatus> st = statusOf(input, Links::Follow);
    if (st && st->kind == FileKind::Folder) {
        walkFolder(input);
        return;
    }
    const std::optional<FileStatus> folder = statusOf(folderOf(input), Links::Follow);
    const auto slash = lastSeparator(input);
    BatchFile& file = m_files.emplace_back(
        BatchFile{input, slash == std::string::npos ? 0 : slash + 1, st ? st->identity : FileIdentity{},
                  folder ? folder->identity : FileIdentity{}, st ? st->modified : FileTime{}});
    file.throughLink = true; // whatever the name is, it is followed as given
}

// Depth first, in name order, with one folder open at a time however deep the tree.
void BatchPlan::walkFolder(const std::string& given) {
    const std::string root = withoutTrailingSlashes(given);
    const std::size_t mirroredFrom = isRoot(root) ? root.size() : root.size() + 1;
    std::unordered_set<FileIdentity, FileIdentityHash> entered;
    std::vector<std::string> pending{root};
    std::vector<std::string> subfolders;
    while (!pending.empty()) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        // A folder found in the walk is opened without following a link: a name that became one since is
        // not entered.
        Folder dir = Folder::open(folder, folder == root ? Links::Follow : Links::NoFollow);
        if (!dir) {
            m_refusals.push_back({folder, cannotRead(errno), true});
            continue;
        }
        const std::optional<FileStatus> st = dir.status();
        if (!st || !entered.insert(st->identity).second)
            continue;
        subfolders.clear();
        readFolder(dir, folder, st->identity, mirroredFrom, subfolders);
        pending.insert(pending.end(), subfolders.rbegin(), subfolders.rend());
    }
}

void BatchPlan::readFolder(Folder& dir, const std::string& folder, const FileIdentity& folderIdentity,
                           std::size_t mirroredFrom, std::vector<std::string>& subfolders) {
    // The names are put in order before the files are made, which are larger to move.
    std::vector<std::pair<std::string, Entry>> tgas;
    for (;;) {
        int error = 0;
        const std::optional<Folder::Entry> entry = dir.next(error);
        if (!entry) {
            if (error != 0)
                m_refusals.push_back({folder, cannotRead(error), true});
            break;
        }
        const std::string_view name = entry->name;
        if (name == "." || name == "..")
            continue;
        const Entry found = lookAt(dir, *entry);
        if (found.kind == EntryKind::Folder)
            subfolders.push_back(joinPath(folder, name));
        else if (found.kind == EntryKind::Tga)
            tgas.emplace_back(name, found);
    }
    std::vector<std::pair<std::uint64_t, std::size_t>> order; // each name's first bytes, and where it is
    order.reserve(tgas.size());
    for (std::size_t i = 0; i < tgas.size(); ++i)
        order.emplace_back(orderingPrefix(tgas[i].first), i);
    std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : tgas[a.second].first < tgas[b.second].first;
    });
    const std::string* previous = nullptr;
    for (const auto& [prefix, index] : order) {
        const auto& [name, found] = tgas[index];
        // A listing may give a name twice while the folder changes.
        if (previous && *previous == name)
            continue;
        previous = &name;
        BatchFile& file = m_files.emplace_back(
            BatchFile{joinPath(folder, name), mirroredFrom, found.identity, folderIdentity, found.modified});
        file.throughLink = found.throughLink;
    }
    std::sort(subfolders.begin(), subfolders.end());
}

// Which of two inputs writing one output would win depends on the order the threads take them in, so
// neither is converted; nor is an input that is another one's output. Outputs are compared by a hash of
// their keys, and only those whose hashes meet by their keys in full: a few bytes per file, whatever the
// batch's size.
void BatchPlan::refuseSharedOutputs() {
    OutputKeys keys;
    Verdicts verdicts(m_files.size());
    const ResolvedOutputs outputs = outputsRefusingInputs(*this, keys, verdicts);
    refuseOutputsMet(*this, keys, outputs.hashed, verdicts);
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        m_files[i].upToDate = outputs.upToDate[i];
        m_files[i].outputFound = outputs.found[i];
        const bool repeat = verdicts.repeats(i);
        if (std::optional<std::string> reason = verdicts.reason(i))
            (repeat ? m_repeats : m_refusals).push_back({std::move(m_files[i].input), std::move(*reason)});
    }
    // remove_if looks at each element where it stood before moving it.
    std::erase_if(m_files, [&](const BatchFile& file) { return !verdicts.converts(&file - m_files.data()); });
    m_files.shrink_to_fit();
}

} // namespace pellucine
