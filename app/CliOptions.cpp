/*
 * Turns an argument vector into a CliCommand whose action tells runCLI whether to run, print help
 * or version, or refuse. One pass over the arguments sorts them into positions and options;
 * numeric values, the preset and the cut list format wait in optional fields until the pass ends.
 * Only then are the cut list format, the paths and the settings worked out, so the order of
 * options does not matter. Whatever refuses an argument writes a sentence into the command's
 * problem, and the pass stops at the first one.
 */
#include "app/CliOptions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <string_view>

namespace sorvane {

namespace {

// A decimal number in the C locale, all of the text and nothing else, finite.
std::optional<double> number(std::string_view text) {
    // from_chars accepts a minus but no plus, so one leading plus is taken off to let "+0.5"
    // through.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use: "0.5s" gives 0.5 without an error but
    // leaves ptr at the "s", so it is refused here. The finite test is needed because "inf" and
    // "nan" parse without an error too.
    if (text.empty() || ec != std::errc{} || ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Both bounds belong to the range: seconds() refuses only what lies below lower or above upper.
struct Range {
    double lower;
    double upper;
};

// The help text spells these limits out as plain text, so a change here, or to the constants used
// below, has to be made in cliHelp() as well.
constexpr Range kThresholdRange{-100.0, 0.0};
constexpr Range kMinPauseRange{0.05, 60.0};
constexpr Range kPaddingRange{0.0, 5.0};
constexpr Range kShortenRange{kShortestShortenedPause, kLongestShortenedPause};
constexpr Range kDropRange{0.0, kLongestDroppedSound};

// Names match exactly, including case. An unknown name gives nullopt, which withValue() reports as
// a bad value.
std::optional<Sensitivity> presetNamed(std::string_view name) {
    if (name == "gentle") {
        return Sensitivity::delicate;
    }
    if (name == "standard") {
        return Sensitivity::standard;
    }
    if (name == "tight") {
        return Sensitivity::aggressive;
    }
    return std::nullopt;
}

// Uses the shortest form that reads back as the same number, so messages show "0.05" and "-100"
// without trailing zeros. to_chars writes no terminating null, hence the string built from both
// ends.
std::string printed(double value) {
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc{} ? std::string{text, end} : std::string{};
}

// Only isOption() reads this list; longOption() has its own chain of names. A new option goes into
// both: if it were missing here, a file of the same name on disk would turn the option into a
// position.
constexpr std::string_view kLongOptions[] = {
    "--cli",     "--fast",    "--analyze-only", "--json",      "--quiet",
    "--help",    "--version", "--preset",       "--threshold", "--min-pause",
    "--padding", "--shorten", "--drop-sounds",  "--cuts",      "--cuts-format"};

// Long options are looked up by the part before "=", so "--cuts=a.edl" counts as "--cuts". A short
// group counts only if every letter after the dash is h or q: "-hq" does, "-take1.wav" does not.
bool isOption(const std::string& arg) {
    if (arg.starts_with("--")) {
        const std::string_view name = std::string_view{arg}.substr(0, arg.find('='));
        return std::find(std::begin(kLongOptions), std::end(kLongOptions), name) !=
               std::end(kLongOptions);
    }
    return arg.size() > 1 && arg.find_first_not_of("hq", 1) == std::string::npos;
}

// Recordings named like "-take1.wav" were always taken as inputs: an argument that is no
// option of ours but names something on disk stays a position, so only a mistyped option
// is refused.
bool namesAFileNotAnOption(const std::string& arg) {
    // symlink_status does not follow links, so a dangling link still counts as something on disk.
    // When the lookup itself fails, the argument is treated as an option.
    std::error_code ec;
    return !isOption(arg) &&
           std::filesystem::symlink_status(arg, ec).type() !=
               std::filesystem::file_type::not_found &&
           !ec;
}

// Good for one parse() call, since the position, the flags and the collected values are never
// reset.
class Parser {
public:
    explicit Parser(const std::vector<std::string>& args) : m_args{args} {}

    CliCommand parse() {
        std::vector<std::string> positions;
        bool optionsEnded = false;
        // The loop has no step of its own, because withValue() also moves m_next when an option
        // takes the next argument as its value. It starts at 1 to pass over the program path; an
        // empty vector falls through to the plain usage answer.
        for (m_next = 1; m_next < m_args.size();) {
            const std::string& arg = m_args[m_next++];
            if (arg == "--cli") {
                continue; // the mode's own flag, wherever it stands
            }
            // A lone "-" and an empty argument are positions. The branches below can therefore
            // count on a leading dash with at least one character after it.
            if (optionsEnded || arg == "-" || arg.empty() || arg.front() != '-' ||
                namesAFileNotAnOption(arg)) {
                positions.push_back(arg);
            } else if (arg == "--") {
                optionsEnded = true;
            } else if (arg.starts_with("--")) {
                longOption(arg);
            } else {
                shortOptions(arg);
            }
            // Checked after every argument, so a mistake is reported even when --help came before
            // it.
            if (!m_command.problem.empty()) {
                m_command.action = CliCommand::Action::usage;
                return m_command;
            }
        }
        // Help wins over version, and both win over a missing input because they are tested first.
        if (m_help) {
            m_command.action = CliCommand::Action::help;
            return m_command;
        }
        if (m_version) {
            m_command.action = CliCommand::Action::version;
            return m_command;
        }
        if (positions.empty()) {
            m_command.action = CliCommand::Action::usage;
            return m_command;
        }
        CliRequest& request = m_command.request;
        if (!finishCuts()) {
            m_command.action = CliCommand::Action::usage;
            return m_command;
        }
        request.input = std::filesystem::path{positions[0]};
        request.output = positions.size() > 1 ? std::filesystem::path{positions[1]}
                                              : defaultCliOutput(request.input);
        // Compares the normalized spelling without asking the disk: "./out.xml" and "out.xml"
        // clash. With --analyze-only no media is written, so the names may be equal.
        if (request.cuts && !request.analyzeOnly &&
            request.cuts->lexically_normal() == request.output.lexically_normal()) {
            m_command.problem = "the cut list and the shortened copy need two names";
            m_command.action = CliCommand::Action::usage;
            return m_command;
        }
        applySettings();
        m_command.action = CliCommand::Action::run;
        return m_command;
    }

private:
    // Splits at the first "=", so "--cuts=a=b.edl" keeps "a=b.edl" as its value. "--cuts=" carries
    // an empty value, which is not the same as none: it does not reach for the next argument.
    void longOption(const std::string& arg) {
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        const std::optional<std::string> attached =
            equals == std::string::npos ? std::nullopt
                                        : std::optional<std::string>{arg.substr(equals + 1)};
        const auto flag = [&](bool& field) {
            if (attached) {
                m_command.problem = "option " + name + " takes no value";
                return;
            }
            field = true;
        };
        CliRequest& request = m_command.request;
        // parse() skips the bare flag, so only a form such as "--cli=1" gets here.
        if (name == "--cli") {
            if (attached) {
                m_command.problem = "option --cli takes no value";
            }
        } else if (name == "--fast") {
            flag(request.fast);
        } else if (name == "--analyze-only") {
            flag(request.analyzeOnly);
        } else if (name == "--json") {
            flag(request.json);
        } else if (name == "--quiet") {
            flag(request.quiet);
        } else if (name == "--help") {
            flag(m_help);
        } else if (name == "--version") {
            flag(m_version);
        } else if (name == "--preset") {
            withValue(name, attached, [this](const std::string& v) {
                m_preset = presetNamed(v);
                return m_preset.has_value();
            });
        } else if (name == "--threshold") {
            // Despite its name, the helper checks any number against a range; this one is in
            // decibels.
            seconds(name, attached, kThresholdRange, m_threshold);
        } else if (name == "--min-pause") {
            seconds(name, attached, kMinPauseRange, m_minPause);
        } else if (name == "--padding") {
            seconds(name, attached, kPaddingRange, m_padding);
        } else if (name == "--shorten") {
            seconds(name, attached, kShortenRange, m_shorten);
        } else if (name == "--drop-sounds") {
            seconds(name, attached, kDropRange, m_drop);
        } else if (name == "--cuts") {
            withValue(name, attached, [this](const std::string& v) {
                m_command.request.cuts = std::filesystem::path{v};
                return !v.empty();
            });
        } else if (name == "--cuts-format") {
            withValue(name, attached, [this](const std::string& v) {
                m_cutsFormat = cutListFormatNamed(v);
                return m_cutsFormat.has_value();
            });
        } else {
            m_command.problem = "unknown option " + name;
        }
    }

    // Letters may be grouped: "-qh" sets both flags. The first unknown letter ends the group with
    // a problem that names it.
    void shortOptions(const std::string& arg) {
        for (std::size_t i = 1; i < arg.size(); ++i) {
            if (arg[i] == 'h') {
                m_help = true;
            } else if (arg[i] == 'q') {
                m_command.request.quiet = true;
            } else {
                m_command.problem = std::string{"unknown option -"} + arg[i];
                return;
            }
        }
    }

    // The value is what follows "=", or else the next argument, whatever it looks like
    // (a threshold is negative).
    void withValue(const std::string& name, const std::optional<std::string>& attached,
                   const std::function<bool(const std::string&)>& take) {
        std::string value;
        if (attached) {
            value = *attached;
        } else if (m_next < m_args.size()) {
            value = m_args[m_next++];
        } else {
            m_command.problem = "option " + name + " needs a value";
            return;
        }
        // take returns false to get this general message. If it has already written a more exact
        // one, it must return true, or that would be overwritten.
        if (!take(value)) {
            m_command.problem = "bad value for " + name + ": '" + value + "'";
        }
    }

    // Stores the number only if it parses and lies in range. "--padding 7" parses as 7, exceeds 5,
    // and is refused with "--padding must lie between 0 and 5, not 7".
    void seconds(const std::string& name, const std::optional<std::string>& attached, Range range,
                 std::optional<double>& field) {
        withValue(name, attached, [&](const std::string& v) {
            const std::optional<double> value = number(v);
            if (!value) {
                return false;
            }
            if (*value < range.lower || *value > range.upper) {
                m_command.problem = name + " must lie between " + printed(range.lower) + " and " +
                                    printed(range.upper) + ", not " + v;
                // True here means that the problem is already worded, not that the value was
                // accepted; parse() stops on the problem.
                return true;
            }
            field = value;
            return true;
        });
    }

    // An explicit --cuts-format beats the extension, so "--cuts list.txt --cuts-format edl" writes
    // an EDL. Each false return leaves a problem for the caller to show.
    bool finishCuts() {
        CliRequest& request = m_command.request;
        if (!request.cuts) {
            if (m_cutsFormat) {
                m_command.problem = "--cuts-format needs --cuts FILE";
                return false;
            }
            return true;
        }
        if (m_cutsFormat) {
            request.cutsFormat = *m_cutsFormat;
            return true;
        }
        if (const std::optional<CutListFormat> format =
                cutListFormatForPath(request.cuts->string())) {
            request.cutsFormat = *format;
            return true;
        }
        m_command.problem = "cannot tell the cut list format of '" + request.cuts->string() +
                            "' from its extension; give --cuts-format";
        return false;
    }

    // Lays the value options over the preset after all arguments are read, so "--padding 0.3
    // --preset tight" equals the reverse order. The preset's values are dereferenced unchecked:
    // presetNamed() may only return a Sensitivity for which presetValues() has an answer.
    void applySettings() {
        TambleSettings& settings = m_command.request.settings;
        const PresetValues values = *presetValues(m_preset.value_or(Sensitivity::standard));
        settings.thresholdDB = m_threshold.value_or(values.thresholdDB);
        settings.minPause = m_minPause.value_or(values.minPause);
        settings.padding = m_padding.value_or(values.padding);
        settings.frameAccurate = !m_command.request.fast;
        if (m_shorten) {
            settings.pauseHandling = PauseHandling::shorten;
            settings.shortenTo = *m_shorten;
        }
        settings.dropSoundsShorterThan = m_drop.value_or(0.0);
    }

    // A reference, not a copy: the vector has to outlive the parser.
    const std::vector<std::string>& m_args;
    // Index of the next argument not yet consumed, shared by parse() and withValue().
    std::size_t m_next{1};
    CliCommand m_command;
    bool m_help{false};
    bool m_version{false};
    // Empty means that the option was not given, which keeps an explicit "--padding 0" apart from
    // the preset's padding.
    std::optional<Sensitivity> m_preset;
    std::optional<double> m_threshold;
    std::optional<double> m_minPause;
    std::optional<double> m_padding;
    std::optional<double> m_shorten;
    std::optional<double> m_drop;
    std::optional<CutListFormat> m_cutsFormat;
};

} // namespace

CliCommand parseCommandLine(const std::vector<std::string>& args) {
    return Parser{args}.parse();
}

// Only the last extension is dropped: "dir/talk.v2.wav" gives "dir/talk.v2_tambled.mp4". A bare
// file name has an empty parent path, so the result stays relative.
std::filesystem::path defaultCliOutput(const std::filesystem::path& input) {
    return input.parent_path() / (input.stem().string() + "_tambled.mp4");
}

const char* cliUsage() {
    return "usage: Sorvane --cli [--fast] <input> [output]";
}

// Ends with its own line break, unlike cliUsage() and cliVersion(), to which runCLI() adds one.
std::string cliHelp() {
    return std::string{cliUsage()} +
           "\n"
           "\n"
           "Shortens a recording by cutting out its pauses, without a window.\n"
           "The output defaults to <input name>_tambled.mp4 next to the input.\n"
           "\n"
           "Options:\n"
           "  --fast                 copy the streams instead of re-encoding (cuts at key "
           "frames)\n"
           "  --preset NAME          gentle, standard (the default) or tight\n"
           "  --threshold DB         silence below this level, -100 to 0\n"
           "  --min-pause S          shortest pause to cut, 0.05 to 60 seconds\n"
           "  --padding S            sound left at each end of a cut pause, 0 to 5 seconds\n"
           "  --shorten S            keep S seconds of every cut pause, 0.1 to 2\n"
           "  --drop-sounds S        also cut sounds shorter than S seconds between two cut\n"
           "                         pauses, 0 (off) to 0.5\n"
           "  --cuts FILE            write the cut list to FILE; its format follows the\n"
           "                         extension: .json .edl .xml (Final Cut Pro 7) .fcpxml\n"
           "                         .mlt .txt (Audacity labels)\n"
           "  --cuts-format FORMAT   json, edl, fcp7xml, fcpxml, mlt or audacity\n"
           "  --analyze-only         report (and write the cut list), write no media\n"
           "  --json                 the report as one JSON object on standard output;\n"
           "                         progress goes to standard error\n"
           "  -q, --quiet            print nothing but errors (and the --json report)\n"
           "  -h, --help             show this text\n"
           "      --version          show the version\n"
           "\n"
           "Exit status: 0 written, 1 failed, 2 bad arguments, 128+N stopped by signal N.\n"
           "Never reads standard input and never asks a question.\n";
}

std::string cliVersion() {
    return std::string{"sorvane "} + SORVANE_VERSION;
}

} // namespace sorvane
