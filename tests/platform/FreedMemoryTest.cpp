// The allocator's decay of freed pages while a save holds it to zero, nested and across
// threads, and as it was afterwards. Skipped in builds without jemalloc.

#include "platform/memory/FreedMemory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <sys/types.h>
#include <thread>

extern "C" int mallctl(const char* name, void* oldp, std::size_t* oldlenp, void* newp,
                       std::size_t newlen) __attribute__((weak));

namespace sorvane::memory {
namespace {

ssize_t decay() {
    ssize_t value = -1;
    std::size_t size = sizeof(value);
    EXPECT_EQ(mallctl("arena.0.dirty_decay_ms", &value, &size, nullptr, 0), 0);
    return value;
}

TEST(FreedMemory, ReturnedAtOnceWhileHeldAndAsBeforeAfterwards) {
    if (!allocatorSteerable()) {
        GTEST_SKIP() << "not linked with jemalloc";
    }
    const ssize_t before = decay();
    ASSERT_NE(before, 0);
    {
        std::optional<FreedMemoryReturned> outer{std::in_place};
        EXPECT_EQ(decay(), 0);
        // Another thread's save begins inside this one and outlasts it.
        std::optional<FreedMemoryReturned> other;
        std::thread{[&] { other.emplace(); }}.join();
        outer.reset();
        EXPECT_EQ(decay(), 0);
        std::thread{[&] { other.reset(); }}.join();
    }
    EXPECT_EQ(decay(), before);
}

} // namespace
} // namespace sorvane::memory
