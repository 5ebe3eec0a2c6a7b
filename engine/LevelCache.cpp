/*
 * Identifies a file by metadata alone and looks up measurements by that stamp in a list ordered by
 * use. Lookups and stores both hold the mutex and put the entry they touch at the front, so
 * eviction can simply take the back.
 */
#include "engine/LevelCache.h"

#include <system_error>

namespace sorvane {

std::optional<FileStamp> FileStamp::of(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::is_regular_file(status)) {
        return std::nullopt; // a pipe or a device may give other sound on every reading
    }
    // Links are not resolved here, so two names of one file get separate stamps.
    FileStamp stamp{.path = std::filesystem::absolute(path, error)};
    if (error) {
        return std::nullopt;
    }
    stamp.size = std::filesystem::file_size(path, error);
    if (error) {
        return std::nullopt;
    }
    stamp.modified = std::filesystem::last_write_time(path, error);
    if (error) {
        return std::nullopt;
    }
    return stamp;
}

std::shared_ptr<const Measurement> LevelCache::find(const FileStamp& stamp) {
    std::lock_guard lock{m_mutex};
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->stamp == stamp) {
            // Splicing relinks the node without copying it.
            m_entries.splice(m_entries.begin(), m_entries, it);
            return m_entries.front().measurement;
        }
    }
    return nullptr;
}

void LevelCache::store(const FileStamp& stamp, std::shared_ptr<const Measurement> measurement) {
    if (m_capacity == 0 || !measurement) {
        return;
    }
    std::lock_guard lock{m_mutex};
    // Dropping an equal stamp first keeps stamps unique. At capacity 1, storing a second file
    // makes the size 2 and evicts the first.
    m_entries.remove_if([&](const Entry& entry) { return entry.stamp == stamp; });
    m_entries.push_front({stamp, std::move(measurement)});
    while (m_entries.size() > m_capacity) {
        m_entries.pop_back();
    }
}

} // namespace sorvane
