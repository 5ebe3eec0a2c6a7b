#pragma once
// Spelling arbitrary bytes (file paths above all) safely inside the text formats Sorvane
// writes. Pure; any thread.

#include <string>
#include <string_view>

namespace sorvane::text {

// `bytes` as valid UTF-8: every byte that does not start or continue a well-formed
// sequence becomes U+FFFD.
[[nodiscard]] std::string validUtf8(std::string_view bytes);

// A JSON string literal, quotes included: valid UTF-8, with quotes, backslashes and every
// control character escaped.
[[nodiscard]] std::string jsonString(std::string_view bytes);

// A JSON number: the shortest text that reads back as `value`; null when not finite.
[[nodiscard]] std::string jsonNumber(double value);

// Text for XML character data and attribute values: valid UTF-8, the five markup
// characters escaped, and characters XML cannot carry at all (other control
// characters) replaced by U+FFFD.
[[nodiscard]] std::string xmlText(std::string_view bytes);

// A file URL for an absolute path, every byte outside the unreserved set and "/"
// percent-encoded: "file://" + `host` + the encoded path.
[[nodiscard]] std::string fileUrl(std::string_view path, std::string_view host = {});

// `value` with exactly `decimals` digits after the point, in the C locale.
[[nodiscard]] std::string fixed(double value, int decimals);

} // namespace sorvane::text
