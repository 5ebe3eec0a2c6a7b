#include "platform/files/TextFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace sorvane::files {

namespace {

[[noreturn]] void fail(int error, const std::filesystem::path& path) {
    throw std::system_error{error, std::generic_category(), path.string()};
}

} // namespace

void writeTextFile(const std::filesystem::path& destination, std::string_view text) {
    // Only a regular file (or nothing) is replaced: a folder, a device or a FIFO named as
    // the destination is refused rather than swapped for a file.
    struct stat existing {};
    if (::stat(destination.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode)) {
        fail(EISDIR, destination);
    }
    std::string pattern =
        (destination.parent_path() / ("." + destination.filename().string() + ".sorvane-XXXXXX"))
            .string();
    if (destination.parent_path().empty()) {
        pattern = "." + destination.filename().string() + ".sorvane-XXXXXX";
    }
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        fail(errno, destination);
    }
    const std::filesystem::path temporary{pattern};
    const auto abandon = [&](int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        fail(error, destination);
    };
    // mkstemp makes the file private; a cut list is an ordinary document.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            abandon(errno);
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) {
        abandon(errno);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        fail(error, destination);
    }
    if (::rename(temporary.c_str(), destination.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        fail(error, destination);
    }
}

} // namespace sorvane::files
