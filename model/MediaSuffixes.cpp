/*
 * Answers by a file-name suffix alone whether a file counts as a recording and whether it holds
 * only sound. Both questions go through one case-insensitive search of a constant table, so they
 * cannot disagree about which suffixes are known.
 */
#include "model/MediaSuffixes.h"

#include <algorithm>
#include <array>

namespace sorvane {

namespace {

// Rows must be in lower case, since only the caller's suffix is folded before comparing. The
// search is linear and does not depend on the order.
constexpr std::array kSuffixes{
    MediaSuffix{"3g2", false}, MediaSuffix{"3gp", false},  MediaSuffix{"aac", true},
    MediaSuffix{"ac3", true},  MediaSuffix{"aif", true},   MediaSuffix{"aiff", true},
    MediaSuffix{"amr", true},  MediaSuffix{"asf", false},  MediaSuffix{"au", true},
    MediaSuffix{"avi", false}, MediaSuffix{"caf", true},   MediaSuffix{"flac", true},
    MediaSuffix{"flv", false}, MediaSuffix{"m2ts", false}, MediaSuffix{"m4a", true},
    MediaSuffix{"m4b", true},  MediaSuffix{"m4v", false},  MediaSuffix{"mka", true},
    MediaSuffix{"mkv", false}, MediaSuffix{"mov", false},  MediaSuffix{"mp2", true},
    MediaSuffix{"mp3", true},  MediaSuffix{"mp4", false},  MediaSuffix{"mpeg", false},
    MediaSuffix{"mpg", false}, MediaSuffix{"mts", false},  MediaSuffix{"oga", true},
    MediaSuffix{"ogg", false}, MediaSuffix{"ogv", false},  MediaSuffix{"opus", true},
    MediaSuffix{"qt", false},  MediaSuffix{"ts", false},   MediaSuffix{"w64", true},
    MediaSuffix{"wav", true},  MediaSuffix{"weba", true},  MediaSuffix{"webm", false},
    MediaSuffix{"wma", true},  MediaSuffix{"wmv", false},  MediaSuffix{"wv", true},
};

// Folds ASCII letters only, independent of the locale; other bytes pass unchanged.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

const MediaSuffix* find(std::string_view suffix) {
    const auto* found = std::find_if(kSuffixes.begin(), kSuffixes.end(), [&](const MediaSuffix& m) {
        // Compares both lengths too, so "mp" does not match "mp3", and neither does ".mp3" with
        // its dot.
        return std::equal(m.suffix.begin(), m.suffix.end(), suffix.begin(), suffix.end(),
                          [](char a, char b) { return a == lower(b); });
    });
    return found != kSuffixes.end() ? found : nullptr;
}

} // namespace

std::span<const MediaSuffix> mediaSuffixes() {
    return kSuffixes;
}

bool isRecordingSuffix(std::string_view suffix) {
    return find(suffix) != nullptr;
}

// False also for an unknown suffix, so false alone does not mean the file can hold video.
bool isSoundOnlySuffix(std::string_view suffix) {
    const MediaSuffix* found = find(suffix);
    return found != nullptr && found->soundOnly;
}

} // namespace sorvane
