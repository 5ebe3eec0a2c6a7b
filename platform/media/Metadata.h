#pragma once
// What a shortened copy keeps of what the recording says about itself: the container's
// and each stream's tags (title, artist, date, comment, creation time, language ...) and
// each stream's disposition. Tags that describe the input's own encoding or length (its
// duration, its encoder, MPEG-4 brands, Matroska's statistics) would be false of the copy
// and are left out; the muxer writes its own. Internal to platform/media/.

#include "platform/media/FfmpegPtr.h"

#include <string_view>

namespace sorvane::media {

// Whether a tag called `key` (any case) describes the content rather than the file.
[[nodiscard]] bool keepsTag(std::string_view key);

// Copies the tags of `from` that keepsTag() accepts into `*to`.
void copyTags(const AVDictionary* from, AVDictionary** to);

// The tags and the disposition (default, forced, comment, cover art ...) of an input
// stream on its output stream.
void copyStreamInfo(const AVStream& in, AVStream& out);

} // namespace sorvane::media
