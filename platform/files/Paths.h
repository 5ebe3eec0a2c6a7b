#pragma once
// Conversions between the Qt layers' local paths (QString) and the engine's
// std::filesystem::path.

#include <QString>

#include <filesystem>

namespace sorvane::files {

// The path as the file system spells it, without any URL or text interpretation.
[[nodiscard]] std::filesystem::path toFsPath(const QString& path);
[[nodiscard]] QString fromFsPath(const std::filesystem::path& path);

} // namespace sorvane::files
