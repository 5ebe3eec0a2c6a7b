#pragma once
// Sorvane's user-visible texts, looked up by key in one table. Formats are printf-style:
// "%s" takes a text, "%d" a whole number, "%%" is a percent sign, and "%1$s" style
// positions are allowed for translations. A missing key shows the key itself, and so does
// a format called with arguments that do not match its placeholders.
// Pure and immutable after start-up; safe on any thread.

#include <concepts>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace sorvane::l10n {

struct Entry {
    std::string_view key;
    std::string_view text;
};

// Every key with its English text.
[[nodiscard]] std::span<const Entry> table();

// The text of `key`, or `key` itself when the table does not hold it.
[[nodiscard]] std::string text(std::string_view key);

// One argument of a format, already turned into text. kind is 's' or 'd'.
struct Arg {
    char kind;
    std::string value;
};

// The placeholder kinds of a format in argument order ("sd" for "%s … %d"); an empty
// optional-like result of "?" marks a malformed format.
[[nodiscard]] std::string signature(std::string_view format);

// Fills `format` with `args`; returns an empty string when the two do not match.
[[nodiscard]] std::string fill(std::string_view format, const std::vector<Arg>& args,
                               bool* ok = nullptr);

namespace detail {
inline Arg toArg(std::string_view s) {
    return {'s', std::string{s}};
}
inline Arg toArg(const std::string& s) {
    return {'s', s};
}
inline Arg toArg(const char* s) {
    return {'s', s ? s : ""};
}
template <std::integral T>
requires(!std::same_as<T, bool> && !std::same_as<T, char>) Arg toArg(T value) {
    return {'d', std::to_string(value)};
}
} // namespace detail

[[nodiscard]] std::string formatArgs(std::string_view key, const std::vector<Arg>& args);

// The text of `key` filled with `args` (texts for "%s", integers for "%d").
template <class... Args>
[[nodiscard]] std::string format(std::string_view key, const Args&... args) {
    return formatArgs(key, std::vector<Arg>{detail::toArg(args)...});
}

} // namespace sorvane::l10n
