#pragma once
// The file an export writes: created beside the destination under a hidden, unique
// temporary name (".<name>.sorvane-XXXXXX.<ext>", made exclusively, so nothing else is
// ever overwritten), and renamed over the destination only by commit(), after its data
// has reached the disk. Until then the destination is untouched; an OutputFile that is
// destroyed without a commit removes its temporary file. So replacing a file never loses
// it: a failed or cancelled export leaves whatever was there.
// Reads and writes go through pread/pwrite at offsets of the caller's choosing, so several
// readers and writers of the one file do not disturb each other. One thread at a time.
// Internal to platform/media/. Throws MediaError with the system's text.

#include <cstdint>
#include <filesystem>

namespace sorvane::media {

class OutputFile {
public:
    // Refuses a destination that is a directory, and one whose folder cannot take a new
    // file (missing, not a folder, not writable).
    explicit OutputFile(std::filesystem::path destination);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    [[nodiscard]] const std::filesystem::path& destination() const { return m_destination; }
    [[nodiscard]] const std::filesystem::path& temporaryPath() const { return m_temporary; }

    // Bytes written or read, or a negative AVERROR code.
    [[nodiscard]] int writeAt(std::int64_t offset, const std::uint8_t* data, int size);
    [[nodiscard]] int readAt(std::int64_t offset, std::uint8_t* data, int size) const;
    [[nodiscard]] std::int64_t size() const;

    // Gives the file the permissions of the file it replaces (or the usual ones for a new
    // file) and renames it over the destination. A file that replaces another reaches the
    // disk first, so that a crash never leaves neither.
    void commit();

private:
    std::filesystem::path m_destination;
    std::filesystem::path m_temporary;
    int m_fd{-1};
    bool m_committed{false};
    bool m_replacing{false};     // a file was at the destination when the export began
    std::int64_t m_unflushed{0}; // bytes written since writing back was last started
};

} // namespace sorvane::media
