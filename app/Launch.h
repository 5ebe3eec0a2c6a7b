#pragma once
// Dispatch of the launch arguments: which of the three modes runs, and the two launch
// paths the desktop application reads once it is up. Written once by main() before the
// application starts, read-only afterwards, so no lock is needed.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sorvane {

enum class LaunchMode { selfTest, cli, desktop };

struct LaunchPlan {
    LaunchMode mode{LaunchMode::desktop};
    std::optional<std::filesystem::path> initialFile;  // after the first "--open"
    std::optional<std::filesystem::path> initialBatch; // after the first "--batch"
};

// The full argument vector, program path first. Flags match whole arguments exactly.
[[nodiscard]] LaunchPlan planLaunch(const std::vector<std::string>& args);

// A path argument taken as a file-system path, relative ones against the current folder.
[[nodiscard]] std::filesystem::path pathFromArgument(const std::string& argument);

// The process-wide launch values.
[[nodiscard]] const std::optional<std::filesystem::path>& initialFileURL();
[[nodiscard]] const std::optional<std::filesystem::path>& initialBatchURL();
void setLaunchValues(const LaunchPlan& plan);

} // namespace sorvane
