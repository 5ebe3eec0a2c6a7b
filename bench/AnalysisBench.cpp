// Analysis speed and memory, side by side with FFmpeg on the same recordings.
//
//   analysis_bench [runs] [--save-only | --analysis-only]
//   analysis_bench --compare FILE   (levels measured in one pass against in chunks)
//
// Makes (once, into $SORVANE_BENCH_CACHE, else ~/.cache/sorvane-bench) recordings of speech
// with pauses: an hour of 44.1 kHz stereo AAC, the same hour as AAC without noise bands
// (FFmpeg's encoder codes some bands as noise by default, other encoders seldom do; only
// AAC without them is measured in chunks), as 16-bit WAV, as MP3, as 48 kHz 5.1 AAC in an
// MP4 beside 1080p video, and three and ten hours of the AAC. Then, in one run and
// interleaved, on one core, four cores and all cores (taskset):
//   - Sorvane's analysis (this program run again as a child: TambleEngine::analyze),
//   - ffmpeg -threads 1 -af silencedetect -f null -,
//   - ffmpeg -threads 1 -f null - (decoding only),
// and prints the medians and their ratios; the peak memory (max RSS) of an analysis of
// one, three and ten hours beside FFmpeg's own decode of the same file; and how long a
// re-analysis of three hours after a settings change takes (the levels measured once);
// then the M4A save of the keeps of one and three hours against
// `ffmpeg -threads 1 -c:a aac` of the whole file, on one core and on all, and the peak
// memory of the save of one, three and ten hours beside ffmpeg's (--save-only: just that);
// and, without a target, the save of one hour on one core against ffmpeg encoding the same
// kept sound, per second written.
// Targets: analysis of 1 h AAC <= 0.15 x silencedetect on all cores of 16, <= 0.35 on 4,
// <= 0.75 on 1; peak memory <= FFmpeg's + 16 MB; re-analysis of 3 h < 20 ms; save of 1 h
// <= 0.35 x ffmpeg on all cores, <= 1.0 on one; the save's peak <= ffmpeg's + 16 MB.
// Not run by ctest.

#include "engine/LevelCache.h"
#include "engine/TambleEngine.h"
#include "engine/TambleError.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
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

// Runs argv (no shell) and returns what it writes to its standard output.
std::string capture(const std::vector<std::string>& argv) {
    int fds[2];
    if (pipe(fds) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string out;
    char buffer[256];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
        out.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (spawned == 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {
        }
    }
    return out;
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

// The hour as AAC without noise bands, as WAV, as MP3, as 5.1 AAC beside 1080p video, and
// ten hours of the AAC.
void makeMoreRecordings(const fs::path& folder, const fs::path& hour, const fs::path& plain,
                        const fs::path& wav, const fs::path& mp3, const fs::path& video,
                        const fs::path& ten) {
    const auto make = [&](const fs::path& target, std::vector<std::string> args) {
        if (fs::exists(target)) {
            return;
        }
        const fs::path partial = folder / ("partial-" + target.filename().string());
        std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y", "-nostdin"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back("file:" + partial.string());
        std::printf("making %s (once)\n", target.filename().c_str());
        std::fflush(stdout);
        mustRun(argv);
        fs::rename(partial, target);
    };
    const std::string in = "file:" + hour.string();
    make(mp3, {"-i", in, "-c:a", "libmp3lame", "-b:a", "128k"});
    make(plain, {"-i", in, "-c:a", "aac", "-aac_pns", "0", "-b:a", "128k"});
    make(wav, {"-i", in, "-c:a", "pcm_s16le"});
    // A minute of 1080p video, looped under the hour's sound made 5.1 at 48 kHz.
    const fs::path clip = folder / "clip-1080p.mp4";
    if (!fs::exists(video)) {
        make(clip, {"-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=25", "-t", "60", "-c:v", "libx264",
                    "-preset", "ultrafast", "-crf", "35", "-g", "250", "-pix_fmt", "yuv420p"});
    }
    make(video, {"-stream_loop",
                 "-1",
                 "-i",
                 "file:" + clip.string(),
                 "-i",
                 in,
                 "-filter_complex",
                 "[1:a]aresample=48000,pan=5.1|FL=c0|FR=c1|FC=0.5*c0+0.5*c1|LFE=0.1*c0|"
                 "BL=0.5*c0|BR=0.5*c1[a]",
                 "-map",
                 "0:v",
                 "-map",
                 "[a]",
                 "-t",
                 "3600",
                 "-c:v",
                 "copy",
                 "-c:a",
                 "aac",
                 "-b:a",
                 "384k"});
    fs::remove(clip);
    make(ten, {"-stream_loop", "9", "-i", in, "-c", "copy"});
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int analyzeOnly(const char* file) {
    sorvane::TambleEngine engine;
    try {
        const sorvane::Analysis a = engine.analyze(file, sorvane::TambleSettings{});
        // A digest of the levels' bits: a change that should leave them as they are can be
        // checked by running this before and after it.
        std::uint64_t digest = 14695981039346656037ULL;
        for (const float level : a.levels) {
            digest = (digest ^ std::bit_cast<std::uint32_t>(level)) * 1099511628211ULL;
        }
        std::printf("%.3f s, %zu levels (digest %016llx), %zu pauses, measured %s\n", a.duration,
                    a.levels.size(), static_cast<unsigned long long>(digest), a.silences.size(),
                    engine.measuredInChunks() ? "in chunks" : "in one pass");
        return 0;
    } catch (const std::exception& e) {
        std::printf("error: %s\n", sorvane::userDescription(e).c_str());
        return 1;
    }
}

// Measures `file` in one pass and in chunks and prints how far the two lie apart.
int compare(const char* file) {
    try {
        const auto analyse = [file](const sorvane::TambleEngine::MeasuringOptions& options,
                                    bool& chunked, double& seconds) {
            sorvane::TambleEngine engine;
            engine.setMeasuringOptions(options);
            const auto start = std::chrono::steady_clock::now();
            sorvane::Analysis a = engine.analyze(file, sorvane::TambleSettings{});
            seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            chunked = engine.measuredInChunks();
            return a;
        };
        bool chunked = false;
        double onePassSeconds = 0.0;
        double chunkSeconds = 0.0;
        const sorvane::Analysis one = analyse({.shortestChunked = 1e12}, chunked, onePassSeconds);
        const sorvane::Analysis chunks = analyse({}, chunked, chunkSeconds);
        const auto dB = [](float v) { return 20.0 * std::log10(std::max(double{v}, 1e-12)); };
        double largest = 0.0;
        double largestAt = 0.0;
        std::size_t close = 0;
        const std::size_t n = std::min(one.levels.size(), chunks.levels.size());
        for (std::size_t i = 0; i < n; ++i) {
            const double d = std::fabs(dB(one.levels[i]) - dB(chunks.levels[i]));
            close +=
                d <= 0.01 || std::max(dB(one.levels[i]), dB(chunks.levels[i])) < -100.0 ? 1 : 0;
            if (std::getenv("SORVANE_BENCH_SHOW") != nullptr && d > 0.05 &&
                std::max(dB(one.levels[i]), dB(chunks.levels[i])) >= -70.0) {
                std::printf("  level %zu (%.2f s): %.2f against %.2f dBFS\n", i,
                            static_cast<double>(i) * 0.05, dB(one.levels[i]), dB(chunks.levels[i]));
            }
            if (std::max(dB(one.levels[i]), dB(chunks.levels[i])) >= -70.0 && d > largest) {
                largest = d;
                largestAt = dB(one.levels[i]);
            }
        }
        std::printf("one pass %.2f s, %s %.2f s; levels %zu / %zu; largest difference above "
                    "-70 dBFS %.4f dB (at %.1f dBFS); within 0.01 dB %.5f; pauses %s (%zu)\n",
                    onePassSeconds, chunked ? "chunks" : "(fell back) one pass", chunkSeconds,
                    one.levels.size(), chunks.levels.size(), largest, largestAt,
                    n == 0 ? 1.0 : static_cast<double>(close) / static_cast<double>(n),
                    one.silences == chunks.silences ? "identical" : "DIFFER", one.silences.size());
        return 0;
    } catch (const std::exception& e) {
        std::printf("error: %s\n", sorvane::userDescription(e).c_str());
        return 1;
    }
}

// Analyses `file`, then again after a settings change, as the window does; prints the
// time of the second analysis in milliseconds.
int reanalyze(const char* file) {
    sorvane::TambleEngine engine{std::make_shared<sorvane::LevelCache>()};
    try {
        (void)engine.analyze(file, sorvane::TambleSettings{});
        sorvane::TambleSettings other;
        other.thresholdDB = -40.0;
        other.minPause = 0.9;
        const auto start = std::chrono::steady_clock::now();
        const sorvane::Analysis a = engine.analyze(file, other);
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        std::printf("%.3f\n", ms);
        std::fprintf(stderr, "%zu pauses\n", a.silences.size());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", sorvane::userDescription(e).c_str());
        return 1;
    }
}

// Analyses `file` and writes its keeps to `keepsFile`, a "start end" line each.
int writeKeeps(const char* file, const char* keepsFile) {
    sorvane::TambleEngine engine;
    try {
        const sorvane::Analysis a = engine.analyze(file, sorvane::TambleSettings{});
        std::FILE* out = std::fopen(keepsFile, "w");
        if (out == nullptr) {
            return 1;
        }
        std::fprintf(out, "%.17g\n", a.duration);
        for (const sorvane::Segment& keep : a.keeps) {
            std::fprintf(out, "%.17g %.17g\n", keep.start, keep.end);
        }
        return std::fclose(out) == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", sorvane::userDescription(e).c_str());
        return 1;
    }
}

// The length and keeps that --keeps wrote to `keepsFile`.
std::optional<sorvane::Analysis> readKeeps(const char* keepsFile) {
    sorvane::Analysis a;
    std::FILE* in = std::fopen(keepsFile, "r");
    if (in == nullptr) {
        return std::nullopt;
    }
    const bool read = std::fscanf(in, "%lf", &a.duration) == 1;
    for (sorvane::Segment keep; read && std::fscanf(in, "%lf %lf", &keep.start, &keep.end) == 2;) {
        a.keeps.push_back(keep);
    }
    std::fclose(in);
    if (!read) {
        return std::nullopt;
    }
    return a;
}

// Saves the keeps of `keepsFile` from `file` to `output` as M4A, as the window's save
// does; nothing else, so that this process's time and peak memory are the save's.
int saveOnly(const char* file, const char* keepsFile, const char* output) {
    const std::optional<sorvane::Analysis> a = readKeeps(keepsFile);
    if (!a) {
        return 1;
    }
    try {
        sorvane::TambleEngine engine;
        (void)engine.encode(file, output, *a, sorvane::TambleSettings{}, {});
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s\n", sorvane::userDescription(e).c_str());
        return 1;
    }
}

} // namespace

// argv run on the cores 0 .. cores-1.
std::vector<std::string> pinned(unsigned cores, std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"taskset", "-c", "0-" + std::to_string(cores - 1)});
    return argv;
}

double mb(long kb) {
    return static_cast<double>(kb) / 1024.0;
}

// Writes the keeps of `keepsFile` as a concat list of `file` for ffmpeg (each span starts on
// the packet holding its start).
bool writeKeptSpans(const fs::path& file, const fs::path& keepsFile, const fs::path& list) {
    const std::optional<sorvane::Analysis> a = readKeeps(keepsFile.c_str());
    std::FILE* out = a ? std::fopen(list.c_str(), "w") : nullptr;
    if (out == nullptr) {
        return false;
    }
    std::string quoted;
    for (const char c : file.string()) {
        quoted += c == '\'' ? std::string{"'\\''"} : std::string(1, c);
    }
    for (const sorvane::Segment& keep : a->keeps) {
        std::fprintf(out, "file '%s'\ninpoint %.6f\noutpoint %.6f\n", quoted.c_str(), keep.start,
                     keep.end);
    }
    return std::fclose(out) == 0;
}

// Seconds of sound in `file`, as ffprobe reads its container.
double probedSeconds(const fs::path& file) {
    return std::atof(capture({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                              "csv=p=0", "file:" + file.string()})
                         .c_str());
}

// The save of the 1 h keeps on one core against ffmpeg encoding the same kept sound, per
// second each writes. The target's reference encodes the whole file, pauses and all, and the
// encoder spends less on a pause than on speech; this compares the work on the same sound.
// ffmpeg reads the spans from the file decoded to float WAV beforehand (its concat reader
// mangles AAC spans with silence of its own), so its time leaves out the decoding that ours
// includes.
int sameSoundSave(const std::string& self, const fs::path& folder, int runs, const fs::path& file,
                  const fs::path& keeps, const fs::path& ours, const fs::path& theirs) {
    const fs::path decoded = folder / "save-decoded.wav";
    const fs::path list = folder / "kept-spans.txt";
    mustRun({"ffmpeg", "-v", "error", "-y", "-nostdin", "-i", "file:" + file.string(), "-vn",
             "-c:a", "pcm_f32le", "file:" + decoded.string()});
    if (!writeKeptSpans(decoded, keeps, list)) {
        std::fprintf(stderr, "the kept spans could not be written\n");
        return 1;
    }
    const auto save = pinned(1, {self, "--save", file.string(), keeps.string(), ours.string()});
    const auto ffmpeg = pinned(1, {"ffmpeg", "-v", "error", "-y", "-nostdin", "-threads", "1", "-f",
                                   "concat", "-safe", "0", "-i", "file:" + list.string(), "-vn",
                                   "-c:a", "aac", "-b:a", "128k", "file:" + theirs.string()});
    std::vector<double> tOurs, tTheirs;
    for (int i = 0; i < runs; ++i) {
        const Run a = run(save);
        const Run b = run(ffmpeg);
        if (a.status != 0 || b.status != 0) {
            std::fprintf(stderr, "a save of the kept spans failed (%d %d)\n", a.status, b.status);
            return 1;
        }
        tOurs.push_back(a.seconds);
        tTheirs.push_back(b.seconds);
    }
    const double written = probedSeconds(ours);
    const double theirsWritten = probedSeconds(theirs);
    fs::remove(list);
    fs::remove(decoded);
    if (written <= 0.0 || theirsWritten <= 0.0) {
        std::fprintf(stderr, "the saves' lengths could not be read\n");
        return 1;
    }
    const double o = 1000.0 * median(tOurs) / written;
    const double f = 1000.0 * median(tTheirs) / theirsWritten;
    std::printf("1 h       1 core, the same kept sound: sorvane %.2f ms, ffmpeg %.2f ms a second "
                "written (%.0f s, %.0f s), ratio %.3f\n",
                o, f, written, theirsWritten, o / f);
    std::fflush(stdout);
    return 0;
}

// The M4A save of the keeps an analysis finds, against ffmpeg -threads 1 -c:a aac
// encoding the whole file at the same bit rate, on one core and on all; then the peak
// memory of each save beside ffmpeg's.
int saves(const std::string& self, const fs::path& folder, int runs, unsigned all,
          const fs::path& hour, const fs::path& three, const fs::path& ten) {
    const struct {
        const char* name;
        fs::path file;
        bool timed;
    } lengths[] = {{"1 h", hour, true}, {"3 h", three, true}, {"10 h", ten, false}};
    const fs::path ours = folder / "save-ours.m4a";
    const fs::path theirs = folder / "save-ffmpeg.m4a";
    const auto ffmpeg = [&](const fs::path& in) {
        return std::vector<std::string>{"ffmpeg", "-v",       "error",
                                        "-y",     "-nostdin", "-threads",
                                        "1",      "-i",       "file:" + in.string(),
                                        "-vn",    "-c:a",     "aac",
                                        "-b:a",   "128k",     "file:" + theirs.string()};
    };
    std::printf("\nM4A save of the keeps, median of %d runs, against ffmpeg -threads 1 -c:a aac "
                "(whole file, 128k)\n",
                runs);
    std::printf("%-5s %5s %9s %9s %8s\n", "", "cores", "sorvane", "ffmpeg", "ratio");
    std::vector<unsigned> coreCounts{1, all};
    coreCounts.erase(std::unique(coreCounts.begin(), coreCounts.end()), coreCounts.end());
    struct Peak {
        const char* name;
        long ours{0};
        long theirs{0};
    };
    std::vector<Peak> peaks;
    for (const auto& l : lengths) {
        const fs::path keeps = folder / (l.file.stem().string() + ".keeps");
        if (!fs::exists(keeps) &&
            run({self, "--keeps", l.file.string(), keeps.string()}).status != 0) {
            std::fprintf(stderr, "the %s analysis failed\n", l.name);
            return 1;
        }
        const auto save = std::vector<std::string>{self, "--save", l.file.string(), keeps.string(),
                                                   ours.string()};
        Peak peak{.name = l.name};
        for (const unsigned cores : l.timed ? coreCounts : std::vector<unsigned>{all}) {
            std::vector<double> tOurs, tTheirs;
            for (int i = 0; i < (l.timed ? runs : 1); ++i) {
                const Run a = run(pinned(cores, save));
                const Run b = run(pinned(cores, ffmpeg(l.file)));
                if (a.status != 0 || b.status != 0) {
                    std::fprintf(stderr, "a save failed (%d %d)\n", a.status, b.status);
                    return 1;
                }
                tOurs.push_back(a.seconds);
                tTheirs.push_back(b.seconds);
                if (cores == all) {
                    peak.ours = std::max(peak.ours, a.maxRssKb);
                    peak.theirs = std::max(peak.theirs, b.maxRssKb);
                }
            }
            if (l.timed) {
                const double o = median(tOurs);
                const double f = median(tTheirs);
                std::printf("%-5s %5u %8.2fs %8.2fs %8.3f  (target <= %.2f)\n", l.name, cores, o, f,
                            o / f, cores == 1 ? 1.0 : 0.35);
                std::fflush(stdout);
            }
        }
        peaks.push_back(peak);
        if (l.file == hour) {
            if (const int failed = sameSoundSave(self, folder, runs, hour, keeps, ours, theirs)) {
                return failed;
            }
        }
    }
    std::printf("\npeak memory (max RSS) of the save against ffmpeg's encode of the file\n");
    for (const Peak& p : peaks) {
        std::printf(
            "%-5s sorvane %6.1f MB   ffmpeg %6.1f MB   difference %+6.1f MB (target <= +16)\n",
            p.name, mb(p.ours), mb(p.theirs), mb(p.ours - p.theirs));
    }
    fs::remove(ours);
    fs::remove(theirs);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string{argv[1]} == "--analyze") {
        return analyzeOnly(argv[2]);
    }
    if (argc == 3 && std::string{argv[1]} == "--compare") {
        return compare(argv[2]);
    }
    if (argc == 3 && std::string{argv[1]} == "--reanalyze") {
        return reanalyze(argv[2]);
    }
    if (argc == 4 && std::string{argv[1]} == "--keeps") {
        return writeKeeps(argv[2], argv[3]);
    }
    if (argc == 5 && std::string{argv[1]} == "--save") {
        return saveOnly(argv[2], argv[3], argv[4]);
    }
    // "--save-only": the saves and their memory, not the analyses.
    const bool saveOnlyRun = argc > 2 && std::string{argv[2]} == "--save-only";
    const bool analysisOnlyRun = argc > 2 && std::string{argv[2]} == "--analysis-only";
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const fs::path folder = cacheFolder();
    const fs::path hour = folder / "speech-60min.m4a";
    const fs::path three = folder / "speech-180min.m4a";
    const fs::path mp3 = folder / "speech-60min.mp3";
    const fs::path video = folder / "speech-60min-51.mp4";
    const fs::path ten = folder / "speech-600min.m4a";
    const fs::path plain = folder / "speech-60min-plain.m4a";
    const fs::path wav = folder / "speech-60min.wav";
    std::printf("recordings in %s (made once)\n", folder.c_str());
    std::fflush(stdout);
    makeRecordings(folder, hour, three);
    makeMoreRecordings(folder, hour, plain, wav, mp3, video, ten);

    const std::string self = fs::canonical("/proc/self/exe").string();
    const unsigned all = std::max(std::thread::hardware_concurrency(), 1U);
    std::vector<unsigned> coreCounts{1, 4, all};
    coreCounts.erase(std::unique(coreCounts.begin(), coreCounts.end()), coreCounts.end());
    const struct {
        const char* name;
        fs::path file;
    } recordings[] = {
        {"1 h AAC 44.1 kHz stereo", hour},      {"1 h MP3", mp3},
        {"1 h 5.1 AAC 48 kHz + 1080p", video},  {"10 h AAC", ten},
        {"1 h AAC without noise bands", plain}, {"1 h WAV 16-bit stereo", wav},
    };
    if (saveOnlyRun) {
        return saves(self, folder, runs, all, hour, three, ten);
    }
    std::printf("\nanalysis, median of %d runs (ratios to ffmpeg -threads 1 on the same cores)\n",
                runs);
    std::printf("%-28s %5s %9s %9s %9s %8s %8s\n", "recording", "cores", "sorvane", "silence",
                "decode", "/silence", "/decode");
    for (const auto& r : recordings) {
        for (const unsigned cores : coreCounts) {
            if (r.file == ten && cores != all) {
                continue; // ten hours take long enough once
            }
            const std::string input = "file:" + r.file.string();
            const auto ours = pinned(cores, {self, "--analyze", r.file.string()});
            const auto silencedetect =
                pinned(cores, {"ffmpeg", "-nostdin", "-threads", "1", "-i", input, "-vn", "-af",
                               "silencedetect", "-f", "null", "-"});
            const auto decode = pinned(cores, {"ffmpeg", "-nostdin", "-threads", "1", "-i", input,
                                               "-vn", "-f", "null", "-"});
            std::vector<double> tOurs, tSilence, tDecode;
            const int n = r.file == ten ? 1 : runs;
            for (int i = 0; i < n; ++i) {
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
            const double o = median(tOurs);
            const double sd = median(tSilence);
            const double d = median(tDecode);
            std::printf("%-28s %5u %8.2fs %8.2fs %8.2fs %8.3f %8.3f\n", r.name, cores, o, sd, d,
                        o / sd, o / d);
            std::fflush(stdout);
        }
    }

    std::printf("\npeak memory (max RSS), analysis against ffmpeg's own decode of the file\n");
    const struct {
        const char* name;
        fs::path file;
    } lengths[] = {
        {"1 h", hour}, {"3 h", three}, {"10 h", ten}, {"1 h *", plain}, {"1 h WAV *", wav}};
    for (const auto& l : lengths) {
        const Run a = run({self, "--analyze", l.file.string()});
        const Run f = run({"ffmpeg", "-nostdin", "-threads", "1", "-i", "file:" + l.file.string(),
                           "-f", "null", "-"});
        if (a.status != 0 || f.status != 0) {
            std::fprintf(stderr, "the %s run failed\n", l.name);
            return 1;
        }
        std::printf(
            "%-9s sorvane %6.1f MB   ffmpeg %6.1f MB   difference %+6.1f MB (target <= +16)\n",
            l.name, mb(a.maxRssKb), mb(f.maxRssKb), mb(a.maxRssKb - f.maxRssKb));
    }

    std::vector<double> again;
    for (int i = 0; i < runs; ++i) {
        const std::string out = capture({self, "--reanalyze", three.string()});
        again.push_back(std::atof(out.c_str()));
    }
    std::printf("(* measured in chunks on all cores: AAC without noise bands, raw sound)\n");
    std::printf("\nre-analysis of 3 h after a settings change: %.2f ms (median; target < 20)\n",
                median(again));
    if (analysisOnlyRun) {
        return 0;
    }
    return saves(self, folder, runs, all, hour, three, ten);
}
