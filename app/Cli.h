#pragma once
// The command-line mode: shortens one file (the standard preset unless options say
// otherwise), prints a short report and the progress of writing, optionally writes the
// cut list, and returns the exit status (0 written, 1 error, 2 usage, 128+N for signal
// N). A terminating signal (see InterruptWatcher), or the loss of the reader of the
// progress, cancels the run in flight. It never reads standard input.
// Everything goes to `out`, except the progress while the report is JSON: that goes to
// `err`, so that `out` carries nothing but the one JSON object.

#include "app/CliOptions.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace sorvane {

// The request a run would carry out; no request for --help, --version or bad arguments.
[[nodiscard]] std::optional<CliRequest> parseCli(const std::vector<std::string>& args);

[[nodiscard]] int runCLI(const std::vector<std::string>& args, std::ostream& out,
                         std::ostream& err);
[[nodiscard]] int runCLI(const std::vector<std::string>& args, std::ostream& out);

} // namespace sorvane
