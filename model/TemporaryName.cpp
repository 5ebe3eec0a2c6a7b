/*
 * Builds and recognises temporary file names. The builder puts a dot, the stem, the marker, six
 * placeholders and the extension together, cutting what does not fit. One check looks for that
 * shape in a name on its own; the other rebuilds the pattern for a given destination and compares
 * byte by byte, so any change to the builder changes what it accepts.
 */
#include "model/TemporaryName.h"

namespace sorvane {

namespace {

constexpr std::string_view kMarker = ".sorvane-";
constexpr std::size_t kRandom = 6;

bool isRandomChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// "<stem>" and ".<ext>" of a file name; a leading dot belongs to the stem.
std::pair<std::string_view, std::string_view> splitExtension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // "a.tar.gz" splits into "a.tar" and ".gz", while ".profile" is all stem.
    if (dot == std::string_view::npos || dot == 0) {
        return {name, {}};
    }
    return {name.substr(0, dot), name.substr(dot)};
}

} // namespace

TemporaryNamePattern temporaryNameFor(std::string_view destinationName, std::size_t maxLength) {
    auto [stem, extension] = splitExtension(destinationName);
    // The leading dot, the nine bytes of the marker and the six random ones make 16.
    const std::size_t fixed = 1 + kMarker.size() + kRandom;
    if (fixed + extension.size() > maxLength) {
        extension = {};
    }
    // The sizes are unsigned, so maxLength must be at least 16 for this not to wrap. An extension
    // too long to fit has already been dropped whole; now the stem gives way.
    const std::size_t room = maxLength - fixed - extension.size();
    if (stem.size() > room) {
        stem = stem.substr(0, room);
    }
    TemporaryNamePattern pattern;
    pattern.name.reserve(fixed + stem.size() + extension.size());
    pattern.name.append(".").append(stem).append(kMarker);
    // For "talk.mp4" this is 14, the length of ".talk.sorvane-", and the full name takes 24 bytes.
    pattern.markerAt = pattern.name.size();
    pattern.name.append(kRandom, 'X').append(extension);
    return pattern;
}

bool isTemporaryName(std::string_view name) {
    if (name.size() < 1 + kMarker.size() + kRandom || name.front() != '.') {
        return false;
    }
    // The marker is the last ".sorvane-" followed by six letters or digits and then the
    // end or an extension without further dots.
    for (std::size_t at = name.rfind(kMarker); at != std::string_view::npos && at > 0;
         at = name.rfind(kMarker, at - 1)) {
        // The loop goes on to earlier markers because a later one may lack its six characters. It
        // stops at position 0, where the marker's own dot would have to double as the leading one.
        const std::size_t random = at + kMarker.size();
        if (random + kRandom > name.size()) {
            continue;
        }
        bool letters = true;
        for (std::size_t i = random; i < random + kRandom; ++i) {
            letters = letters && isRandomChar(name[i]);
        }
        const std::string_view rest = name.substr(random + kRandom);
        if (letters && (rest.empty() || (rest.front() == '.' && rest.find('.', 1) == rest.npos))) {
            return true;
        }
    }
    return false;
}

bool isTemporaryNameFor(std::string_view name, std::string_view destinationName,
                        std::size_t maxLength) {
    // Must be given the same maxLength as when the name was made, or a shortened stem will not
    // match.
    const TemporaryNamePattern pattern = temporaryNameFor(destinationName, maxLength);
    if (name.size() != pattern.name.size()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        const bool random = i >= pattern.markerAt && i < pattern.markerAt + kRandom;
        if (random ? !isRandomChar(name[i]) : name[i] != pattern.name[i]) {
            return false;
        }
    }
    return true;
}

} // namespace sorvane
