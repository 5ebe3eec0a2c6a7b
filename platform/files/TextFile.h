#pragma once
// Writing a small text document (a cut list) in one piece: the text goes to a temporary
// file beside the destination, which is renamed over the destination only once all of it
// is on disk, so a failed write leaves whatever was there before. Free of Qt; any thread.

#include <filesystem>
#include <string>
#include <string_view>

namespace sorvane::files {

// Throws std::system_error (its what() names the path and the reason) on failure.
void writeTextFile(const std::filesystem::path& destination, std::string_view text);

} // namespace sorvane::files
