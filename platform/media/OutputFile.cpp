#include "platform/media/OutputFile.h"

#include "model/TemporaryName.h"
#include "platform/media/Check.h"
#include "platform/media/ExportSession.h"
#include "platform/media/FfmpegPtr.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane::media {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kWritebackChunk = std::int64_t{8} * 1024 * 1024;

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

FileIdentity identityOf(const struct stat& st) {
    return {.device = st.st_dev, .inode = st.st_ino};
}

// Removes the temporary files of earlier exports to `name` in `dir` that no live writer
// holds: a writer keeps its file locked from its creation to its rename, so a file of
// ours that can be locked was left by a run that was killed. Only regular files of the
// exact pattern, owned by this user, are looked at; anything else is left alone.
void removeStaleTemporaries(int dir, const std::string& name) {
    const int listing = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) {
        return;
    }
    DIR* entries = ::fdopendir(listing);
    if (entries == nullptr) {
        ::close(listing);
        return;
    }
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view candidate{entry->d_name};
        if (!isTemporaryNameFor(candidate, name, NAME_MAX)) {
            continue;
        }
        const int fd =
            ::openat(dir, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) {
            continue;
        }
        struct stat held {};
        struct stat named {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == ::geteuid() &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dir, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            identityOf(named) == identityOf(held)) {
            ::unlinkat(dir, entry->d_name, 0);
        }
        ::close(fd);
    }
    ::closedir(entries);
}

// Creates a fresh temporary file for `name` in `dir`, exclusively, and locks it. A file
// that another process locked between our creation and our lock is one it is about to
// remove as stale: take another name.
int createTemporary(int dir, const std::string& name, std::string& temporaryName) {
    constexpr std::string_view kLetters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const TemporaryNamePattern pattern = temporaryNameFor(name, NAME_MAX);
    std::random_device seed;
    std::mt19937_64 random{(std::uint64_t{seed()} << 32) ^ seed() ^
                           static_cast<std::uint64_t>(::getpid())};
    std::uniform_int_distribution<std::size_t> pick{0, kLetters.size() - 1};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = pattern.name;
        for (std::size_t i = 0; i < 6; ++i) {
            candidate[pattern.markerAt + i] = kLetters[pick(random)];
        }
        const int fd = ::openat(dir, candidate.c_str(),
                                O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            fail(AVERROR(errno));
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            temporaryName = std::move(candidate);
            return fd;
        }
        ::close(fd);
    }
    fail(AVERROR(EEXIST));
}

} // namespace

OutputFile::OutputFile(fs::path destination, std::optional<FileIdentity> source)
    : m_destination{std::move(destination)}, m_name{m_destination.filename().string()},
      m_source{source} {
    if (m_name.empty() || m_name == "." || m_name == "..") {
        fail(AVERROR(EISDIR));
    }
    m_dir = ::open(folderOf(m_destination).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_dir < 0) {
        fail(AVERROR(errno));
    }
    try {
        mode_t ignored = 0;
        m_replacing = inspectDestination(ignored);
        removeStaleTemporaries(m_dir, m_name);
        m_fd = createTemporary(m_dir, m_name, m_temporaryName);
    } catch (...) {
        ::close(m_dir);
        throw;
    }
    m_temporary = folderOf(m_destination) / m_temporaryName;
}

OutputFile::~OutputFile() {
    if (!m_committed && !m_temporaryName.empty()) {
        ::unlinkat(m_dir, m_temporaryName.c_str(), 0);
    }
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    ::close(m_dir);
}

bool OutputFile::inspectDestination(mode_t& permissions) const {
    permissions = 0666 & ~currentUmask();
    struct stat entry {};
    if (::fstatat(m_dir, m_name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return false;
        }
        fail(AVERROR(errno));
    }
    // A link is replaced by the new file; what it points to is only looked at so that
    // neither the source nor a device is ever written over by way of a link.
    struct stat target = entry;
    const bool link = S_ISLNK(entry.st_mode);
    const bool resolved = !link || ::fstatat(m_dir, m_name.c_str(), &target, 0) == 0;
    if (resolved) {
        if (S_ISDIR(target.st_mode)) {
            fail(AVERROR(EISDIR));
        }
        if (!S_ISREG(target.st_mode)) {
            throw MediaError{MediaError::Reason::notAFile, {}};
        }
        if (m_source && (identityOf(target) == *m_source || identityOf(entry) == *m_source)) {
            throw MediaError{MediaError::Reason::isSource, {}};
        }
    }
    if (!link) {
        // Only the permission bits: set-user-ID, set-group-ID and sticky bits are not
        // given to a file the user did not mark so.
        permissions = entry.st_mode & 0777;
    }
    return true;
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

std::int64_t OutputFile::blockSize() const {
    struct stat st {};
    return ::fstat(m_fd, &st) == 0 && st.st_blksize > 0 ? static_cast<std::int64_t>(st.st_blksize)
                                                        : 4096;
}

bool OutputFile::insertRange(std::int64_t offset, std::int64_t length) {
    int result = 0;
    do {
        result = ::fallocate(m_fd, FALLOC_FL_INSERT_RANGE, static_cast<off_t>(offset),
                             static_cast<off_t>(length));
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

void OutputFile::truncate(std::int64_t size) {
    int result = 0;
    do {
        result = ::ftruncate(m_fd, static_cast<off_t>(size));
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        fail(AVERROR(errno));
    }
}

void OutputFile::commit() {
    // What is at the destination now decides, not what was there when the export began:
    // it may have become the source or a device since.
    mode_t mode = 0;
    const bool replacing = inspectDestination(mode);
    if (::fchmod(m_fd, mode) != 0) {
        fail(AVERROR(errno));
    }
    // Before a file that is there is replaced, the new one must be on the disk: after a
    // crash the old one or the complete new one is found, never an empty file. A new
    // name has nothing to lose and skips the wait.
    if (replacing && ::fsync(m_fd) != 0) {
        fail(AVERROR(errno));
    }
    if (::renameat(m_dir, m_temporaryName.c_str(), m_dir, m_name.c_str()) != 0) {
        fail(AVERROR(errno));
    }
    m_committed = true;
    ::close(m_fd);
    m_fd = -1;
    // And so must the rename itself.
    if (replacing) {
        ::fsync(m_dir);
    }
}

void checkDestination(const fs::path& destination) {
    // Made and dropped again: everything the export itself will look at, up to the
    // temporary file (which also proves the folder writable).
    const OutputFile probe{destination};
}

} // namespace sorvane::media
