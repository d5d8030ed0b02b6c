/*
 * Records each output a run writes under the case-folded key of its folder and name, keeping every
 * exact name and input that folded there. This lets callers find earlier outputs that differ only
 * by letter case. add, remove and sameButForCase share one map mutex; lockName hands out one of
 * the stripe mutexes.
 */
#include "files/WrittenOutputs.h"

#include <algorithm>

namespace pellucine {

std::unique_lock<std::mutex> WrittenOutputs::lockName(const FileIdentity& folder, std::string_view name) {
    // Names that fold alike land on one stripe and wait for each other. Unrelated names can share
    // a stripe too, which only makes them take turns.
    const std::size_t stripe = OutputKeyHash()(keyOf(folder, name)) % m_nameLocks.size();
    return std::unique_lock(m_nameLocks[stripe]);
}

void WrittenOutputs::add(const FileIdentity& folder, const std::string& name, const std::string& input) {
    OutputKey key = keyOf(folder, name);
    const std::lock_guard lock(m_mutex);
    m_written[std::move(key)].push_back({name, input});
}

void WrittenOutputs::remove(const FileIdentity& folder, const std::string& name) {
    const OutputKey key = keyOf(folder, name);
    const std::lock_guard lock(m_mutex);
    const auto found = m_written.find(key);
    if (found == m_written.end())
        return;
    std::vector<Written>& names = found->second;
    const auto last =
        std::find_if(names.rbegin(), names.rend(), [&](const Written& w) { return w.name == name; });
    if (last != names.rend())
        names.erase(std::next(last).base());
    if (names.empty())
        m_written.erase(found);
}

std::vector<WrittenOutputs::Written> WrittenOutputs::sameButForCase(const FileIdentity& folder,
                                                                    std::string_view name) const {
    const OutputKey key = keyOf(folder, name);
    const std::lock_guard lock(m_mutex);
    const auto found = m_written.find(key);
    return found == m_written.end() ? std::vector<Written>{} : found->second;
}

} // namespace pellucine
