// jemalloc's settings, which it reads as the program starts (MALLOC_CONF in the environment
// still overrides them). One arena for every thread: each thread keeps its own cache of
// blocks, which is what makes the allocator fast here, but a save's encoding threads no
// longer each hold an arena of freed pages (30 MB more at the peak of a save on 15 cores,
// and no faster).
extern "C" const char* const malloc_conf = "narenas:1";
