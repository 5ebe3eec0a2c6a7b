#pragma once
// Moves the index (the movie box) of an MPEG-4 or QuickTime file written with the index
// after its media data to the front, where a player or a browser finds it before the data.
//
// The media data after the file type box is moved up by the index's size, as FFmpeg's own
// "faststart" would do it, but after the muxer has let go of its tables (the index is read
// back from the file). A large file that replaces another, and so must reach the disk before
// it is committed, is not written twice: on a file system that can insert a range into a
// file (ext4, XFS) it gets a few whole blocks inserted at its start instead, holding the file
// type, the index and a free box padding them out, and its data stays where it lies on the
// disk. (Inserting a range first writes the whole file to the disk, which a new file need
// not wait for: there, moving the data in the page cache is quicker.) Best of all, the
// muxer left room enough for the index after the file type box (see IndexRoom.h): then the
// index goes there, a free box fills the rest, and nothing is moved or inserted.
// Internal to platform/media/. Throws MediaError on a failed read or write.

#include <cstdint>
#include <span>
#include <vector>

namespace sorvane::media {

class OutputFile;

// The movie box `moov` (its header included) with every chunk offset of its tracks moved
// on by `delta` bytes. A 32-bit offset table that would overflow becomes a 64-bit one, and
// the boxes holding it grow to match. Throws MediaError for a box that does not fit its
// parent.
[[nodiscard]] std::vector<std::uint8_t> shiftChunkOffsets(std::span<const std::uint8_t> moov,
                                                          std::int64_t delta);

// Media data from this size up, in a file being replaced, is worth inserting room in front
// of rather than moving.
constexpr std::int64_t kInsertRoomFrom = std::int64_t{32} * 1024 * 1024;

// Moves the index of the file in `file` to just after its file type box. `room`: bytes the
// muxer left free after the file type box, which its offsets do not count (see
// Muxer::reserveIndexRoom()); the index goes there when it fits, with a free box after it,
// and nothing is moved. Returns false unless the file is laid out as FFmpeg writes it: the
// file type box first and the one movie box last, after the media data; the file is then
// left as it is, the room made a free box.
bool moveIndexToFront(OutputFile& file, std::int64_t room = 0,
                      std::int64_t insertRoomFrom = kInsertRoomFrom);

} // namespace sorvane::media
