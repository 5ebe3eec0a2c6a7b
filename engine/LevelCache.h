#pragma once
// LevelCache keeps what measuring a recording found (its length, its loudness envelope and
// the facts of its tracks that the output plan needs) for the files measured last, so that
// analysing the same file again with other settings only detects the pauses anew.
//
// A file is known by its path, size and modification time: a file written since (or
// replaced by another) is measured again. The cache holds a few files at most, the least
// recently used one goes first. Entries are shared and never change once stored.
// Thread-safe: any thread may look up and store.

#include "model/Records.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace sorvane {

// What measuring one file found, independent of the detection settings.
struct Measurement {
    double duration{0.0};
    std::vector<float> levels;
    bool hasVideo{false};
    std::optional<VideoFormat> video; // of the first video track
    AudioFormat audio;                // of the first sound track
    // The first video track's codec fits an MPEG-4 file (or is of unknown code).
    bool mp4VideoCodec{true};
    // A QuickTime file can hold a copy of that track as it is.
    bool quickTimeCopiesVideo{true};
};

// Identifies the content of a file without reading it.
struct FileStamp {
    std::filesystem::path path;
    std::uintmax_t size{0};
    std::filesystem::file_time_type modified{};

    // The stamp of `path` as the file system describes it now; none when it cannot say.
    [[nodiscard]] static std::optional<FileStamp> of(const std::filesystem::path& path);
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

class LevelCache {
public:
    explicit LevelCache(std::size_t capacity = 1) : m_capacity{capacity} {}

    [[nodiscard]] std::shared_ptr<const Measurement> find(const FileStamp& stamp);
    void store(const FileStamp& stamp, std::shared_ptr<const Measurement> measurement);

private:
    struct Entry {
        FileStamp stamp;
        std::shared_ptr<const Measurement> measurement;
    };
    std::size_t m_capacity;
    std::mutex m_mutex;
    std::list<Entry> m_entries; // most recently used first; guarded by m_mutex
};

} // namespace sorvane
