#pragma once
// The plain value records that every layer of Sorvane passes around: spans of time,
// the detection and output settings, the four sensitivity presets, the result of
// analysing one file, and the one time format shown to users.
// Everything here is a value type without identity; safe to copy to any thread.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

// A span of the recording in seconds from its start. Producers keep start < end.
struct Segment {
    double start{0.0};
    double end{0.0};

    [[nodiscard]] double length() const { return end - start; }
    friend bool operator==(const Segment&, const Segment&) = default;
};

struct PresetValues {
    double thresholdDB;
    double minPause;
    double padding;
};

// The standard preset's values: also the settings' defaults, what preferences never
// stored read as, and what the command line runs with.
inline constexpr PresetValues kStandardPreset{
    .thresholdDB = -35.0, .minPause = 0.6, .padding = 0.15};

// What happens to a pause that is cut: removed down to its padding, or shortened so that
// `shortenTo` seconds of it stay in place (half at each end).
enum class PauseHandling { remove, shorten };

// The range of a shortened pause's length and of the sounds that can be dropped, seconds.
inline constexpr double kShortestShortenedPause = 0.1;
inline constexpr double kLongestShortenedPause = 2.0;
inline constexpr double kDefaultShortenedPause = 0.5;
inline constexpr double kLongestDroppedSound = 0.5;

struct TambleSettings {
    double thresholdDB{kStandardPreset.thresholdDB};
    double minPause{kStandardPreset.minPause};
    double padding{kStandardPreset.padding};
    bool frameAccurate{true};
    PauseHandling pauseHandling{PauseHandling::remove};
    double shortenTo{kDefaultShortenedPause};
    // A sound shorter than this between two cut pauses is cut with them; 0 keeps every one.
    double dropSoundsShorterThan{0.0};

    friend bool operator==(const TambleSettings&, const TambleSettings&) = default;
};

enum class Sensitivity { delicate, standard, aggressive, custom };

inline constexpr std::array<Sensitivity, 4> allSensitivities{
    Sensitivity::delicate, Sensitivity::standard, Sensitivity::aggressive, Sensitivity::custom};

[[nodiscard]] std::string_view rawValue(Sensitivity s);
// Exact, case-sensitive match against the four raw values; anything else gives no case.
[[nodiscard]] std::optional<Sensitivity> sensitivityFromRaw(std::string_view raw);
// The preset table; custom has no values of its own.
[[nodiscard]] std::optional<PresetValues> presetValues(Sensitivity s);
// The settings a preset runs with (custom counts as standard).
[[nodiscard]] TambleSettings presetSettings(Sensitivity s, bool frameAccurate);
// Localized title and hint ("sensitivity.<raw>" and "sensitivity.<raw>.hint").
[[nodiscard]] std::string title(Sensitivity s);
[[nodiscard]] std::string hint(Sensitivity s);

// Container of the shortened copy, chosen by the output plan during analysis.
enum class OutputFileType { appleM4A, mpeg4, quickTimeMovie };

[[nodiscard]] std::string_view extensionFor(OutputFileType type);

// What an editor needs to know of a recording's pictures to place cuts on its frames.
struct VideoFormat {
    int rateNum{25}; // frames per second as a fraction
    int rateDen{1};
    int width{0};
    int height{0};
    int aspectNum{1}; // shape of one pixel
    int aspectDen{1};
};

// The first sound track's layout, as far as the file tells it (0 when it does not).
struct AudioFormat {
    int sampleRate{0};
    int channels{0};
};

struct Analysis {
    double duration{0.0};
    std::vector<Segment> silences;
    std::vector<Segment> keeps;
    std::vector<float> levels;
    double levelWindow{0.05};
    bool hasVideo{false};
    OutputFileType outputFileType{OutputFileType::appleM4A};
    std::string outputExtension{"m4a"};
    // The first video track's format, when there is one; and the first sound track's.
    std::optional<VideoFormat> video;
    AudioFormat audio;
};

// Sum of the keeps' lengths, and the time they leave out of `duration`, never below 0.
[[nodiscard]] double keptSeconds(const std::vector<Segment>& keeps);
[[nodiscard]] double removedSeconds(double duration, const std::vector<Segment>& keeps);

// The name of a shortened copy of `source` (a path, or a bare file name): the
// "file.suffix" format filled with the file name after the last '/', less its last
// extension, then a dot and `extension`.
[[nodiscard]] std::string defaultOutputName(std::string_view source, std::string_view extension);

// "m:ss" below an hour, "h:mm:ss" from an hour on; rounds halves away from zero.
// Negative or non-finite input is shown as 0:00.
[[nodiscard]] std::string formatTime(double seconds);

} // namespace sorvane
