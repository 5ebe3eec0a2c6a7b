#pragma once
// Conversions between the Qt layers' local paths (QString) and the engine's
// std::filesystem::path, and the way a file's name is shown.
//
// A Linux file name is bytes, and not every name is valid UTF-8. The conversion keeps
// every name intact both ways: valid UTF-8 becomes the characters it spells, and each
// byte that is not part of valid UTF-8 becomes one lone surrogate U+DC80..U+DCFF, which
// no valid text contains and which turns back into that byte. So a file with such a name
// can be listed, carried through the Qt layers and opened like any other.

#include <QString>

#include <filesystem>

namespace sorvane::files {

// The path as the file system spells it, without any URL or text interpretation.
[[nodiscard]] std::filesystem::path toFsPath(const QString& path);
[[nodiscard]] QString fromFsPath(const std::filesystem::path& path);

// The last component of `path`, for showing: bytes that were not valid UTF-8 are shown
// as U+FFFD, control and bidirectional formatting characters as visible codes ("<U+202E>",
// the control pictures for C0 controls), and the whole is isolated (U+2068 ... U+2069) so
// that the text around it keeps its direction. A name ending in ".m4a" never looks like
// one ending in anything else.
[[nodiscard]] QString displayFileName(const QString& path);

} // namespace sorvane::files
