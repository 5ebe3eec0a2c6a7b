#pragma once
// The command-line mode: shortens one file with the standard preset, prints a short
// report and the progress of writing on the given stream, and returns the exit status
// (0 written, 1 error, 2 usage). SIGINT and SIGTERM cancel the run in flight.

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace sorvane {

struct CliRequest {
    bool fast{false};
    std::filesystem::path input;
    std::filesystem::path output;
};

// The positional rules: every "--cli" and "--fast" is removed wherever it stands; the
// first remaining argument after the program path is the input, the second the output.
// No input gives no request.
[[nodiscard]] std::optional<CliRequest> parseCli(const std::vector<std::string>& args);

// "<base>_tambled.mp4" next to the input.
[[nodiscard]] std::filesystem::path defaultCliOutput(const std::filesystem::path& input);

[[nodiscard]] int runCLI(const std::vector<std::string>& args, std::ostream& out);

} // namespace sorvane
