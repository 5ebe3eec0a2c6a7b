#pragma once
// The names of the temporary files an export writes beside its destination:
// ".<name>.sorvane-XXXXXX.<ext>" for a destination "<name>.<ext>", where XXXXXX are six
// letters or digits. Nothing but such a file has such a name, so a name of this form is
// never a recording, even when a killed run left it behind. Pure functions.

#include <string>
#include <string_view>

namespace sorvane {

// The name for `destinationName` (a file name, no folder) with the six characters left as
// "XXXXXX" at `markerAt`; shortened so that the whole stays within `maxLength` bytes.
struct TemporaryNamePattern {
    std::string name;
    std::size_t markerAt{0};
};
[[nodiscard]] TemporaryNamePattern temporaryNameFor(std::string_view destinationName,
                                                    std::size_t maxLength = 255);

// Whether `name` has the form of a temporary file for some destination.
[[nodiscard]] bool isTemporaryName(std::string_view name);

// Whether `name` has the form of a temporary file for `destinationName`.
[[nodiscard]] bool isTemporaryNameFor(std::string_view name, std::string_view destinationName,
                                      std::size_t maxLength = 255);

} // namespace sorvane
