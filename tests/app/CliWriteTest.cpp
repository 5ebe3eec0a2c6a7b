// The command-line mode writing real files, run as the real binary on recordings made at
// test time: what it refuses, what an interrupt leaves behind, and what an unwritable
// destination gives.

#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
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
        // Refused before anything was measured.
        EXPECT_EQ(r.output.rfind("error: ", 0), 0U) << r.output;
        EXPECT_EQ(errorLines(r.output), 1) << r.output;
        EXPECT_FALSE(fs::exists(output));
        EXPECT_TRUE(test::fileContents(input) == before);
    }
    EXPECT_EQ(test::folderNames(m_dir.path()), (std::vector<std::string>{"plain", "talk.wav"}));
}

// The binary, started with its output on a pipe.
struct Running {
    pid_t pid{-1};
    int output{-1}; // read end
};

Running startCli(const std::vector<std::string>& args) {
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
    Running running;
    EXPECT_EQ(::posix_spawn(&running.pid, raw[0], &actions, nullptr, raw.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    running.output = out[0];
    return running;
}

// Waits for the end of the binary; its status as a shell gives it (128 + signal when a
// signal ended it).
int finish(Running& running) {
    if (running.output >= 0) {
        char buffer[256];
        while (::read(running.output, buffer, sizeof buffer) > 0) {
        }
        ::close(running.output);
        running.output = -1;
    }
    int status = 0;
    ::waitpid(running.pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// What is done to the run once it prints its first progress figure.
enum class Interruption { signal, closePipe };

// Starts the binary, waits for its first progress figure, then sends `signal` or closes
// the pipe it writes to, and returns the exit status and everything it printed.
test::ToolResult interruptWhileWriting(const std::vector<std::string>& args, Interruption how,
                                       int signal = 0) {
    Running running = startCli(args);
    test::ToolResult result;
    bool sent = false;
    char buffer[256];
    while (!sent) {
        const ssize_t n = ::read(running.output, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        result.output.append(buffer, static_cast<std::size_t>(n));
        if (result.output.find('%') != std::string::npos) {
            if (how == Interruption::signal) {
                ::kill(running.pid, signal);
            } else {
                ::close(running.output);
                running.output = -1;
            }
            sent = true;
        }
    }
    if (running.output >= 0) {
        for (ssize_t n = 0; (n = ::read(running.output, buffer, sizeof buffer)) > 0;) {
            result.output.append(buffer, static_cast<std::size_t>(n));
        }
    }
    result.status = finish(running);
    EXPECT_TRUE(sent) << result.output;
    return result;
}

TEST_F(CliWriteTest, EveryTerminatingSignalCancelsAndLeavesNothingBehind) {
    const fs::path input = copy("long.mp4");
    for (const int signal :
         {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU}) {
        SCOPED_TRACE(strsignal(signal));
        const fs::path output = m_dir.file("short.mp4");
        const test::ToolResult r =
            interruptWhileWriting({input.string(), output.string()}, Interruption::signal, signal);
        EXPECT_EQ(r.status, 128 + signal) << r.output;
        EXPECT_EQ(r.output.find("done: "), std::string::npos) << r.output;
        EXPECT_EQ(errorLines(r.output), 1) << r.output;
        // Neither the output nor a temporary file beside it.
        EXPECT_EQ(test::folderNames(m_dir.path()), std::vector<std::string>{"long.mp4"});
    }
}

TEST_F(CliWriteTest, AReaderThatGoesAwayCancelsLikeSigpipe) {
    // `sorvane --cli in out | head -n 3`: the pipe closes while progress is written.
    const fs::path input = copy("long.mp4");
    const fs::path output = m_dir.file("short.mp4");
    const test::ToolResult r =
        interruptWhileWriting({input.string(), output.string()}, Interruption::closePipe);
    EXPECT_EQ(r.status, 128 + SIGPIPE);
    EXPECT_EQ(test::folderNames(m_dir.path()), std::vector<std::string>{"long.mp4"});
}

// A temporary file of the pattern with the given name, its modification time an hour ago.
fs::path leftover(const FixtureDir& dir, const std::string& name) {
    const fs::path path = test::makeBytes(dir, name, "half an export");
    const timespec times[2] = {{.tv_sec = 0, .tv_nsec = UTIME_OMIT},
                               {.tv_sec = ::time(nullptr) - 3600, .tv_nsec = 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    return path;
}

TEST_F(CliWriteTest, LeftoversOfAKilledRunGoAtTheNextWriteButLiveOnesStay) {
    const fs::path input = copy("talk.wav");
    // A run killed outright leaves its temporary file; nothing can prevent that.
    const fs::path video = copy("long.mp4");
    const test::ToolResult killed = interruptWhileWriting(
        {video.string(), m_dir.file("talk.m4a").string()}, Interruption::signal, SIGKILL);
    EXPECT_EQ(killed.status, 128 + SIGKILL);
    std::vector<std::string> names = test::folderNames(m_dir.path());
    ASSERT_EQ(names.size(), 3U);
    EXPECT_EQ(names[0].rfind(".talk.sorvane-", 0), 0U) << names[0];

    // One held by a live writer, one of another destination, and names that only look
    // similar: all stay.
    const fs::path held = leftover(m_dir, ".talk.sorvane-Live01.m4a");
    const int lock = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    const std::vector<std::string> others{".other.sorvane-Abc123.m4a", ".talk.sorvane-abc.m4a",
                                          ".talk.sorvane-Abc123.m4a.keep",
                                          "talk.sorvane-Abc123.m4a"};
    for (const std::string& name : others) {
        leftover(m_dir, name);
    }
    leftover(m_dir, ".talk.sorvane-Stale1.m4a");

    const test::ToolResult r = runCli({input.string(), m_dir.file("talk.m4a").string()});
    EXPECT_EQ(r.status, 0) << r.output;
    ::close(lock);
    std::vector<std::string> expected = others;
    expected.insert(expected.end(),
                    {".talk.sorvane-Live01.m4a", "long.mp4", "talk.m4a", "talk.wav"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(test::folderNames(m_dir.path()), expected);
}

TEST_F(CliWriteTest, RefusesDestinationsThatAreNotRegularFilesBeforeTheAnalysis) {
    const fs::path input = copy("long.mp4");
    const fs::path fifo = m_dir.file("fifo.mp4");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("/dev/null", m_dir.file("null.mp4"));
    for (const fs::path& output : {fifo, fs::path{"/dev/null"}, m_dir.file("null.mp4")}) {
        SCOPED_TRACE(output.string());
        const test::ToolResult r = runCli({input.string(), output.string()});
        EXPECT_EQ(r.status, 1);
        // Refused before anything was measured.
        EXPECT_EQ(r.output.rfind("error: ", 0), 0U) << r.output;
        EXPECT_EQ(r.output.find("duration:"), std::string::npos) << r.output;
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(fs::is_symlink(m_dir.file("null.mp4")));
    EXPECT_EQ(test::folderNames(m_dir.path()),
              (std::vector<std::string>{"fifo.mp4", "long.mp4", "null.mp4"}));
}

TEST_F(CliWriteTest, AReplacedFileKeepsOnlyItsPermissionBits) {
    const fs::path input = copy("talk.wav");
    struct Case {
        const char* name;
        mode_t mode;
        bool link; // the destination is a link to a file of that mode
        mode_t expected;
    };
    ::umask(022);
    const Case cases[] = {
        {.name = "plain.m4a", .mode = 0640, .link = false, .expected = 0640},
        {.name = "setid.m4a", .mode = 06755, .link = false, .expected = 0755},
        {.name = "sticky.m4a", .mode = 01604, .link = false, .expected = 0604},
        {.name = "link.m4a", .mode = 0700, .link = true, .expected = 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = test::makeBytes(m_dir, std::string{"target-"} + c.name, "old");
        ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
        const fs::path output = m_dir.file(c.name);
        if (c.link) {
            fs::create_symlink(target, output);
        } else {
            fs::rename(target, output);
        }
        const test::ToolResult r = runCli({input.string(), output.string()});
        ASSERT_EQ(r.status, 0) << r.output;
        struct stat st {};
        ASSERT_EQ(::lstat(output.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, c.expected);
        if (c.link) {
            // The link is replaced; the file it pointed to is left as it was.
            EXPECT_EQ(test::fileContents(target), "old");
            EXPECT_EQ(fs::status(target).permissions(), static_cast<fs::perms>(c.mode));
        }
    }
}

// Whether the process has `file` open.
bool hasOpen(pid_t pid, const fs::path& file) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator{"/proc/" + std::to_string(pid) + "/fd", ec}) {
        std::error_code linkError;
        if (fs::read_symlink(entry.path(), linkError) == file) {
            return true;
        }
    }
    return false;
}

TEST_F(CliWriteTest, AnOutputFolderSwappedForTheInputsFolderIsRefusedAtTheEnd) {
    // in/long.mp4 shortened to out/long.mp4; while it is measured, out/ is moved away and
    // replaced by a link to in/, so that out/long.mp4 now names the input.
    fs::create_directory(m_dir.file("in"));
    fs::create_directory(m_dir.file("out"));
    const fs::path input = m_dir.file("in") / "long.mp4";
    fs::rename(copy("long.mp4"), input);
    const std::string before = test::fileContents(input);

    Running running = startCli({input.string(), (m_dir.file("out") / "long.mp4").string()});
    // The checks before the analysis are behind it once it has the input open; held still
    // while the folders are swapped.
    bool swapped = false;
    for (int i = 0; i < 20000 && !swapped; ++i) {
        if (hasOpen(running.pid, input)) {
            ::kill(running.pid, SIGSTOP);
            fs::rename(m_dir.file("out"), m_dir.file("out.moved"));
            fs::create_directory_symlink(m_dir.file("in"), m_dir.file("out"));
            ::kill(running.pid, SIGCONT);
            swapped = true;
        } else {
            ::usleep(500);
        }
    }
    const int status = finish(running);
    ASSERT_TRUE(swapped);
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(test::fileContents(input) == before);
    EXPECT_EQ(test::folderNames(m_dir.file("in")), std::vector<std::string>{"long.mp4"});
    EXPECT_TRUE(test::folderNames(m_dir.file("out.moved")).empty());
}

} // namespace
} // namespace sorvane
