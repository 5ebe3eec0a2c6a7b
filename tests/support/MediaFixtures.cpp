/*
 * Builds media files for tests along two routes and reads media back for checking. Encoded
 * fixtures are assembled as ffmpeg argument lists, with sound pieces turned into a filter graph,
 * and run through one process launcher that turns a non-zero exit into an exception carrying the
 * tool's output. Hand-made fixtures, such as raw WAV, cut-off files and rewritten Ogg pages, are
 * built as byte strings in memory and written in one go. The measuring functions go the other way,
 * from a file to samples, flash times or names. The folder has to exist before a file is made in
 * it and to outlive every use of the returned path.
 */
#include "support/MediaFixtures.h"

#include "platform/media/AudioMixReader.h"
#include "platform/media/MediaInput.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <random>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sorvane::test {

namespace fs = std::filesystem;

FixtureDir::FixtureDir() {
    // mkdtemp replaces the six X characters in place, so it needs a writable string, and the same
    // string then holds the real path.
    std::string pattern = (fs::temp_directory_path() / "sorvane-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error{"mkdtemp failed: " + std::string{std::strerror(errno)}};
    }
    m_path = pattern;
}

FixtureDir::~FixtureDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the program.
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

FixtureDir& sharedFixtureDir() {
    static FixtureDir dir;
    return dir;
}

namespace {

std::string joined(const std::vector<std::string>& argv) {
    std::string text;
    for (const auto& a : argv) {
        text += (text.empty() ? "" : " ") + a;
    }
    return text;
}

// Formats with up to ten significant digits and no padding zeros, so 0.5 becomes "0.5" and a third
// becomes "0.3333333333".
std::string number(double value) {
    std::ostringstream out;
    out.precision(10);
    out << value;
    return out.str();
}

void append(std::vector<std::string>& to, const std::vector<std::string>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

} // namespace

// Starts the program with its output on a pipe, feeds it the input if there is one, reads until
// the pipe closes, and only then collects the exit status. A failure before the child runs returns
// early with the status still at -1.
ToolResult runTool(const std::vector<std::string>& argv, const std::string* input,
                   const fs::path& workingDirectory) {
    ToolResult result;
    int out[2];
    int in[2] = {-1, -1};
    // Close-on-exec keeps the pipe ends themselves out of the child. The copies made by dup2 below
    // lose that flag, so the child has just its standard streams.
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return result;
    }
    if (input != nullptr && ::pipe2(in, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input != nullptr) {
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    } else {
        // Without input the child sees end of file at once instead of waiting on the test
        // program's own standard input.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    if (!workingDirectory.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    }

    // The pointers borrow from `argv`, which outlives the spawn call. The cast is there because
    // the interface takes non-const pointers, and the list must end in a null pointer.
    std::vector<char*> args;
    for (const auto& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp returns the error number instead of setting errno, which is why the message
    // further down is built from `spawned`.
    const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    // The parent's write end is closed next. While it stayed open, the read loop below would never
    // see end of file, even after the child had exited.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (input != nullptr) {
        ::close(in[0]);
        if (spawned == 0) {
            std::size_t done = 0;
            // A pipe may accept only part of the data, so `done` moves on by what was taken. An
            // interrupted write is tried again and another error ends the feeding, but the child's
            // output and status are still collected. Closing the write end afterwards tells the
            // child that its input is complete.
            while (done < input->size()) {
                const ssize_t n = ::write(in[1], input->data() + done, input->size() - done);
                if (n <= 0 && errno != EINTR) {
                    break;
                }
                done += n > 0 ? static_cast<std::size_t>(n) : 0;
            }
        }
        ::close(in[1]);
    }
    if (spawned != 0) {
        ::close(out[0]);
        result.output = "cannot start " + argv[0] + ": " + std::strerror(spawned);
        return result;
    }
    char buffer[4096];
    // Reading to the end comes before waiting, because a child with more output than the pipe
    // holds would block on writing and never exit.
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n > 0) {
            result.output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The exit status is only meaningful after a normal exit. Death by a signal gives -1, the same
    // value as a program that could not start.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

void runToolOrThrow(const std::vector<std::string>& argv) {
    const ToolResult r = runTool(argv);
    if (r.status != 0) {
        throw std::runtime_error{"fixture tool failed: " + joined(argv) + "\n" + r.output};
    }
}

namespace {

// Adds one input per piece to `args` (inputs numbered from `firstInput`) and returns the
// filter text that joins them into the mono stream labelled `label`.
std::string addSoundInputs(std::vector<std::string>& args, const FixtureDir& dir,
                           const Sound& sound, int firstInput, const std::string& label) {
    static int speechCounter = 0;
    const std::string rate = std::to_string(sound.sampleRate);
    std::string filter;
    int index = firstInput;
    for (const Piece& piece : sound.pieces) {
        switch (piece.kind) {
        case Piece::tone:
            append(args,
                   {"-f", "lavfi", "-i",
                    "aevalsrc=exprs=" + number(piece.amplitude) + "*sin(2*PI*" +
                        number(piece.frequency) + "*t):s=" + rate + ":d=" + number(piece.seconds)});
            break;
        case Piece::silence:
            append(args, {"-f", "lavfi", "-i",
                          "aevalsrc=exprs=0:s=" + rate + ":d=" + number(piece.seconds)});
            break;
        case Piece::speech: {
            const fs::path wav = dir.file("speech-" + std::to_string(::getpid()) + "-" +
                                          std::to_string(speechCounter++) + ".wav");
            // Speech is synthesised right here, while the argument list is still being built, so
            // the WAV file exists by the time ffmpeg opens it. The process id and the counter in
            // its name keep pieces from overwriting each other.
            runToolOrThrow({"espeak-ng", "-w", wav.string(), piece.text});
            append(args, {"-i", "file:" + wav.string()});
            break;
        }
        }
        // The concat filter needs matching segments, so each piece is first brought to one rate,
        // sample format and layout. With `firstInput` 1, label "t0" and two pieces, the graph
        // names them [t0p1] and [t0p2] and ends in "[t0p1][t0p2]concat=n=2:v=0:a=1[t0]". The label
        // prefix keeps the names of different tracks apart.
        filter += "[" + std::to_string(index) + ":a]aresample=" + rate +
                  ",aformat=sample_fmts=fltp:channel_layouts=mono[" + label + "p" +
                  std::to_string(index) + "];";
        ++index;
    }
    for (int i = firstInput; i < index; ++i) {
        filter += "[" + label + "p" + std::to_string(i) + "]";
    }
    filter += "concat=n=" + std::to_string(index - firstInput) + ":v=0:a=1[" + label + "]";
    return filter;
}

} // namespace

fs::path makeSound(const FixtureDir& dir, std::string_view name, const Sound& sound,
                   const std::vector<std::string>& encodeArgs) {
    // Without pieces the graph would end in a concat of zero segments.
    if (sound.pieces.empty()) {
        throw std::invalid_argument{"a sound needs at least one piece"};
    }
    std::vector<std::string> args{"ffmpeg", "-v", "error", "-y", "-nostdin"};
    const std::string filter = addSoundInputs(args, dir, sound, 0, "snd");
    append(args, {"-filter_complex", filter, "-map", "[snd]"});
    append(args, encodeArgs);
    const fs::path out = dir.file(name);
    args.push_back("file:" + out.string());
    runToolOrThrow(args);
    return out;
}

fs::path makeVideo(const FixtureDir& dir, std::string_view name, const Video& video) {
    std::vector<std::string> args{
        "ffmpeg",
        "-v",
        "error",
        "-y",
        "-nostdin",
        "-f",
        "lavfi",
        "-i",
        "testsrc2=size=" + std::to_string(video.width) + "x" + std::to_string(video.height) +
            ":rate=" + std::to_string(video.frameRate) + ":duration=" + number(video.seconds)};
    std::string filter;
    // Input 0 is the test picture, so sound inputs start at 1. Each piece adds exactly one input:
    // after a first track of two pieces, the second track starts at input 3.
    int nextInput = 1;
    for (std::size_t t = 0; t < video.audioTracks.size(); ++t) {
        const std::string label = "t" + std::to_string(t);
        // The text for one track ends without a semicolon, so the separator is put in front of
        // each track after the first.
        filter += (filter.empty() ? "" : ";") +
                  addSoundInputs(args, dir, video.audioTracks[t], nextInput, label);
        nextInput += static_cast<int>(video.audioTracks[t].pieces.size());
    }
    if (!filter.empty()) {
        append(args, {"-filter_complex", filter});
    }
    // Explicit maps replace ffmpeg's own choice of streams and fix their order: the picture, then
    // the tracks as listed.
    append(args, {"-map", "0:v"});
    for (std::size_t t = 0; t < video.audioTracks.size(); ++t) {
        append(args, {"-map", "[t" + std::to_string(t) + "]"});
    }
    append(args, video.videoArgs);
    if (!video.audioTracks.empty()) {
        append(args, video.audioArgs);
    }
    const fs::path out = dir.file(name);
    if (video.rotation == 0) {
        args.push_back("file:" + out.string());
        runToolOrThrow(args);
        return out;
    }
    // FFmpeg 5.1 stores the rotation as a display matrix only when it copies the stream.
    const fs::path unrotated = dir.file("unrotated-" + std::string{name});
    // The original name stays at the end of the temporary one, so the extension, and with it the
    // container, is the same in both passes.
    args.push_back("file:" + unrotated.string());
    runToolOrThrow(args);
    runToolOrThrow({"ffmpeg", "-v", "error", "-y", "-nostdin", "-i", "file:" + unrotated.string(),
                    "-map", "0", "-c", "copy", "-metadata:s:v:0",
                    "rotate=" + std::to_string(video.rotation), "file:" + out.string()});
    fs::remove(unrotated);
    return out;
}

fs::path makeWithFfmpeg(const FixtureDir& dir, std::string_view name,
                        const std::vector<std::string>& args) {
    std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y", "-nostdin"};
    append(argv, args);
    const fs::path out = dir.file(name);
    argv.push_back("file:" + out.string());
    runToolOrThrow(argv);
    return out;
}

fs::path makeBytes(const FixtureDir& dir, std::string_view name, std::string_view bytes) {
    const fs::path out = dir.file(name);
    std::ofstream file{out, std::ios::binary | std::ios::trunc};
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file that could not be opened is caught here too, since the stream is then already in a
    // failed state.
    if (!file) {
        throw std::runtime_error{"cannot write " + out.string()};
    }
    return out;
}

std::string wavHeader(std::uint16_t formatTag, int channels, int sampleRate, int bitsPerSample,
                      std::uint32_t dataBytes) {
    std::string bytes;
    // WAV fields are little-endian. Writing them byte by byte gives the same file on any host.
    const auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xffU));
        }
    };
    const auto u16 = [&](std::uint32_t v) {
        bytes.push_back(static_cast<char>(v & 0xffU));
        bytes.push_back(static_cast<char>((v >> 8) & 0xffU));
    };
    // One sample for every channel: 16-bit stereo gives 2 * 16 / 8 = 4 bytes.
    const auto frameBytes = static_cast<std::uint32_t>(channels * bitsPerSample / 8);
    bytes += "RIFF";
    // The RIFF size counts what follows it: 4 bytes for "WAVE", 24 for the format chunk and 8 for
    // the data chunk's head, plus the sound. 32000 bytes of sound give 32036.
    u32(36 + dataBytes);
    bytes += "WAVEfmt ";
    u32(16);
    u16(formatTag);
    u16(static_cast<std::uint32_t>(channels));
    u32(static_cast<std::uint32_t>(sampleRate));
    u32(static_cast<std::uint32_t>(sampleRate) * frameBytes);
    u16(frameBytes);
    u16(static_cast<std::uint32_t>(bitsPerSample));
    bytes += "data";
    u32(dataBytes);
    return bytes;
}

fs::path makeRawWav(const FixtureDir& dir, std::string_view name, const RawWav& wav) {
    std::string data;
    // A file that declares no channels still gets `samples` values, as if it had one.
    const std::size_t values = wav.samples * static_cast<std::size_t>(std::max(wav.channels, 1));
    for (std::size_t i = 0; i < values; ++i) {
        // The values climb from -2000 to 1960 in steps of 40 and start again after 100. The
        // subtraction wraps in unsigned arithmetic and the cast to 16 bits brings the negative
        // value back: -2000 is stored as the bytes 0x30, 0xF8.
        const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>((i % 100) * 40 - 2000));
        data.push_back(static_cast<char>(v & 0xffU));
        data.push_back(static_cast<char>(v >> 8));
    }
    const auto dataBytes =
        wav.declaredBytes != 0 ? wav.declaredBytes : static_cast<std::uint32_t>(data.size());
    return makeBytes(dir, name, wavHeader(1, wav.channels, wav.sampleRate, 16, dataBytes) + data);
}

fs::path makeRandomBytes(const FixtureDir& dir, std::string_view name, std::size_t count) {
    // The standard fixes this generator's output for a given seed. Taking its low byte directly
    // avoids the distribution classes, whose results may differ between libraries.
    std::mt19937 generator{20240611U};
    std::string bytes(count, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(generator() & 0xffU);
    }
    return makeBytes(dir, name, bytes);
}

fs::path makeTruncated(const FixtureDir& dir, std::string_view name, const fs::path& source,
                       std::size_t keepBytes) {
    std::string bytes = fileContents(source);
    // The minimum keeps resize from padding a short source with zeros: asking for 500 bytes of a
    // 100-byte file gives 100.
    bytes.resize(std::min(bytes.size(), keepBytes));
    return makeBytes(dir, name, bytes);
}

namespace {

// The checksum of an Ogg page (polynomial 0x04c11db7, no reflection, starting at 0),
// computed with its own checksum field zero.
std::uint32_t oggChecksum(std::string_view page) {
    std::uint32_t crc = 0;
    for (const char c : page) {
        // Each byte enters at the top of the register, and its bits are worked off from the
        // highest down.
        crc ^= static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80000000U) != 0 ? (crc << 1) ^ 0x04c11db7U : crc << 1;
        }
    }
    return crc;
}

} // namespace

// Copies the file page by page, changing only the segment table, its count and the checksum.
// Packet data and page order stay as they were.
fs::path makeOggWithEmptyPackets(const FixtureDir& dir, std::string_view name,
                                 const fs::path& source) {
    const std::string bytes = fileContents(source);
    // Bounds are checked here, so a header field past the end of the data throws
    // std::out_of_range.
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(bytes.at(at)); };
    std::vector<std::uint32_t> vorbis; // serial numbers
    std::string out;
    for (std::size_t at = 0; at + 27 <= bytes.size();) {
        if (bytes.compare(at, 4, "OggS") != 0) {
            throw std::runtime_error{"not an Ogg page at " + std::to_string(at)};
        }
        std::uint32_t serial = 0;
        std::int64_t granule = 0;
        // Both header fields are little-endian, so they are put together from the highest byte
        // down: the granule position from bytes 6 to 13, the serial number from bytes 14 to 17.
        for (int i = 7; i >= 0; --i) {
            granule = (granule << 8) | byte(at + 6 + static_cast<std::size_t>(i));
        }
        for (int i = 3; i >= 0; --i) {
            serial = (serial << 8) | byte(at + 14 + static_cast<std::size_t>(i));
        }
        // Byte 26 counts the entries of the segment table that follows, and the sum of those
        // entries is the size of the page's body.
        const std::size_t segments = byte(at + 26);
        std::string lacing = bytes.substr(at + 27, segments);
        std::size_t bodySize = 0;
        for (const char c : lacing) {
            bodySize += static_cast<unsigned char>(c);
        }
        const std::string body = bytes.substr(at + 27 + segments, bodySize);
        // This is how a Vorbis stream's first packet begins. That page comes before the stream's
        // sound, so the serial number is known by the time it is looked up.
        if (body.compare(0, 7, "\x01vorbis") == 0) {
            vorbis.push_back(serial);
        }
        // Header pages have granule position 0, and a page on which no packet ends has -1, so both
        // are left alone.
        const bool sound =
            granule > 0 && std::find(vorbis.begin(), vorbis.end(), serial) != vorbis.end();
        std::size_t ends = 0;
        // A packet ends at a table entry below 255. The table 255, 40, 30 holds two packets, of
        // 295 and 30 bytes, and so two ends.
        for (const char c : lacing) {
            ends += static_cast<unsigned char>(c) < 255 ? 1 : 0;
        }
        // The entry count is a single byte, so a page whose table would grow past 255 entries
        // keeps its old one. Otherwise 255, 40, 30 becomes 255, 40, 0, 30, 0, and the body needs
        // no change because an empty packet has no bytes.
        if (sound && segments + ends <= 255) {
            std::string more;
            for (const char c : lacing) {
                more.push_back(c);
                if (static_cast<unsigned char>(c) < 255) {
                    more.push_back('\0'); // an empty packet
                }
            }
            lacing = more;
        }
        std::string page = bytes.substr(at, 26);
        page.push_back(static_cast<char>(lacing.size()));
        page += lacing + body;
        // The checksum covers the whole page with its own four bytes at zero, so they are cleared
        // after every other change and filled in last.
        page.replace(22, 4, 4, '\0');
        const std::uint32_t crc = oggChecksum(page);
        for (int i = 0; i < 4; ++i) {
            page[22 + static_cast<std::size_t>(i)] = static_cast<char>((crc >> (8 * i)) & 0xffU);
        }
        out += page;
        // The step uses the sizes read from the source page, not those of the page just written,
        // which may be longer.
        at += 27 + segments + bodySize;
    }
    return makeBytes(dir, name, out);
}

std::string ffprobe(const fs::path& file, const std::vector<std::string>& args) {
    std::vector<std::string> argv{"ffprobe", "-v", "error"};
    append(argv, args);
    argv.push_back("file:" + fs::absolute(file).string());
    const ToolResult r = runTool(argv);
    if (r.status != 0) {
        throw std::runtime_error{"ffprobe failed: " + joined(argv) + "\n" + r.output};
    }
    return r.output;
}

std::string fileContents(const fs::path& file) {
    std::ifstream in{file, std::ios::binary};
    return {std::istreambuf_iterator<char>{in}, std::istreambuf_iterator<char>{}};
}

std::vector<float> floatSamples(const fs::path& file) {
    const std::string bytes = fileContents(file);
    // Bytes left over after the last whole sample are dropped: 10 bytes give 2 samples. Copying
    // with memcpy avoids reading floats through a char buffer that may not be aligned for them.
    std::vector<float> samples(bytes.size() / sizeof(float));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
    return samples;
}

std::vector<float> mixedSound(const fs::path& file) {
    const auto input = media::MediaInput::open(file, media::MediaInput::Use::measuring);
    media::AudioMixReader reader{*input, input->audioStreams()};
    if (!reader.prepare() || !reader.startReading()) {
        throw std::runtime_error{"cannot read " + file.string() + ": " + reader.errorText()};
    }
    std::vector<float> samples;
    while (const auto buffer = reader.nextBuffer()) {
        samples.insert(samples.end(), buffer->begin(), buffer->end());
    }
    // The loop also ends when reading breaks off, so this check is what separates a failure from
    // the normal end of the sound.
    if (reader.failed()) {
        throw std::runtime_error{"reading " + file.string() + " failed: " + reader.errorText()};
    }
    return samples;
}

std::vector<double> flashOnsets(const FixtureDir& dir, const fs::path& file) {
    // The name is the same on each call, so two calls sharing a folder must not run at the same
    // time.
    const fs::path stats = dir.file("luma.txt");
    runToolOrThrow(
        {"ffmpeg", "-v", "error", "-nostdin", "-i", "file:" + file.string(), "-vf",
         "signalstats,metadata=mode=print:key=lavfi.signalstats.YAVG:file=" + stats.string(), "-f",
         "null", "-"});
    std::ifstream in{stats};
    std::vector<double> onsets;
    double time = 0.0;
    bool bright = false;
    // For each frame the filter prints a line with its time and then one with its mean luma, so
    // the time is remembered until the value arrives. Only a change from dark to bright counts:
    // means of 16, 235, 235, 16, 235 at 0.04 s steps from 0 give 0.04 and 0.16. A recording that
    // starts bright has its first onset at its first frame.
    for (std::string line; std::getline(in, line);) {
        if (const auto at = line.find("pts_time:"); at != std::string::npos) {
            time = std::stod(line.substr(at + 9));
        } else if (const auto eq = line.find("YAVG="); eq != std::string::npos) {
            const bool now = std::stod(line.substr(eq + 5)) > 128.0;
            if (now && !bright) {
                onsets.push_back(time);
            }
            bright = now;
        }
    }
    return onsets;
}

std::vector<std::string> folderNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator{folder}) {
        names.push_back(entry.path().filename().string());
    }
    // Directory iteration has no defined order, so sorting is what lets a test compare the list
    // directly.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace sorvane::test
