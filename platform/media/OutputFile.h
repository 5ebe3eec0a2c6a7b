#pragma once
// The file an export writes: created beside the destination under a hidden, unique
// temporary name (".<name>.sorvane-XXXXXX.<ext>", made exclusively, so nothing else is
// ever overwritten), and renamed over the destination only by commit(), after its data
// has reached the disk. Until then the destination is untouched; an OutputFile that is
// destroyed without a commit removes its temporary file. So replacing a file never loses
// it: a failed or cancelled export leaves whatever was there.
//
// The destination's folder is opened once, when the file is made; the temporary file,
// every later look at the destination and the final rename go through that handle, so a
// folder renamed or swapped for a symbolic link meanwhile cannot send the file elsewhere.
// The writer holds an advisory lock (flock) on its temporary file while it lives; a
// temporary file of our pattern that nobody holds is a leftover of a killed run and is
// removed when the next export writes to the same destination.
//
// Reads and writes go through pread/pwrite at offsets of the caller's choosing, so several
// readers and writers of the one file do not disturb each other. One thread at a time.
// Internal to platform/media/. Throws MediaError with the system's text.

#include "platform/media/MediaInput.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

namespace sorvane::media {

class OutputFile {
public:
    // Refuses a destination that exists and is not a regular file (a folder, a FIFO, a
    // device, or a link to one), one that is `source` itself, and one whose folder cannot
    // take a new file (missing, not a folder, not writable).
    explicit OutputFile(std::filesystem::path destination,
                        std::optional<FileIdentity> source = std::nullopt);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    [[nodiscard]] const std::filesystem::path& destination() const { return m_destination; }
    [[nodiscard]] const std::filesystem::path& temporaryPath() const { return m_temporary; }

    // Bytes written or read, or a negative AVERROR code.
    [[nodiscard]] int writeAt(std::int64_t offset, const std::uint8_t* data, int size);
    [[nodiscard]] int readAt(std::int64_t offset, std::uint8_t* data, int size) const;
    [[nodiscard]] std::int64_t size() const;
    // Whether commit() waits for the data to reach the disk: a file is being replaced.
    [[nodiscard]] bool replacing() const { return m_replacing; }
    // The file system's block: the unit of insertRange().
    [[nodiscard]] std::int64_t blockSize() const;
    // Inserts `length` bytes of zeros at `offset`, moving what follows up without copying
    // it, where the file system can (both multiples of blockSize(), `offset` inside the
    // file). False, with the file unchanged, where it cannot.
    [[nodiscard]] bool insertRange(std::int64_t offset, std::int64_t length);
    // Cuts the file to `size` bytes, or makes it that long.
    void truncate(std::int64_t size);

    // Looks at the destination once more (it must still not be the source, nor anything
    // but a regular file), gives the file the permission bits of the file it replaces (or
    // the usual ones for a new file) and renames it over the destination. A file that
    // replaces another reaches the disk first, so that a crash never leaves neither.
    void commit();

private:
    // Whether the destination's name holds a file now; throws when it may not be replaced.
    bool inspectDestination(mode_t& permissions) const;

    std::filesystem::path m_destination;
    std::string m_name;          // the destination's name in its folder
    std::string m_temporaryName; // the temporary file's name in the same folder
    std::filesystem::path m_temporary;
    std::optional<FileIdentity> m_source;
    int m_dir{-1};
    int m_fd{-1};
    bool m_committed{false};
    bool m_replacing{false};     // a file was at the destination when the export began
    std::int64_t m_unflushed{0}; // bytes written since writing back was last started
};

// Whether `name` (a file name, no folder) has the form of an OutputFile's temporary file.
[[nodiscard]] bool isTemporaryOutputName(std::string_view name);

} // namespace sorvane::media
