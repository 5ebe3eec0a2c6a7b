/*
 * Searches the argument vector for exact flags: the first mode flag tested wins, and the two
 * launch paths are read only when none is present.
 */
#include "app/Launch.h"

#include <algorithm>
#include <system_error>

namespace sorvane {

namespace {
bool has(const std::vector<std::string>& args, const char* flag) {
    return std::find(args.begin(), args.end(), flag) != args.end();
}

std::optional<std::filesystem::path> valueAfter(const std::vector<std::string>& args,
                                                const char* flag) {
    const auto it = std::find(args.begin(), args.end(), flag);
    // A flag that is the last argument has no value and counts as absent; the check also keeps it
    // + 1 within the vector.
    if (it == args.end() || it + 1 == args.end()) {
        return std::nullopt;
    }
    return pathFromArgument(*(it + 1));
}
} // namespace

std::filesystem::path pathFromArgument(const std::string& argument) {
    std::filesystem::path path{argument};
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);
    // If the path cannot be made absolute, the caller gets it as given rather than an exception.
    return ec ? path : absolute;
}

LaunchPlan planLaunch(const std::vector<std::string>& args) {
    LaunchPlan plan;
    if (has(args, "--selftest")) {
        plan.mode = LaunchMode::selfTest;
        return plan;
    }
    // Tested before --help, so "--cli --help" goes to the command-line mode.
    if (has(args, "--cli")) {
        plan.mode = LaunchMode::cli;
        return plan;
    }
    if (has(args, "--help") || has(args, "-h")) {
        plan.mode = LaunchMode::help;
        return plan;
    }
    if (has(args, "--version")) {
        plan.mode = LaunchMode::version;
        return plan;
    }
    plan.initialFile = valueAfter(args, "--open");
    plan.initialBatch = valueAfter(args, "--batch");
    return plan;
}

} // namespace sorvane
