#pragma once
// Whether two paths name the same file on disk, however they are spelled. Free of Qt so
// that the engine and the command line can use it.

#include <filesystem>

namespace sorvane::files {

// True when both name one existing file (same device and inode, links followed), or when
// their absolute, cleaned spellings are equal.
[[nodiscard]] bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace sorvane::files
