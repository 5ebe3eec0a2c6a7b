// The real binary on inputs made to be absurd, each of which once took minutes or
// gigabytes: an MP3 followed by a gigabyte of zeros, an M4A that lists one track 999
// times, a fragmented M4A whose second fragment claims to start 99 hours in. Each must
// end within a few seconds and a few hundred megabytes, and keep the sound it holds. The bounds are
// loose on purpose (a loaded machine, a sanitizer build): they catch the runaway, not a slowdown.
// Time is the processor time the run used, which other work on the machine hardly changes; the time
// on the clock only guards against a run that hangs.

#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace sorvane {
namespace {

namespace fs = std::filesystem;
using test::FixtureDir;

#if defined(__SANITIZE_ADDRESS__)
constexpr double kSlowdown = 4.0; // the sanitizers' own cost in time and memory
#else
constexpr double kSlowdown = 1.0;
#endif
constexpr double kMostSeconds = 5.0 * kSlowdown;
constexpr long kMostKilobytes = static_cast<long>(256 * 1024 * kSlowdown);

struct Measured {
    int status{-1};
    double seconds{0.0};    // processor time, user and system
    double onTheClock{0.0}; // seconds
    long maxKilobytes{0};   // peak resident memory
    std::string output;
};

// Runs the binary's command-line mode and measures it; a run that goes on for a minute is
// killed (and fails the bounds).
Measured measureCli(const fs::path& input, const fs::path& output, bool fast) {
    int pipeEnds[2];
    EXPECT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
    std::vector<std::string> args{SORVANE_BINARY_PATH, "--cli"};
    if (fast) {
        args.emplace_back("--fast");
    }
    args.push_back(input.string());
    args.push_back(output.string());
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::dup2(pipeEnds[1], STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    Measured m;
    const int flags = ::fcntl(pipeEnds[0], F_GETFL);
    ::fcntl(pipeEnds[0], F_SETFL, flags | O_NONBLOCK);
    int status = 0;
    rusage usage{};
    for (;;) {
        char buffer[4096];
        for (ssize_t n = 0; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
            m.output.append(buffer, static_cast<std::size_t>(n));
        }
        if (::wait4(pid, &status, WNOHANG, &usage) == pid) {
            break;
        }
        if (std::chrono::steady_clock::now() - started > std::chrono::seconds{60}) {
            ::kill(pid, SIGKILL);
        }
        ::usleep(10'000);
    }
    m.onTheClock =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const auto cpu = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    m.seconds = cpu(usage.ru_utime) + cpu(usage.ru_stime);
    ::close(pipeEnds[0]);
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m.maxKilobytes = usage.ru_maxrss;
    return m;
}

std::uint32_t be32(const std::string& d, std::size_t at) {
    return (std::uint32_t{static_cast<unsigned char>(d[at])} << 24) |
           (std::uint32_t{static_cast<unsigned char>(d[at + 1])} << 16) |
           (std::uint32_t{static_cast<unsigned char>(d[at + 2])} << 8) |
           std::uint32_t{static_cast<unsigned char>(d[at + 3])};
}

void putBe(std::string& d, std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        d[at + static_cast<std::size_t>(i)] =
            static_cast<char>((value >> (8 * (bytes - 1 - i))) & 0xff);
    }
}

// The box of `type` among the boxes from `begin` to `end`, as {offset, size}.
std::pair<std::size_t, std::size_t> findBox(const std::string& d, std::size_t begin,
                                            std::size_t end, std::string_view type) {
    for (std::size_t at = begin; at + 8 <= end;) {
        const std::size_t size = be32(d, at);
        if (size < 8 || at + size > end) {
            break;
        }
        if (d.compare(at + 4, 4, type) == 0) {
            return {at, size};
        }
        at += size;
    }
    throw std::runtime_error{"no " + std::string{type} + " box"};
}

// A copy of the M4A `source` (its moov after its media data) whose movie lists its one
// track `count` times, each copy with a track number of its own and the same samples.
fs::path repeatTrack(const FixtureDir& dir, std::string_view name, const fs::path& source,
                     int count) {
    std::string d = test::fileContents(source);
    const auto [moov, moovSize] = findBox(d, 0, d.size(), "moov");
    EXPECT_EQ(moov + moovSize, d.size()) << "the movie must follow the media data";
    const auto [trak, trakSize] = findBox(d, moov + 8, moov + moovSize, "trak");
    const std::string track = d.substr(trak, trakSize);
    const auto [tkhd, tkhdSize] = findBox(track, 8, track.size(), "tkhd");
    (void)tkhdSize;
    const std::size_t idAt = tkhd + 8 + 4 + (track[tkhd + 8] == 1 ? 16 : 8);
    std::string moreTracks;
    for (int i = 1; i < count; ++i) {
        std::string copy = track;
        putBe(copy, idAt, static_cast<std::uint64_t>(i + 1), 4);
        moreTracks += copy;
    }
    d += moreTracks;
    putBe(d, moov, moovSize + moreTracks.size(), 4);
    return test::makeBytes(dir, name, d);
}

// A copy of the fragmented MP4 `source` whose second fragment is stamped `seconds` in.
fs::path delaySecondFragment(const FixtureDir& dir, std::string_view name, const fs::path& source,
                             int timescale, std::uint64_t seconds) {
    std::string d = test::fileContents(source);
    const std::size_t first = d.find("tfdt");
    const std::size_t second = d.find("tfdt", first + 4);
    if (second == std::string::npos || d[second + 4] != 1) {
        throw std::runtime_error{"no second 64-bit tfdt"};
    }
    putBe(d, second + 8, seconds * static_cast<std::uint64_t>(timescale), 8);
    return test::makeBytes(dir, name, d);
}

// A copy of the fragmented MP4 `source` whose first fragment claims `count` samples, far
// more than it holds.
fs::path claimSamples(const FixtureDir& dir, std::string_view name, const fs::path& source,
                      std::uint32_t count) {
    std::string d = test::fileContents(source);
    const std::size_t run = d.find("trun");
    if (run == std::string::npos) {
        throw std::runtime_error{"no trun box"};
    }
    putBe(d, run + 8, count, 4);
    return test::makeBytes(dir, name, d);
}

double durationOf(const fs::path& file) {
    return std::stod(
        test::ffprobe(file, {"-show_entries", "format=duration", "-of", "default=nw=1:nk=1"}));
}

// The mean volume in dB of `file` from `from` seconds to its end.
double meanVolume(const fs::path& file, double from) {
    const test::ToolResult r =
        test::runTool({"ffmpeg", "-nostdin", "-hide_banner", "-ss", std::to_string(from), "-i",
                       "file:" + file.string(), "-af", "volumedetect", "-f", "null", "-"});
    constexpr std::string_view kMean = "mean_volume: ";
    const auto at = r.output.find(kMean);
    if (r.status != 0 || at == std::string::npos) {
        ADD_FAILURE() << r.output;
        return -1000.0;
    }
    return std::stod(r.output.substr(at + kMean.size()));
}

TEST(AbsurdInput, EndsQuicklyInLittleMemory) {
    FixtureDir dir;
    const test::Sound tones{.pieces = {test::tone(8.0), test::silence(2.0), test::tone(8.0)}};

    // 1. An MP3, then a gigabyte of zeros (a hole in the file, no disk used).
    const fs::path zeros = test::makeSound(dir, "zeros.mp3", tones, {"-c:a", "libmp3lame"});
    ASSERT_EQ(::truncate(zeros.c_str(), static_cast<off_t>(fs::file_size(zeros) + (1LL << 30))), 0);

    // 2. One track listed 999 times.
    const fs::path one = test::makeSound(dir, "one.m4a", {.pieces = {test::tone(1.0)}});
    const fs::path many = repeatTrack(dir, "many.m4a", one, 999);

    // 3. Two fragments of nine seconds each, the second claiming to start 99 hours in.
    const fs::path fragmented = test::makeSound(
        dir, "fragmented.m4a", tones,
        {"-c:a", "aac", "-movflags", "empty_moov+default_base_moof", "-frag_duration", "10000000"});
    const fs::path late = delaySecondFragment(dir, "late.m4a", fragmented, 44100, 99 * 3600);

    // 4. A fragment claiming 64 million samples: an index of 1.6 GB for nothing.
    const fs::path claims = claimSamples(dir, "claims.m4a", fragmented, 0x04000000);

    const struct {
        fs::path input;
        bool fast; // copied, not encoded
        int status;
        const char* says; // in the output
    } cases[] = {
        {zeros, false, 0, "done: "},          {many, false, 1, "too many tracks"},
        {late, false, 0, "done: "},           {late, true, 0, "done: "},
        {claims, false, 1, "cannot be read"},
    };
    for (const auto& c : cases) {
        const std::string name = c.input.stem().string() + (c.fast ? "-fast" : "");
        SCOPED_TRACE(name);
        const fs::path output = dir.file("short-" + name + ".m4a");
        const Measured m = measureCli(c.input, output, c.fast);
        EXPECT_EQ(m.status, c.status) << m.output;
        EXPECT_NE(m.output.find(c.says), std::string::npos) << m.output;
        EXPECT_LT(m.seconds, kMostSeconds);
        EXPECT_LT(m.onTheClock, 60.0);
        EXPECT_LT(m.maxKilobytes, kMostKilobytes);
        std::printf("%s: %.2f s of processor time, %.2f s on the clock, %ld MB\n", name.c_str(),
                    m.seconds, m.onTheClock, m.maxKilobytes / 1024);
        if (c.status == 0) {
            // All the sound that is there (16 s of tone, the pause between shortened), not
            // hours of silence added to it, and the tone after a jump kept where it went on.
            const double kept = durationOf(output);
            std::printf("%s: %.2f s written\n", name.c_str(), kept);
            EXPECT_GT(kept, 16.0);
            EXPECT_LT(kept, 18.5);
            EXPECT_GT(meanVolume(output, kept - 6.0), -14.0) << "the last tone is missing";
        }
    }
}

} // namespace
} // namespace sorvane
