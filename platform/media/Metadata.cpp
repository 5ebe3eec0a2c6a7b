/*
 * Carries tags and disposition from an input to an output. copyStreamInfo() passes a stream's
 * dictionary to copyTags(), which walks it and lets keepsTag() decide on each key. No state is
 * kept between calls.
 */
#include "platform/media/Metadata.h"

#include "platform/media/Check.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace sorvane::media {

namespace {

std::string lower(std::string_view text) {
    std::string result{text};
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

} // namespace

bool keepsTag(std::string_view key) {
    static constexpr std::array<std::string_view, 10> kFileOnly{
        "duration",          "encoder", "encoder_options",  "major_brand",     "minor_version",
        "compatible_brands", "bps",     "number_of_frames", "number_of_bytes", "encoded_by_lavf"};
    const std::string name = lower(key);
    // Matched by prefix, so "_STATISTICS_TAGS" is refused here without standing in the list; a tag
    // without a name is refused too.
    if (name.empty() || name.starts_with("_statistics_")) {
        return false;
    }
    return std::find(kFileOnly.begin(), kFileOnly.end(), name) == kFileOnly.end();
}

void copyTags(const AVDictionary* from, AVDictionary** to) {
    const AVDictionaryEntry* entry = nullptr;
    // Handing the previous entry back makes the search resume after it.
    while ((entry = av_dict_get(from, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        if (keepsTag(entry->key)) {
            // With flags 0 the key and value are copied, and an entry already in `*to` under that
            // key is replaced.
            check(av_dict_set(to, entry->key, entry->value, 0));
        }
    }
}

void copyStreamInfo(const AVStream& in, AVStream& out) {
    copyTags(in.metadata, &out.metadata);
    out.disposition = in.disposition;
}

} // namespace sorvane::media
