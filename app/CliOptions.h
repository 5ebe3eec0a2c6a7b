#pragma once
// The command line's one parser: GNU-style options ("--name VALUE" or "--name=VALUE",
// "-h", "-q", "--" ending the options) around the positional form
// "--cli [--fast] <input> [output]". It decides everything a run needs, checks every value,
// and says what is wrong in one sentence. It reads no file; it only asks whether an
// argument that looks like an unknown option names something on disk (then it is a
// path, as such names always were). Any thread.

#include "model/CutListFormat.h"
#include "model/Records.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sorvane {

struct CliRequest {
    bool fast{false};
    std::filesystem::path input;
    std::filesystem::path output;
    // The standard preset, then --preset, then each value option, whatever their order.
    TambleSettings settings;
    std::optional<std::filesystem::path> cuts;
    CutListFormat cutsFormat{CutListFormat::json};
    bool analyzeOnly{false};
    bool json{false};
    bool quiet{false};
};

struct CliCommand {
    enum class Action { run, help, version, usage };
    Action action{Action::usage};
    CliRequest request;
    // Why the arguments were refused; empty when only the input is missing.
    std::string problem;
};

// The full argument vector, program path first; every "--cli" is skipped, also after "--"
// (a file of that name is "./--cli").
[[nodiscard]] CliCommand parseCommandLine(const std::vector<std::string>& args);

// "<base>_tambled.mp4" next to the input.
[[nodiscard]] std::filesystem::path defaultCliOutput(const std::filesystem::path& input);

// The one-line usage text, and the full list of options --help prints.
[[nodiscard]] const char* cliUsage();
[[nodiscard]] std::string cliHelp();
// "sorvane <version>".
[[nodiscard]] std::string cliVersion();

} // namespace sorvane
