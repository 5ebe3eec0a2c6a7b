// The command-line mode writing real files, run as the real binary on recordings made at
// test time: what it refuses, what an interrupt leaves behind, and what an unwritable
// destination gives.

#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sorvane {
namespace {

namespace fs = std::filesystem;
using test::FixtureDir;
using test::Piece;
using test::Sound;

Sound toneThenPauseThenTone(double seconds) {
    const Piece tone{.kind = Piece::tone, .seconds = seconds};
    return Sound{.pieces = {tone, {.kind = Piece::silence, .seconds = 1.5}, tone}};
}

long errorLines(const std::string& output) {
    long count = 0;
    for (std::size_t at = 0; (at = output.find("error: ", at)) != std::string::npos; ++at) {
        ++count;
    }
    return count;
}

test::ToolResult runCli(const std::vector<std::string>& args) {
    std::vector<std::string> argv{SORVANE_BINARY_PATH, "--cli"};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::runTool(argv);
}

class CliWriteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_media = new FixtureDir; }
    static void TearDownTestSuite() {
        delete s_media;
        s_media = nullptr;
    }

    // A copy of a fixture in this test's own folder; the fixture is made on first use.
    fs::path copy(std::string_view name) {
        if (!fs::exists(s_media->file(name))) {
            if (name == "talk.wav") {
                test::makeSound(*s_media, name, toneThenPauseThenTone(1.0));
            } else if (name == "onekey.mp4") {
                // A single key frame: a copy cannot start anywhere but at the beginning.
                test::makeVideo(*s_media, name,
                                {.seconds = 6.0,
                                 .videoArgs = {"-c:v", "libx264", "-preset", "ultrafast", "-g",
                                               "1000", "-pix_fmt", "yuv420p"},
                                 .audioTracks = {toneThenPauseThenTone(2.0)}});
            } else {
                // Long enough to be interrupted while it is written.
                test::makeVideo(*s_media, name,
                                {.seconds = 40.0,
                                 .audioTracks = {toneThenPauseThenTone(19.0)},
                                 .width = 640,
                                 .height = 360});
            }
        }
        const fs::path to = m_dir.file(name);
        fs::copy_file(s_media->file(name), to);
        return to;
    }

    static FixtureDir* s_media;
    FixtureDir m_dir;
};

FixtureDir* CliWriteTest::s_media = nullptr;

TEST_F(CliWriteTest, ReportsThreeLinesThenProgressThenTheDoneLine) {
    // 1 s of tone, 1.5 s of silence, 1 s of tone: one pause, 1.2 s removed once the
    // padding (0.15 s at each end) is kept.
    const fs::path input = copy("talk.wav");
    const fs::path output = m_dir.file("short.m4a");
    const test::ToolResult r = runCli({input.string(), output.string()});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string done = "\rdone: " + output.string() + "\n";
    ASSERT_GE(r.output.size(), done.size());
    EXPECT_EQ(r.output.substr(r.output.size() - done.size()), done) << r.output;
    std::istringstream head{r.output.substr(0, r.output.size() - done.size())};
    std::string duration;
    std::string pauses;
    std::string keeping;
    std::string progress;
    std::getline(head, duration);
    std::getline(head, pauses);
    std::getline(head, keeping);
    std::getline(head, progress, '\0');
    EXPECT_TRUE(duration == "duration: 0:03" || duration == "duration: 0:04") << duration;
    EXPECT_EQ(pauses, "pauses:   1, removing 0:01");
    EXPECT_EQ(keeping, "keeping:  0:02 across 2 segments");
    // Each progress figure is "%5.1f%%" after a carriage return; the last one is 100.0 %.
    ASSERT_GE(progress.size(), 7U) << r.output;
    ASSERT_EQ(progress.size() % 7, 0U) << progress;
    for (std::size_t at = 0; at < progress.size(); at += 7) {
        const std::string figure = progress.substr(at, 7);
        EXPECT_EQ(figure[0], '\r') << figure;
        EXPECT_EQ(figure[4], '.') << figure;
        EXPECT_EQ(figure[6], '%') << figure;
        const double percent = std::stod(figure.substr(1, 5));
        EXPECT_TRUE(percent >= 0.0 && percent <= 100.0) << figure;
    }
    EXPECT_EQ(progress.substr(progress.size() - 7), "\r100.0%");
}

TEST_F(CliWriteTest, RefusesToWriteOverItsInputHoweverItIsSpelled) {
    const fs::path input = copy("talk.wav");
    const std::string before = test::fileContents(input);
    fs::create_directory(m_dir.file("sub"));
    fs::create_symlink(input, m_dir.file("link.wav"));
    for (const fs::path& output :
         {input, m_dir.path() / "sub" / ".." / "talk.wav", m_dir.file("link.wav")}) {
        SCOPED_TRACE(output.string());
        const test::ToolResult r = runCli({input.string(), output.string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output.rfind("error: ", 0), 0U) << r.output;
        EXPECT_EQ(errorLines(r.output), 1);
        EXPECT_TRUE(test::fileContents(input) == before);
    }
    EXPECT_EQ(test::folderNames(m_dir.path()),
              (std::vector<std::string>{"link.wav", "sub", "talk.wav"}));
}

TEST_F(CliWriteTest, AFastCopyReportsWhatItReallyRemoved) {
    const fs::path input = copy("onekey.mp4");
    const struct {
        const char* name;
        std::vector<std::string> args;
        bool copied; // the cut moved back to the only key frame
    } cases[] = {
        {"re-encoded", {}, false},
        {"copied", {"--fast"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.push_back(input.string());
        args.push_back(m_dir.file("out.mp4").string());
        const test::ToolResult r = runCli(args);
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find(", removing 0:01\n"), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("\rcopied:   removing 0:00, keeping 0:06 (cuts start at key "
                                "frames)\n\rdone: ") != std::string::npos,
                  c.copied)
            << r.output;
    }
}

TEST_F(CliWriteTest, FailsCleanlyOnDestinationsThatCannotBeWritten) {
    const fs::path input = copy("talk.wav");
    const std::string before = test::fileContents(input);
    test::makeBytes(m_dir, "plain", "a file, not a folder");
    const fs::path cases[] = {
        m_dir.file("missing") / "out.m4a",
        m_dir.file("plain") / "out.m4a",
        "/proc/sorvane-cannot-write-here.m4a",
    };
    for (const fs::path& output : cases) {
        SCOPED_TRACE(output.string());
        const test::ToolResult r = runCli({input.string(), output.string()});
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_EQ(errorLines(r.output), 1) << r.output;
        EXPECT_NE(r.output.find("\nerror: "), std::string::npos) << r.output;
        EXPECT_FALSE(fs::exists(output));
        EXPECT_TRUE(test::fileContents(input) == before);
    }
    EXPECT_EQ(test::folderNames(m_dir.path()), (std::vector<std::string>{"plain", "talk.wav"}));
}

// Starts the binary, waits for its first progress figure, sends `signal` and returns the
// exit status and everything it printed.
test::ToolResult interruptWhileWriting(const std::vector<std::string>& args, int signal) {
    int out[2];
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<std::string> argv{SORVANE_BINARY_PATH, "--cli"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (auto& a : argv) {
        raw.push_back(a.data());
    }
    raw.push_back(nullptr);
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);

    test::ToolResult result;
    bool sent = false;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        result.output.append(buffer, static_cast<std::size_t>(n));
        if (!sent && result.output.find('%') != std::string::npos) {
            ::kill(pid, signal);
            sent = true;
        }
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(sent) << result.output;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

TEST_F(CliWriteTest, AnInterruptCancelsAndLeavesNothingBehind) {
    const fs::path input = copy("long.mp4");
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const fs::path output = m_dir.file("short.mp4");
        const test::ToolResult r = interruptWhileWriting({input.string(), output.string()}, signal);
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(r.output.find("done: "), std::string::npos) << r.output;
        EXPECT_EQ(errorLines(r.output), 1) << r.output;
        // Neither the output nor a temporary file beside it.
        EXPECT_EQ(test::folderNames(m_dir.path()), std::vector<std::string>{"long.mp4"});
    }
}

} // namespace
} // namespace sorvane
