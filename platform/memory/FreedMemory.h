#pragma once
// While a FreedMemoryReturned lives, the allocator hands pages that are freed back to the
// system at once instead of keeping them a few seconds for reuse.
//
// jemalloc keeps freed pages for about ten seconds: reading and measuring sound allocate
// and free a few small blocks per packet on several threads, and reusing those pages is
// much of what makes it fast there. A long save of sound instead grows the index of the
// file it writes (FFmpeg's muxer enlarges its tables a little at a time, moving them when
// they cannot grow where they are), and the copies it leaves behind are never the right
// size again: kept, they added 8-12 MB to the peak of a one- or three-hour save. Handing
// them back costs the save 2-3 % of its time (the pages of blocks freed and allocated
// again are mapped afresh), 8 % for 5.1 FLAC. Not for saves with a picture, whose large
// packets and frames would all be mapped afresh (a copy of an hour of video took four
// times as long). The objects may nest and overlap, on any threads: the first one sets the
// allocator so, the last one to go puts back what it found.
//
// Without jemalloc (the sanitizer and fuzzing builds, the tests) this does nothing.

namespace sorvane::memory {

class FreedMemoryReturned {
public:
    FreedMemoryReturned();
    ~FreedMemoryReturned();
    FreedMemoryReturned(const FreedMemoryReturned&) = delete;
    FreedMemoryReturned& operator=(const FreedMemoryReturned&) = delete;
};

// Whether the program's allocator is one this can steer.
[[nodiscard]] bool allocatorSteerable();

} // namespace sorvane::memory
