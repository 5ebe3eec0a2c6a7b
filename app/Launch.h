#pragma once
// Dispatch of the launch arguments: which of the three modes runs, and the two launch
// paths the desktop application hands to its scene. Pure: main() plans once and passes
// the plan on; nothing else reads the arguments.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace sorvane {

// help and version answer "-h"/"--help" and "--version" without starting the window, so
// they work where there is no display.
enum class LaunchMode { selfTest, cli, help, version, desktop };

struct LaunchPlan {
    LaunchMode mode{LaunchMode::desktop};
    std::optional<std::filesystem::path> initialFile;  // after the first "--open"
    std::optional<std::filesystem::path> initialBatch; // after the first "--batch"
};

// The full argument vector, program path first. Flags match whole arguments exactly.
[[nodiscard]] LaunchPlan planLaunch(const std::vector<std::string>& args);

// A path argument taken as a file-system path, relative ones against the current folder.
[[nodiscard]] std::filesystem::path pathFromArgument(const std::string& argument);

} // namespace sorvane
