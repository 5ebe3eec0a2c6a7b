#pragma once
// While a FreedMemoryReturned lives, the allocator hands pages that are freed back to the
// system at once instead of keeping them a few seconds for reuse.
//
// jemalloc keeps freed pages for about ten seconds: reading and measuring sound allocate
// and free a few small blocks per packet on several threads, and reusing those pages is
// much of what makes it fast there. A save instead builds up the index of the file it
// writes while its encoders come and go; the pages they leave behind are seldom the right
// size for what follows, and kept, they add 5-8 MB to the peak of a three-hour save, for no
// gain in speed. The objects may nest and overlap, on any threads: the first one sets the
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
