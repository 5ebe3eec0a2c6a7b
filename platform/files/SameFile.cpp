/*
 * Asks the file system first, then compares spellings, which can also match paths to a file that
 * does not exist.
 */
#include "platform/files/SameFile.h"

#include <system_error>

namespace sorvane::files {

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    // With `ec`, an error gives false rather than an exception.
    if (std::filesystem::equivalent(a, b, ec)) {
        return true;
    }
    const auto cleanA = std::filesystem::absolute(a, ec).lexically_normal();
    const auto cleanB = std::filesystem::absolute(b, ec).lexically_normal();
    return cleanA == cleanB;
}

} // namespace sorvane::files
