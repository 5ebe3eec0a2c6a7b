// The real binary's window (on the offscreen platform, with a home, settings and runtime
// folder of its own) ended by the signals a session sends when it logs out or is killed:
// it must quit cleanly with status 128 + the signal, not be torn down by the signal, and
// leave nothing of its own behind in its runtime folder (the single-instance socket).

#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace sorvane {
namespace {

namespace fs = std::filesystem;
using test::FixtureDir;

struct Ended {
    bool exited{false}; // by its own exit, not by the signal's default action
    int status{-1};     // the exit status, or the signal that ended it
    bool ready{false};  // its window was up when the signal was sent
};

// Starts the window on `file` in a world of its own under `home`, waits until it has
// claimed its single-instance socket (so that it runs its event loop's set-up), sends
// `signal` and waits for it to end. A window that does not end within a minute is killed.
Ended signalWindow(const fs::path& home, const fs::path& file, int signal) {
    const fs::path runtime = home / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    std::vector<std::string> env{
        "QT_QPA_PLATFORM=offscreen",
        "HOME=" + home.string(),
        "XDG_CONFIG_HOME=" + (home / "config").string(),
        "XDG_DATA_HOME=" + (home / "data").string(),
        "XDG_CACHE_HOME=" + (home / "cache").string(),
        "XDG_STATE_HOME=" + (home / "state").string(),
        "XDG_RUNTIME_DIR=" + runtime.string(),
        "PATH=/usr/bin:/bin",
    };
    // A sanitizer build reports through these, and knows the system libraries' leaks.
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) {
            env.push_back(std::string{name} + "=" + value);
        }
    }
    std::vector<std::string> args{SORVANE_BINARY_PATH, "--open", file.string()};
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    Ended ended;
    const auto started = std::chrono::steady_clock::now();
    const auto waited = [&] { return std::chrono::steady_clock::now() - started; };
    int status = 0;
    bool gone = false;
    while (!ended.ready && waited() < std::chrono::seconds{30}) {
        for (const auto& entry : fs::directory_iterator{runtime}) {
            ended.ready = ended.ready || entry.path().filename().string().starts_with("sorvane-");
        }
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            gone = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds{20});
    }
    if (!gone) {
        ::kill(pid, signal);
        while (::waitpid(pid, &status, WNOHANG) != pid) {
            if (waited() > std::chrono::seconds{60}) {
                ::kill(pid, SIGKILL);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds{20});
        }
    }
    ended.exited = WIFEXITED(status);
    ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status);
    return ended;
}

TEST(WindowSignals, EndTheWindowCleanlyWithTheirStatus) {
    FixtureDir dir;
    // Long enough that its analysis is still running when the signal comes.
    const fs::path talk = test::makeSound(
        dir, "talk.wav", {.pieces = {test::tone(120.0), test::silence(1.0), test::tone(120.0)}});
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        const fs::path home = dir.file("home-" + std::to_string(signal));
        const Ended ended = signalWindow(home, talk, signal);
        ASSERT_TRUE(ended.ready) << "the window did not start";
        EXPECT_TRUE(ended.exited) << "ended by signal " << ended.status;
        EXPECT_EQ(ended.status, 128 + signal);
        // Its socket is gone (the sound system's own folder may stay).
        for (const std::string& name : test::folderNames(home / "runtime")) {
            EXPECT_FALSE(name.starts_with("sorvane-")) << name;
        }
    }
}

} // namespace
} // namespace sorvane
