#pragma once
// The formats a cut list can be written in, with the names the command line takes and the
// file-name extensions each is known by. Pure values; any thread.

#include <array>
#include <optional>
#include <string_view>

namespace sorvane {

enum class CutListFormat { json, edl, fcp7xml, fcpxml, mlt, audacity };

inline constexpr std::array<CutListFormat, 6> allCutListFormats{
    CutListFormat::json,   CutListFormat::edl, CutListFormat::fcp7xml,
    CutListFormat::fcpxml, CutListFormat::mlt, CutListFormat::audacity};

// "json", "edl", "fcp7xml", "fcpxml", "mlt", "audacity".
[[nodiscard]] std::string_view formatName(CutListFormat format);
[[nodiscard]] std::optional<CutListFormat> cutListFormatNamed(std::string_view name);

// The extension a file of the format gets, without the dot: "json", "edl", "xml",
// "fcpxml", "mlt", "txt".
[[nodiscard]] std::string_view formatExtension(CutListFormat format);
// The format a file name's extension stands for, compared without regard to case.
[[nodiscard]] std::optional<CutListFormat> cutListFormatForPath(std::string_view path);

} // namespace sorvane
