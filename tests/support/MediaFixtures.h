#pragma once
// Media fixtures made at test time with the ffmpeg and espeak-ng command-line tools, and
// the measurements tests take of media: decoded samples, flashes in a picture.
//
// FixtureDir is a fresh temporary folder, removed with everything in it when the object
// goes. The make... functions write one file into such a folder and return its path;
// they throw std::runtime_error (with the tool's output) when a tool fails.
// Tools are started with an argument vector (runTool), never through a shell, and ffmpeg
// is handed "file:" paths, so file names pass through untouched whatever they contain.
//
// A sound is described as a list of pieces played one after another:
//   {.kind = Piece::tone, .seconds = 1.0, .frequency = 440, .amplitude = 0.5}
//   {.kind = Piece::silence, .seconds = 2.0}
//   {.kind = Piece::speech, .text = "Hello there"}          (espeak-ng, as long as it takes)
// Every piece is mixed to mono at `Sound::sampleRate` before it is encoded.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane::test {

class FixtureDir;

// One fixture folder for the whole test program, made on first use and removed when the
// program ends; for fixtures that several tests share.
[[nodiscard]] FixtureDir& sharedFixtureDir();

class FixtureDir {
public:
    FixtureDir();
    ~FixtureDir();
    FixtureDir(const FixtureDir&) = delete;
    FixtureDir& operator=(const FixtureDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    [[nodiscard]] std::filesystem::path file(std::string_view name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

struct ToolResult {
    int status{-1};     // exit status, or -1 when the program could not run or was killed
    std::string output; // standard output and error together
};

// Runs argv[0] (looked up on PATH) with `argv`, waits for it and returns its status and
// output. With `input` set, that text is the program's standard input; with
// `workingDirectory` set, the program runs there.
[[nodiscard]] ToolResult runTool(const std::vector<std::string>& argv,
                                 const std::string* input = nullptr,
                                 const std::filesystem::path& workingDirectory = {});

// Like runTool, but throws std::runtime_error unless the program exits with status 0.
void runToolOrThrow(const std::vector<std::string>& argv);

struct Piece {
    enum Kind { tone, silence, speech };
    Kind kind{silence};
    double seconds{1.0};     // tone, silence
    double frequency{440.0}; // tone
    double amplitude{0.5};   // tone, linear full scale
    std::string text{};      // speech
};

struct Sound {
    std::vector<Piece> pieces{};
    int sampleRate{44100};
};

[[nodiscard]] inline Piece tone(double seconds, double amplitude = 0.5) {
    return {.kind = Piece::tone, .seconds = seconds, .amplitude = amplitude};
}
[[nodiscard]] inline Piece silence(double seconds) {
    return {.kind = Piece::silence, .seconds = seconds};
}
[[nodiscard]] inline Piece speech(std::string text) {
    return {.kind = Piece::speech, .text = std::move(text)};
}

// The sound, encoded with `encodeArgs` (e.g. {"-c:a", "libmp3lame"}); the container
// follows the file name's extension unless the arguments name one.
std::filesystem::path makeSound(const FixtureDir& dir, std::string_view name, const Sound& sound,
                                const std::vector<std::string>& encodeArgs = {});

struct Video {
    double seconds{2.0};
    // FFmpeg video encoder and its options, e.g. {"-c:v", "libx264", "-preset", "ultrafast"}.
    std::vector<std::string> videoArgs{"-c:v",      "libx264",  "-preset",
                                       "ultrafast", "-pix_fmt", "yuv420p"};
    std::vector<std::string> audioArgs{"-c:a", "aac"};
    // One entry per audio track, in order; empty for a video without sound.
    std::vector<Sound> audioTracks{};
    int width{320};
    int height{240};
    int frameRate{25};
    int rotation{0}; // degrees, stored as the video's display matrix
};

std::filesystem::path makeVideo(const FixtureDir& dir, std::string_view name, const Video& video);

// Any other ffmpeg run: `ffmpeg -v error -y <args...> <dir/name>`.
std::filesystem::path makeWithFfmpeg(const FixtureDir& dir, std::string_view name,
                                     const std::vector<std::string>& args);

// The head of a WAV file up to its sound: the RIFF chunk, the "fmt " chunk of `formatTag`
// (1 PCM, 3 float, or any other), and the "data" chunk's head for `dataBytes` of sound.
[[nodiscard]] std::string wavHeader(std::uint16_t formatTag, int channels, int sampleRate,
                                    int bitsPerSample, std::uint32_t dataBytes);

// A 16-bit PCM WAV file written byte by byte, header fields as given, so that it can say
// what no encoder would write: no channels, 3 samples a second, more data than it holds.
struct RawWav {
    int channels{1};
    int sampleRate{16000};
    std::size_t samples{16000};     // per channel, a quiet saw tooth
    std::uint32_t declaredBytes{0}; // the data chunk's size field; 0: the real size
};
std::filesystem::path makeRawWav(const FixtureDir& dir, std::string_view name, const RawWav& wav);

// A file holding exactly `bytes`.
std::filesystem::path makeBytes(const FixtureDir& dir, std::string_view name,
                                std::string_view bytes);

// `count` bytes from a fixed pseudo-random sequence (the same for every run).
std::filesystem::path makeRandomBytes(const FixtureDir& dir, std::string_view name,
                                      std::size_t count);

// The first `keepBytes` bytes of `source`.
std::filesystem::path makeTruncated(const FixtureDir& dir, std::string_view name,
                                    const std::filesystem::path& source, std::size_t keepBytes);

// `source`, an Ogg file, with an empty packet after every packet of its Vorbis streams
// that ends on a page of sound: what some Ogg writers put there, and FFmpeg's Ogg reader
// hands on as empty packets.
std::filesystem::path makeOggWithEmptyPackets(const FixtureDir& dir, std::string_view name,
                                              const std::filesystem::path& source);

// Standard output of `ffprobe -v error <args...> <file>`; throws when ffprobe fails.
[[nodiscard]] std::string ffprobe(const std::filesystem::path& file,
                                  const std::vector<std::string>& args);

// The bytes of `file` (empty when it cannot be read).
[[nodiscard]] std::string fileContents(const std::filesystem::path& file);

// The 32-bit float samples of `file`, raw and in native byte order (ffmpeg's "-f f32le").
[[nodiscard]] std::vector<float> floatSamples(const std::filesystem::path& file);

// What the analysis hears of `file`: the mix reader's 16 kHz mono sound of all its audio
// tracks, read to the end. Throws std::runtime_error when the reader fails.
[[nodiscard]] std::vector<float> mixedSound(const std::filesystem::path& file);

// The times, in seconds from the start of the recording, at which the picture of `file`
// turns white (its mean luma rising above half scale), as ffmpeg's signalstats measures
// them. `dir` holds the measurements for a moment. Throws when ffmpeg fails.
[[nodiscard]] std::vector<double> flashOnsets(const FixtureDir& dir,
                                              const std::filesystem::path& file);

// The names in `folder`, sorted.
[[nodiscard]] std::vector<std::string> folderNames(const std::filesystem::path& folder);

} // namespace sorvane::test
