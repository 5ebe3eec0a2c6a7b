// Fuzz target: a recording given as bytes is opened and measured the way the analysis
// does it (TambleEngine::analyze: open, check, decode every sound track, measure, detect
// pauses, plan the keeps). The bytes are handed over as a file in memory (memfd), opened
// through its /proc path like any file on disk. Failing is fine; crashing, hanging and
// reading out of bounds are not.

#include "engine/TambleEngine.h"

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create("recording", MFD_CLOEXEC);
    if (fd < 0) {
        std::abort();
    }
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) {
            std::abort();
        }
        done += static_cast<std::size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    sorvane::TambleEngine engine;
    try {
        (void)engine.analyze(path, sorvane::TambleSettings{});
    } catch (const std::exception&) {
        // A refusal with a reason is the sound outcome for most inputs.
    }
    ::close(fd);
    return 0;
}
