#include "platform/memory/FreedMemory.h"

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// jemalloc's control interface, when the program links jemalloc; null otherwise.
extern "C" int mallctl(const char* name, void* oldp, std::size_t* oldlenp, void* newp,
                       std::size_t newlen) __attribute__((weak));

namespace sorvane::memory {

namespace {

std::mutex g_mutex;
int g_holders = 0;
// Each arena's decay time as it was found; none for an arena that could not be set.
std::vector<std::optional<ssize_t>> g_saved;

std::string decayName(unsigned arena) {
    return "arena." + std::to_string(arena) + ".dirty_decay_ms";
}

unsigned arenaCount() {
    unsigned count = 0;
    std::size_t size = sizeof(count);
    return mallctl("arenas.narenas", &count, &size, nullptr, 0) == 0 ? count : 0;
}

} // namespace

bool allocatorSteerable() {
    return mallctl != nullptr;
}

FreedMemoryReturned::FreedMemoryReturned() {
    if (mallctl == nullptr) {
        return;
    }
    const std::lock_guard lock{g_mutex};
    if (g_holders++ > 0) {
        return;
    }
    g_saved.clear();
    const unsigned count = arenaCount();
    for (unsigned arena = 0; arena < count; ++arena) {
        ssize_t old = -1;
        std::size_t size = sizeof(old);
        ssize_t now = 0;
        // Arenas that were never used cannot be read; they are left as they are.
        const bool set = mallctl(decayName(arena).c_str(), &old, &size, &now, sizeof(now)) == 0;
        g_saved.push_back(set ? std::optional{old} : std::nullopt);
    }
}

FreedMemoryReturned::~FreedMemoryReturned() {
    if (mallctl == nullptr) {
        return;
    }
    const std::lock_guard lock{g_mutex};
    if (--g_holders > 0) {
        return;
    }
    for (unsigned arena = 0; arena < g_saved.size(); ++arena) {
        if (std::optional<ssize_t> old = g_saved[arena]) {
            (void)mallctl(decayName(arena).c_str(), nullptr, nullptr, &*old, sizeof(*old));
        }
    }
    g_saved.clear();
}

} // namespace sorvane::memory
