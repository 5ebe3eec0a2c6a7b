/*
 * Maps each cut list format to its name and extension, and back, through one constant table. Going
 * from a format to text takes its row; going from text to a format scans the rows in order and
 * yields nullopt when none matches. A path is first reduced to the lower-cased extension of its
 * last component, so dots in folder names do not count.
 */
#include "model/CutListFormat.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace sorvane {

namespace {

struct FormatNames {
    CutListFormat format;
    std::string_view name;
    std::string_view extension;
};

constexpr std::array<FormatNames, 6> kNames{{
    {CutListFormat::json, "json", "json"},
    {CutListFormat::edl, "edl", "edl"},
    {CutListFormat::fcp7xml, "fcp7xml", "xml"},
    {CutListFormat::fcpxml, "fcpxml", "fcpxml"},
    {CutListFormat::mlt, "mlt", "mlt"},
    {CutListFormat::audacity, "audacity", "txt"},
}};

// Every enumerator needs a row in kNames, as the search result is dereferenced without a
// comparison with end().
const FormatNames& namesOf(CutListFormat format) {
    return *std::find_if(kNames.begin(), kNames.end(),
                         [format](const FormatNames& n) { return n.format == format; });
}

} // namespace

std::string_view formatName(CutListFormat format) {
    return namesOf(format).name;
}

std::optional<CutListFormat> cutListFormatNamed(std::string_view name) {
    for (const FormatNames& n : kNames) {
        if (n.name == name) {
            return n.format;
        }
    }
    return std::nullopt;
}

std::string_view formatExtension(CutListFormat format) {
    return namesOf(format).extension;
}

std::optional<CutListFormat> cutListFormatForPath(std::string_view path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    // A name that only starts with a dot, such as ".json", has no extension; "cuts." gives an
    // empty one, which no row matches.
    if (dot == std::string_view::npos || dot == 0) {
        return std::nullopt;
    }
    std::string extension{name.substr(dot + 1)};
    // tolower is undefined for negative values other than EOF, hence the unsigned char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const FormatNames& n : kNames) {
        if (n.extension == extension) {
            return n.format;
        }
    }
    return std::nullopt;
}

} // namespace sorvane
