/*
 * Records, for the whole process, the output names written into each folder, keyed by the folder's
 * identity and the case-folded name, so names differing only in case share one list of spellings
 * with their inputs. One mutex guards the map; lockName instead hands out one of a fixed set of
 * striped locks, chosen by the same hash.
 */
#include "WrittenOutputs.h"

#include <algorithm>

namespace pellucine {

std::size_t WrittenOutputs::KeyHash::operator()(const Key& key) const {
    // The folder's hash is multiplied before the xor, so two equal hashes do not cancel to zero.
    return FileIdentityHash()(key.folder) * 1000003u ^ std::hash<std::string>()(key.foldedName);
}

WrittenOutputs& WrittenOutputs::ofThisProcess() {
    static WrittenOutputs outputs;
    return outputs;
}

std::unique_lock<std::mutex> WrittenOutputs::lockName(const FileIdentity& folder, std::string_view name) {
    const std::size_t stripe = KeyHash()(Key{folder, foldedCase(name)}) % m_nameLocks.size();
    return std::unique_lock(m_nameLocks[stripe]);
}

void WrittenOutputs::clear() {
    const std::lock_guard lock(m_mutex);
    m_written.clear();
}

void WrittenOutputs::add(const FileIdentity& folder, const std::string& name, const std::string& input) {
    Key key{folder, foldedCase(name)};
    const std::lock_guard lock(m_mutex);
    m_written[std::move(key)].push_back({name, input});
}

void WrittenOutputs::remove(const FileIdentity& folder, const std::string& name) {
    const Key key{folder, foldedCase(name)};
    const std::lock_guard lock(m_mutex);
    const auto found = m_written.find(key);
    if (found == m_written.end())
        return;
    std::vector<Written>& names = found->second;
    // Only the last entry with exactly this spelling goes; the key goes too when its list empties.
    const auto last =
        std::find_if(names.rbegin(), names.rend(), [&](const Written& w) { return w.name == name; });
    if (last != names.rend())
        names.erase(std::next(last).base());
    if (names.empty())
        m_written.erase(found);
}

std::vector<WrittenOutputs::Written> WrittenOutputs::sameButForCase(const FileIdentity& folder,
                                                                    std::string_view name) const {
    const Key key{folder, foldedCase(name)};
    const std::lock_guard lock(m_mutex);
    const auto found = m_written.find(key);
    // Returned by copy, taken while the lock is held.
    return found == m_written.end() ? std::vector<Written>{} : found->second;
}

} // namespace pellucine
