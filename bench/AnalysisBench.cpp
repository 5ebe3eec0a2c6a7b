// Analysis speed and memory, side by side with FFmpeg on the same recording.
//
//   analysis_bench [runs]
//
// Makes (once, into $SORVANE_BENCH_CACHE, else ~/.cache/sorvane-bench) a 60-minute AAC
// recording of speech with pauses and a 3-hour one, then times, in one run and
// interleaved:
//   - Sorvane's analysis (this program run again as a child: TambleEngine::analyze),
//   - ffmpeg -threads 1 -af silencedetect -f null -,
//   - ffmpeg -threads 1 -f null - (decoding only),
// and prints the medians and their ratios, and the peak memory (max RSS) of an analysis
// of the 3-hour recording. Targets: analysis <= 0.6 x silencedetect; <= 64 MB.
// Not run by ctest.

#include "engine/TambleEngine.h"
#include "engine/TambleError.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Run {
    int status{-1};
    double seconds{0.0};
    long maxRssKb{0};
};

// Runs argv (no shell), output discarded unless `quiet` is false; its wall time and peak
// memory come from wait4.
Run run(const std::vector<std::string>& argv, bool quiet = true) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (quiet) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    Run result;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return result;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
    }
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.maxRssKb = usage.ru_maxrss;
    return result;
}

void mustRun(const std::vector<std::string>& argv) {
    if (run(argv, false).status != 0) {
        std::fprintf(stderr, "failed: %s\n", argv.front().c_str());
        std::exit(1);
    }
}

fs::path cacheFolder() {
    if (const char* dir = std::getenv("SORVANE_BENCH_CACHE")) {
        return dir;
    }
    if (const char* xdg = std::getenv("XDG_CACHE_HOME")) {
        return fs::path{xdg} / "sorvane-bench";
    }
    const char* home = std::getenv("HOME");
    return fs::path{home ? home : "/tmp"} / ".cache" / "sorvane-bench";
}

// About two minutes of espeak-ng speech with pauses of many lengths, looped to an hour
// of 44.1 kHz stereo AAC at 128 kbit/s; the 3-hour file is that hour three times.
void makeRecordings(const fs::path& folder, const fs::path& hour, const fs::path& three) {
    fs::create_directories(folder);
    if (!fs::exists(hour)) {
        const char* sentences[] = {
            "Welcome back to the show. Today we are talking about the art of the pause.",
            "When you record a lecture, you stop to think, you look at your notes, you breathe.",
            "Those moments add up. In an hour of talk there can be ten minutes of silence.",
            "So, let us begin with the first question our listeners sent in this week.",
            "Um. Well. That is a good question, and I want to answer it carefully.",
            "Thank you for listening, and see you next time.",
        };
        const double pauses[] = {0.4, 1.2, 0.7, 2.5, 0.9, 3.5};
        std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y", "-nostdin"};
        std::string filter;
        int inputs = 0;
        for (int round = 0; round < 3; ++round) {
            for (std::size_t i = 0; i < std::size(sentences); ++i) {
                const fs::path wav = folder / ("sentence" + std::to_string(i) + ".wav");
                if (round == 0) {
                    mustRun({"espeak-ng", "-s", std::to_string(150 + 15 * static_cast<int>(i)),
                             "-w", wav.string(), sentences[i]});
                }
                const double pause =
                    pauses[(i + static_cast<std::size_t>(round)) % std::size(pauses)];
                argv.insert(argv.end(), {"-i", "file:" + wav.string(), "-f", "lavfi", "-i",
                                         "anullsrc=r=22050:cl=mono:d=" + std::to_string(pause)});
                filter +=
                    "[" + std::to_string(inputs) + ":a][" + std::to_string(inputs + 1) + ":a]";
                inputs += 2;
            }
        }
        filter += "concat=n=" + std::to_string(inputs) + ":v=0:a=1[unit]";
        const fs::path unit = folder / "unit.wav";
        argv.insert(argv.end(), {"-filter_complex", filter, "-map", "[unit]", "-ar", "44100",
                                 "file:" + unit.string()});
        mustRun(argv);
        const fs::path partial = folder / "partial-hour.m4a";
        mustRun({"ffmpeg",
                 "-v",
                 "error",
                 "-y",
                 "-nostdin",
                 "-stream_loop",
                 "-1",
                 "-i",
                 "file:" + unit.string(),
                 "-t",
                 "3600",
                 "-ac",
                 "2",
                 "-ar",
                 "44100",
                 "-c:a",
                 "aac",
                 "-b:a",
                 "128k",
                 "file:" + partial.string()});
        fs::rename(partial, hour);
    }
    if (!fs::exists(three)) {
        const fs::path partial = folder / "partial-three.m4a";
        mustRun({"ffmpeg", "-v", "error", "-y", "-nostdin", "-stream_loop", "2", "-i",
                 "file:" + hour.string(), "-c", "copy", "file:" + partial.string()});
        fs::rename(partial, three);
    }
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int analyzeOnly(const char* file) {
    sorvane::TambleEngine engine;
    try {
        const sorvane::Analysis a = engine.analyze(file, sorvane::TambleSettings{});
        std::printf("%.3f s, %zu levels, %zu pauses\n", a.duration, a.levels.size(),
                    a.silences.size());
        return 0;
    } catch (const std::exception& e) {
        std::printf("error: %s\n", sorvane::userDescription(e).c_str());
        return 1;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string{argv[1]} == "--analyze") {
        return analyzeOnly(argv[2]);
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const fs::path folder = cacheFolder();
    const fs::path hour = folder / "speech-60min.m4a";
    const fs::path three = folder / "speech-180min.m4a";
    std::printf("recordings in %s (made once)\n", folder.c_str());
    std::fflush(stdout);
    makeRecordings(folder, hour, three);

    const std::string self = fs::canonical("/proc/self/exe").string();
    const std::string input = "file:" + hour.string();
    const std::vector<std::string> ours{self, "--analyze", hour.string()};
    const std::vector<std::string> silencedetect{"ffmpeg", "-nostdin", "-threads", "1",
                                                 "-i",     input,      "-af",      "silencedetect",
                                                 "-f",     "null",     "-"};
    const std::vector<std::string> decode{"ffmpeg", "-nostdin", "-threads", "1", "-i",
                                          input,    "-f",       "null",     "-"};
    std::vector<double> tOurs, tSilence, tDecode;
    for (int i = 0; i < runs; ++i) {
        const Run a = run(ours);
        const Run b = run(silencedetect);
        const Run c = run(decode);
        if (a.status != 0 || b.status != 0 || c.status != 0) {
            std::fprintf(stderr, "a run failed (%d %d %d)\n", a.status, b.status, c.status);
            return 1;
        }
        tOurs.push_back(a.seconds);
        tSilence.push_back(b.seconds);
        tDecode.push_back(c.seconds);
    }
    const double ourTime = median(tOurs);
    const double silenceTime = median(tSilence);
    const double decodeTime = median(tDecode);
    std::printf("60-minute AAC, median of %d runs:\n", runs);
    std::printf("  Sorvane analysis            %7.3f s\n", ourTime);
    std::printf("  ffmpeg silencedetect        %7.3f s\n", silenceTime);
    std::printf("  ffmpeg decode only          %7.3f s\n", decodeTime);
    std::printf("  analysis / silencedetect    %7.3f   (target <= 0.6)\n", ourTime / silenceTime);
    std::printf("  analysis / decode only      %7.3f\n", ourTime / decodeTime);

    const Run big = run({self, "--analyze", three.string()});
    if (big.status != 0) {
        std::fprintf(stderr, "the 3-hour analysis failed\n");
        return 1;
    }
    std::printf("3-hour AAC: analysis %.3f s, peak memory %.1f MB (target <= 64 MB)\n", big.seconds,
                static_cast<double>(big.maxRssKb) / 1024.0);
    return 0;
}
