// Export speed against FFmpeg doing the same kind of work, in one run, side by side:
//  - passthrough (streams copied) against `ffmpeg -c copy` of the same file, plain and with
//    the index moved to the front as Sorvane's export does;
//  - the M4A export against `ffmpeg -threads 1 -i in -vn -c:a aac out.m4a` at the bit rate
//    Sorvane uses;
//  - how long a cancel takes to stop a running export;
//  - the top-level boxes of the copy, to show where its index went and how much room was
//    left over.
// Targets: each export at most 1.2 x FFmpeg's time; a cancel within 0.2 s.
// Usage: export_bench [--copy-only] [--video FILE] [minutes of recording, default 20]; a
// keep every 4 s, so 60 minutes copies 900 keeps. --copy-only leaves out the M4A and the
// cancel; --video copies FILE (a recording an earlier run made, as long as the minutes
// say) instead of making one. Needs ffmpeg on PATH.

#include "engine/TambleEngine.h"
#include "engine/TambleError.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

void run(const std::vector<std::string>& argv) {
    std::vector<char*> raw;
    for (const auto& a : argv) {
        raw.push_back(const_cast<char*>(a.c_str()));
    }
    raw.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, raw[0], &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        throw std::runtime_error{"failed: " + argv[0] + " " + argv.back()};
    }
}

template <typename F> double seconds(F&& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Best of three, so that a cold cache or a busy moment does not decide. `output` is
// removed before each run, or left from the run before when `replacing`.
template <typename F> double best(const fs::path& output, bool replacing, F&& work) {
    double t = 1e9;
    for (int i = 0; i < 3; ++i) {
        if (!replacing) {
            fs::remove(output);
        }
        t = std::min(t, seconds(work));
    }
    return t;
}

// The top-level boxes of an MPEG-4 file as "type size" pairs, in order.
std::string topLevelBoxes(const fs::path& file) {
    std::ifstream in{file, std::ios::binary};
    std::string boxes;
    const auto fileSize = static_cast<std::uint64_t>(fs::file_size(file));
    for (std::uint64_t at = 0; at + 8 <= fileSize;) {
        unsigned char h[16] = {};
        in.seekg(static_cast<std::streamoff>(at));
        in.read(reinterpret_cast<char*>(h), 16);
        std::uint64_t size = 0;
        for (int i = 0; i < 4; ++i) {
            size = (size << 8) | h[i];
        }
        if (size == 1) {
            size = 0;
            for (int i = 8; i < 16; ++i) {
                size = (size << 8) | h[i];
            }
        }
        boxes += (boxes.empty() ? "" : ", ") + std::string{reinterpret_cast<char*>(h + 4), 4} +
                 " " + std::to_string(size);
        if (size < 8) {
            break;
        }
        at += size;
    }
    return boxes;
}

// Speech-like keeps: 80 % kept, one keep every `period` seconds (3.2 s of every 4 s).
std::vector<sorvane::Segment> keepsFor(double duration, double period = 4.0) {
    std::vector<sorvane::Segment> keeps;
    const double kept = 0.8 * period;
    for (double t = 0.0; t + kept <= duration; t += period) {
        keeps.push_back({t + 0.025 * period, t + 0.825 * period});
    }
    return keeps;
}

void row(const char* what, double ours, double theirs, double target) {
    const double ratio = ours / theirs;
    std::printf("%-36s sorvane %7.3f s   ffmpeg %7.3f s   ratio %5.2f  (target <= %.1f) %s\n", what,
                ours, theirs, ratio, target, ratio <= target ? "ok" : "MISSED");
}

// The M4A export against FFmpeg's, and how soon a cancel stops a re-encoding export.
void encodeRows(const fs::path& video, const fs::path& audio, const fs::path& dir,
                sorvane::Analysis analysis) {
    analysis.outputFileType = sorvane::OutputFileType::appleM4A;
    const fs::path outAudio = dir / "out.m4a";
    const double aacOurs = best(outAudio, false, [&] {
        sorvane::TambleEngine engine;
        engine.encode(audio, outAudio, analysis, {}, {});
    });
    const double aacTheirs = best(outAudio, false, [&] {
        run({"ffmpeg", "-v", "error", "-y", "-threads", "1", "-i", "file:" + audio.string(), "-vn",
             "-c:a", "aac", "-b:a", "128k", "file:" + outAudio.string()});
    });

    // A cancel half a second into a re-encoding export.
    analysis.outputFileType = sorvane::OutputFileType::mpeg4;
    const fs::path out = dir / "out.mp4";
    sorvane::TambleEngine engine;
    Clock::time_point cancelledAt{};
    std::thread canceller{[&] {
        std::this_thread::sleep_for(std::chrono::milliseconds{500});
        cancelledAt = Clock::now();
        engine.cancel();
    }};
    try {
        engine.encode(video, out, analysis, {.frameAccurate = true}, {});
    } catch (const sorvane::TambleError&) {
    }
    const double stopped = std::chrono::duration<double>(Clock::now() - cancelledAt).count();
    canceller.join();

    row("M4A vs -threads 1 -c:a aac", aacOurs, aacTheirs, 1.2);
    std::printf("%-36s %.3f s (target <= 0.2) %s\n", "cancel to stop", stopped,
                stopped <= 0.2 ? "ok" : "MISSED");
}

} // namespace

int main(int argc, char** argv) {
    double minutes = 20.0;
    bool copyOnly = false;
    fs::path given; // a recording made by an earlier run
    for (int i = 1; i < argc; ++i) {
        if (std::string_view{argv[i]} == "--copy-only") {
            copyOnly = true;
        } else if (std::string_view{argv[i]} == "--video" && i + 1 < argc) {
            given = argv[++i];
        } else {
            minutes = std::atof(argv[i]);
        }
    }
    const double duration = minutes * 60.0;
    char pattern[] = "/tmp/sorvane-export-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        return 1;
    }
    const fs::path dir{pattern};
    const std::string length = std::to_string(duration);
    const fs::path video = given.empty() ? dir / "talk.mp4" : given;
    const fs::path audio = dir / "talk.m4a";
    std::printf("making a %.0f-minute recording...\n", minutes);
    // Sound that pauses every 4 s: a tone with a gap.
    const std::string sound = "aevalsrc=exprs='if(lt(mod(t,4),3),0.3*sin(2*PI*440*t),0)|"
                              "if(lt(mod(t,4),3),0.3*sin(2*PI*660*t),0)':s=44100:d=" +
                              length;
    if (given.empty()) {
        run({"ffmpeg",
             "-v",
             "error",
             "-y",
             "-f",
             "lavfi",
             "-i",
             "testsrc2=size=640x360:rate=25:duration=" + length,
             "-f",
             "lavfi",
             "-i",
             sound,
             "-c:v",
             "libx264",
             "-preset",
             "ultrafast",
             "-g",
             "50",
             "-c:a",
             "aac",
             "-b:a",
             "128k",
             "file:" + video.string()});
    }
    if (!copyOnly) {
        run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", sound, "-c:a", "aac", "-b:a",
             "128k", "file:" + audio.string()});
    }

    sorvane::Analysis analysis;
    analysis.duration = duration;
    analysis.keeps = keepsFor(duration);
    const fs::path out = dir / "out.mp4";

    analysis.outputFileType = sorvane::OutputFileType::mpeg4;
    const auto copyOurs = [&] {
        sorvane::TambleEngine engine;
        engine.encode(video, out, analysis, {.frameAccurate = false}, {});
    };
    const auto copyTheirs = [&](bool front) {
        return [&, front] {
            std::vector<std::string> args{
                "ffmpeg", "-v", "error", "-y",  "-i", "file:" + video.string(),
                "-map",   "0",  "-c",    "copy"};
            if (front) {
                args.insert(args.end(), {"-movflags", "+faststart"});
            }
            args.push_back("file:" + out.string());
            run(args);
        };
    };
    const double copyNew = best(out, false, copyOurs);
    const std::string copyBoxes = topLevelBoxes(out);
    const double copyPlain = best(out, false, copyTheirs(false));
    const double copyFront = best(out, false, copyTheirs(true));
    // Replacing a file waits for the new one to reach the disk; FFmpeg does not.
    const double copyReplacing = best(out, true, copyOurs);
    const double copyFrontReplacing = best(out, true, copyTheirs(true));

    std::printf("\n%.0f-minute recording, %zu keeps (%.0f%% kept)\n", minutes,
                analysis.keeps.size(), 80.0);
    row("passthrough vs -c copy", copyNew, copyPlain, 1.2);
    row("passthrough vs -c copy +faststart", copyNew, copyFront, 1.2);
    row("replacing: vs -c copy +faststart", copyReplacing, copyFrontReplacing, 1.2);
    std::printf("%-36s %s\n", "our copy's boxes", copyBoxes.c_str());
    if (!copyOnly) {
        encodeRows(video, audio, dir, analysis);
    }
    fs::remove_all(dir);
    return 0;
}
