/*
 * Turns raw bytes and numbers into text for JSON, XML and URLs. The JSON and XML writers first
 * pass their input through the UTF-8 repair, then escape byte by byte, which works because every
 * byte of a multi-byte sequence is 0x80 or above and so never looks like markup. The URL writer
 * skips the repair and encodes the bytes as they are, so a path that is not UTF-8 keeps its exact
 * bytes. Numbers go through to_chars, which ignores the locale.
 */
#include "model/TextEscape.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace sorvane::text {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at the start of `s`, or 0.
std::size_t sequenceLength(std::string_view s) {
    // Through unsigned char, since a plain char may be negative for bytes from 0x80 up. The caller
    // must not pass an empty view.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char b0 = byte(0);
    if (b0 < 0x80) {
        return 1;
    }
    std::size_t n = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        low = b0 == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
        high = b0 == 0xED ? 0x9F : 0xBF; // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        low = b0 == 0xF0 ? 0x90 : 0x80;
        high = b0 == 0xF4 ? 0x8F : 0xBF; // nothing past U+10FFFF
    } else {
        return 0;
    }
    // The size is tested first so that no byte past the end is read. Only the second byte has a
    // narrowed range; later ones take the full 0x80 to 0xBF.
    if (s.size() < n || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < n; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return n;
}

} // namespace

std::string validUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::size_t n = sequenceLength(bytes);
        if (n == 0) {
            out += kReplacement;
            // Skipping a single byte lets the next valid character survive: E2 82 41 gives two
            // replacement characters and then "A".
            bytes.remove_prefix(1);
        } else {
            out += bytes.substr(0, n);
            bytes.remove_prefix(n);
        }
    }
    return out;
}

std::string jsonString(std::string_view bytes) {
    const std::string valid = validUtf8(bytes);
    std::string out{"\""};
    for (const char c : valid) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

std::string jsonNumber(double value) {
    if (!std::isfinite(value)) {
        return "null";
    }
    // The shortest form of a double needs at most 24 characters.
    char buffer[32];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc{} ? std::string{buffer, end} : std::string{"null"};
}

std::string xmlText(std::string_view bytes) {
    const std::string valid = validUtf8(bytes);
    std::string out;
    out.reserve(valid.size());
    for (const char c : valid) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            // Tab, line feed and carriage return are the only characters below 0x20 that XML 1.0
            // allows.
            if ((u < 0x20 && c != '\t' && c != '\n' && c != '\r') || u == 0x7F) {
                out += kReplacement;
            } else {
                out += c;
            }
        }
    }
    return out;
}

std::string fileUrl(std::string_view path, std::string_view host) {
    std::string out{"file://"};
    out += host;
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : path) {
        const auto u = static_cast<unsigned char>(c);
        const bool unreserved = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') ||
                                (u >= '0' && u <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~' || c == '/';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            // High half first: a space, 0x20, becomes "%20".
            out += kHex[u >> 4];
            out += kHex[u & 0x0F];
        }
    }
    return out;
}

std::string fixed(double value, int decimals) {
    char buffer[64];
    // A value that is not finite is printed as zero with the same decimals, "0.00" for two. Text
    // longer than the 64 bytes, as for 1e70, gives a bare "0".
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, std::isfinite(value) ? value : 0.0,
                      std::chars_format::fixed, decimals);
    return ec == std::errc{} ? std::string{buffer, end} : std::string{"0"};
}

} // namespace sorvane::text
