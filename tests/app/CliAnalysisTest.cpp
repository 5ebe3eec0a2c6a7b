// The command-line mode on inputs that cannot be shortened, run as the real binary: every
// one ends with a single "error: " line and status 1, writes nothing and leaves the input
// as it was, and none hangs.

#include "model/Localization.h"
#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

namespace sorvane {
namespace {

namespace fs = std::filesystem;
using test::FixtureDir;
using test::Sound;

TEST(CliAnalysis, EveryBadInputEndsWithOneErrorLine) {
    FixtureDir dir;
    const Sound tone{.pieces = {test::tone(3.0)}};
    const fs::path m4a = test::makeSound(dir, "source.m4a", tone, {"-c:a", "aac"});
    const fs::path mp3 = test::makeSound(dir, "source.mp3", tone, {"-c:a", "libmp3lame"});
    const auto half = [](const fs::path& p) {
        return static_cast<std::size_t>(fs::file_size(p)) / 2;
    };
    const fs::path named = test::makeSound(dir, "named.wav", tone);
    const fs::path fifo = dir.file("fifo.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // Inputs are given as they would be typed in the fixture folder.
    const struct {
        const char* name;
        std::string input;
    } cases[] = {
        {"missing", "missing.wav"},
        {"directory", "."},
        {"not a folder", "source.m4a/inner.wav"},
        {"fifo", "fifo.wav"},
        {"empty", test::makeBytes(dir, "empty.wav", "").filename()},
        {"zero-byte mp4", test::makeBytes(dir, "zero.mp4", "").filename()},
        {"text", test::makeBytes(dir, "readme.m4a", "This is not a recording.\n").filename()},
        {"random bytes", test::makeRandomBytes(dir, "random.mp4", 300000).filename()},
        {"truncated m4a", test::makeTruncated(dir, "cut.m4a", m4a, half(m4a)).filename()},
        {"truncated mp3", test::makeTruncated(dir, "cut.mp3", mp3, half(mp3)).filename()},
        {"video without sound", test::makeVideo(dir, "mute.mp4", {}).filename()},
        {"entirely silent",
         test::makeSound(dir, "silent.m4a", {.pieces = {test::silence(3.0)}}, {"-c:a", "aac"})
             .filename()},
        {"playlist named .mp4",
         test::makeBytes(dir, "talk.mp4", "#EXTM3U\n#EXTINF:3,\n" + named.string() + "\n")
             .filename()},
        {"concat list",
         test::makeBytes(dir, "list.mov", "ffconcat version 1.0\nfile '" + fifo.string() + "'\n")
             .filename()},
        {"no channels", test::makeRawWav(dir, "ch0.wav", {.channels = 0}).filename()},
        {"a few samples a second",
         test::makeRawWav(dir, "slow.wav", {.sampleRate = 5, .samples = 9000}).filename()},
        {"name like an option", test::makeBytes(dir, "-i.mp4", "junk").filename()},
        {"name like a url", "http://127.0.0.1:9/talk.mp4"},
        {"name like a protocol", "concat:source.m4a|source.m4a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path input = dir.file(c.input);
        const bool existed = fs::is_regular_file(input);
        const std::string before = existed ? test::fileContents(input) : std::string{};
        const auto filesBefore = test::folderNames(dir.path());

        // timeout(1) turns a hang into status 124 instead of a stuck test.
        const test::ToolResult r =
            test::runTool({"timeout", "30", SORVANE_BINARY_PATH, "--cli", c.input, "out.mp4"},
                          nullptr, dir.path());

        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_EQ(r.output.rfind("error: ", 0), 0U) << r.output;
        EXPECT_EQ(std::count(r.output.begin(), r.output.end(), '\n'), 1) << r.output;
        EXPECT_GT(r.output.size(), std::string{"error: \n"}.size());
        EXPECT_EQ(test::folderNames(dir.path()), filesBefore) << "something was written";
        if (existed) {
            EXPECT_EQ(test::fileContents(input), before);
        }
    }
}

TEST(CliAnalysis, AnInputNamedLikeAnOptionIsStillAFile) {
    FixtureDir dir;
    // A silent recording fails after it was read: the error is about its sound, not
    // about an option or a missing file.
    test::makeSound(dir, "-fast.wav", {.pieces = {test::silence(2.0)}});
    const test::ToolResult r = test::runTool(
        {"timeout", "30", SORVANE_BINARY_PATH, "--cli", "-fast.wav"}, nullptr, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "error: " + l10n::text("error.allSilent") + "\n");
}

} // namespace
} // namespace sorvane
