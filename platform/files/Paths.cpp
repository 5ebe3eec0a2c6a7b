/*
 * Converts names between UTF-8 bytes and UTF-16 units in one forward pass each way. fromFsPath()
 * asks decodeOne() for a sequence at a time and escapes a single byte wherever it reports length
 * 0; toFsPath() turns such units back into bytes and encodes the rest through appendUtf8(). The
 * two must change together, because the round trip rests on both using the same escape range.
 * displayFileName() goes one way only: its result is for the eye and does not lead back to the
 * file.
 */
#include "platform/files/Paths.h"

#include <string>

namespace sorvane::files {

namespace {

constexpr char16_t kEscapeBase = 0xDC00; // lone surrogate U+DC80..U+DCFF for byte 0x80..0xFF

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The code point of the valid UTF-8 sequence at `at` and its length; length 0 when the
// bytes there are not one (overlong forms, surrogates and values past U+10FFFF included).
std::pair<char32_t, std::size_t> decodeOne(const std::string& s, std::size_t at) {
    // No bounds check here: each use past byte 0 comes after a test of `left`, and `at` must lie
    // inside the string.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[at + i]); };
    const unsigned char c = byte(0);
    const std::size_t left = s.size() - at;
    if (c < 0x80) {
        return {c, 1};
    }
    // C0 and C1 are left out because they could only spell values below 0x80, which take one byte.
    // C3 A9 gives (0x03 << 6) | 0x29 = U+00E9.
    if (c >= 0xC2 && c <= 0xDF && left >= 2 && isContinuation(byte(1))) {
        return {static_cast<char32_t>(((c & 0x1F) << 6) | (byte(1) & 0x3F)), 2};
    }
    if (c >= 0xE0 && c <= 0xEF && left >= 3 && isContinuation(byte(1)) && isContinuation(byte(2))) {
        const char32_t cp = ((c & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        // The lead byte alone does not rule these out: E0 80 80 would give 0, and ED A0 80 would
        // give the surrogate U+D800.
        if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
            return {cp, 3};
        }
    }
    if (c >= 0xF0 && c <= 0xF4 && left >= 4 && isContinuation(byte(1)) && isContinuation(byte(2)) &&
        isContinuation(byte(3))) {
        const char32_t cp = ((c & 0x07) << 18) | ((byte(1) & 0x3F) << 12) |
                            ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            return {cp, 4};
        }
    }
    // The length is what marks failure, since a NUL byte decodes to {0, 1}.
    return {0, 0};
}

// Does not check `cp`: the caller keeps out surrogates and values past U+10FFFF.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool isEscapedByte(char16_t c) {
    // Starts at 0x80 because a byte below that always decodes as ASCII and is never escaped.
    return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF;
}

// Characters that change how the text around them is ordered or joined.
bool isBidiFormatting(char32_t c) {
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

} // namespace

std::filesystem::path toFsPath(const QString& path) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(path.size()));
    const char16_t* units = reinterpret_cast<const char16_t*>(path.utf16());
    const auto size = static_cast<std::size_t>(path.size());
    for (std::size_t i = 0; i < size; ++i) {
        const char16_t u = units[i];
        // The low half of a proper pair may also lie in this range, but the pair branch steps over
        // it, so only a lone unit gets here.
        if (isEscapedByte(u)) {
            bytes += static_cast<char>(u - kEscapeBase);
        } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < size && units[i + 1] >= 0xDC00 &&
                   units[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
            appendUtf8(bytes, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            appendUtf8(bytes, 0xFFFD); // a lone surrogate no file name gave
        } else {
            appendUtf8(bytes, u);
        }
    }
    return std::filesystem::path{std::move(bytes)};
}

QString fromFsPath(const std::filesystem::path& path) {
    const std::string& native = path.native();
    std::u16string units;
    units.reserve(native.size());
    for (std::size_t at = 0; at < native.size();) {
        const auto [cp, length] = decodeOne(native, at);
        if (length == 0) {
            // Without the unsigned cast a signed char would be subtracted from the base: FF must
            // give U+DCFF. Moving on by one byte lets a valid sequence right after it still be
            // decoded.
            units += static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(native[at]));
            ++at;
            continue;
        }
        if (cp >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(cp);
        }
        at += length;
    }
    return QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
}

QString displayFileName(const QString& path) {
    QString name = path;
    // Stops at one character so that "/" is not emptied here; the next step then leaves it an
    // empty name between the isolates.
    while (name.size() > 1 && name.endsWith(QLatin1Char('/'))) {
        name.chop(1);
    }
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    QString shown;
    shown.reserve(name.size() + 2);
    shown += QChar{0x2068}; // first strong isolate
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name.at(i).unicode();
        // Pairs go first, or their halves would be taken for escaped bytes below.
        if (name.at(i).isHighSurrogate() && i + 1 < name.size() &&
            name.at(i + 1).isLowSurrogate()) {
            shown += name.at(i);
            shown += name.at(++i);
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            shown += QChar{0xFFFD}; // a byte that was not UTF-8
        } else if (u < 0x20) {
            shown += QChar{static_cast<char16_t>(0x2400 + u)}; // control pictures
        } else if (u == 0x7F) {
            // DEL has its own picture, outside the run that 0x2400 + u covers.
            shown += QChar{0x2421};
        } else if ((u >= 0x80 && u < 0xA0) || isBidiFormatting(u) || u == 0x2028 || u == 0x2029) {
            // Spelling out the isolate characters too keeps a name from closing the surrounding
            // isolate early. U+0085 shows as "<U+0085>".
            shown += QStringLiteral("<U+%1>").arg(
                QString::number(static_cast<unsigned>(u), 16).toUpper().rightJustified(4, u'0'));
        } else {
            shown += name.at(i);
        }
    }
    shown += QChar{0x2069}; // pop directional isolate
    return shown;
}

} // namespace sorvane::files
