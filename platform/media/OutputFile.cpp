#include "platform/media/OutputFile.h"

#include "platform/media/Check.h"
#include "platform/media/FfmpegPtr.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane::media {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kWritebackChunk = std::int64_t{8} * 1024 * 1024;

// ".<name>.sorvane-XXXXXX.<ext>", the name shortened so that the whole stays a valid
// file name.
std::string temporaryName(const fs::path& destination, std::size_t& suffixLength) {
    const std::string extension = destination.extension().string();
    std::string base = destination.stem().string();
    const std::string marker = ".sorvane-XXXXXX";
    suffixLength = extension.size();
    constexpr std::size_t kNameMax = NAME_MAX;
    const std::size_t room = kNameMax - 1 - marker.size() - extension.size();
    if (extension.size() + marker.size() + 1 >= kNameMax) {
        suffixLength = 0;
        return "." + base.substr(0, kNameMax - 1 - marker.size()) + marker;
    }
    if (base.size() > room) {
        base.resize(room);
    }
    return "." + base + marker + extension;
}

fs::path folderOf(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path{"."};
}

// The process's umask, read without changing it (umask() itself would change it for a
// moment under every other thread's feet).
mode_t currentUmask() {
    std::ifstream status{"/proc/self/status"};
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        }
    }
    return 022;
}

} // namespace

OutputFile::OutputFile(fs::path destination) : m_destination{std::move(destination)} {
    struct stat st {};
    if (::stat(m_destination.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            fail(AVERROR(EISDIR));
        }
        m_replacing = true;
    }
    std::size_t suffixLength = 0;
    std::string pattern =
        (folderOf(m_destination) / temporaryName(m_destination, suffixLength)).string();
    m_fd = ::mkostemps(pattern.data(), static_cast<int>(suffixLength), O_CLOEXEC);
    if (m_fd < 0) {
        fail(AVERROR(errno));
    }
    m_temporary = pattern;
}

OutputFile::~OutputFile() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    if (!m_committed) {
        ::unlink(m_temporary.c_str());
    }
}

int OutputFile::writeAt(std::int64_t offset, const std::uint8_t* data, int size) {
    int done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(m_fd, data + done, static_cast<std::size_t>(size - done),
                                   static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return AVERROR(errno);
        }
        done += static_cast<int>(n);
    }
    // When a file is to be replaced, start writing back to the disk as we go, so that
    // the flush before the rename has little left to wait for.
    m_unflushed += done;
    if (m_replacing && m_unflushed >= kWritebackChunk) {
        ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        m_unflushed = 0;
    }
    return done;
}

int OutputFile::readAt(std::int64_t offset, std::uint8_t* data, int size) const {
    for (;;) {
        const ssize_t n =
            ::pread(m_fd, data, static_cast<std::size_t>(size), static_cast<off_t>(offset));
        if (n >= 0) {
            return n == 0 ? AVERROR_EOF : static_cast<int>(n);
        }
        if (errno != EINTR) {
            return AVERROR(errno);
        }
    }
}

std::int64_t OutputFile::size() const {
    struct stat st {};
    return ::fstat(m_fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : AVERROR(errno);
}

void OutputFile::commit() {
    // mkstemp made the file private; give it what the replaced file had, or what a new
    // file gets under the user's umask.
    struct stat st {};
    const bool replacing = ::stat(m_destination.c_str(), &st) == 0;
    const mode_t mode = replacing ? (st.st_mode & 07777) : (0666 & ~currentUmask());
    if (::fchmod(m_fd, mode) != 0) {
        fail(AVERROR(errno));
    }
    // Before a file that is there is replaced, the new one must be on the disk: after a
    // crash the old one or the complete new one is found, never an empty file. A new
    // name has nothing to lose and skips the wait.
    if (replacing && ::fsync(m_fd) != 0) {
        fail(AVERROR(errno));
    }
    if (::rename(m_temporary.c_str(), m_destination.c_str()) != 0) {
        fail(AVERROR(errno));
    }
    m_committed = true;
    ::close(m_fd);
    m_fd = -1;
    // And so must the rename itself.
    if (replacing) {
        const int dir = ::open(folderOf(m_destination).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
}

} // namespace sorvane::media
