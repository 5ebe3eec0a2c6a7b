/*
 * Checks how a command line turns into a launch plan and how that plan is passed on. planLaunch
 * gets whole argument lists with the program name first and settles a mode plus an optional file
 * and batch path. launchPaths and launchHandover then read the same plan, one for the scene and
 * one for an already running instance. The tests create none of the files they name, so paths here
 * are only text that gets resolved.
 */
#include "app/Launch.h"
#include "app/DesktopApp.h"

#include <gtest/gtest.h>

namespace sorvane {
namespace {

using Args = std::vector<std::string>;

// Precedence does not depend on argument order: self-test beats cli, cli beats help, and help
// beats version. Options match exactly and by case, so "--cli=1" and "--SELFTEST" fall through to
// desktop.
TEST(PlanLaunch, Modes) {
    const struct {
        Args args;
        LaunchMode mode;
    } cases[] = {
        {{"sorvane"}, LaunchMode::desktop},
        {{"sorvane", "--cli", "--selftest"}, LaunchMode::selfTest},
        {{"sorvane", "--selftest", "--cli"}, LaunchMode::selfTest},
        {{"sorvane", "a.mp4", "--cli"}, LaunchMode::cli},
        {{"sorvane", "--cli=1"}, LaunchMode::desktop},
        {{"sorvane", "--SELFTEST"}, LaunchMode::desktop},
        {{"sorvane", "--open", "x", "--cli"}, LaunchMode::cli},
        {{"sorvane", "--help"}, LaunchMode::help},
        {{"sorvane", "-h", "--version"}, LaunchMode::help},
        {{"sorvane", "--version"}, LaunchMode::version},
        {{"sorvane", "--cli", "--help"}, LaunchMode::cli},
        {{"sorvane", "--selftest", "--version"}, LaunchMode::selfTest},
        {{"sorvane", "--help=1"}, LaunchMode::desktop},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(planLaunch(c.args).mode, c.mode) << c.args.size();
    }
}

TEST(PlanLaunch, LaunchPaths) {
    const auto cwd = std::filesystem::current_path();
    {
        // An option in last place has no value to take, and the plan simply stays without a path.
        const auto plan = planLaunch({"sorvane", "--open"});
        EXPECT_FALSE(plan.initialFile);
        EXPECT_FALSE(plan.initialBatch);
    }
    {
        // The first --open wins, and its relative path is resolved against the working directory.
        const auto plan = planLaunch({"sorvane", "--open", "a.mp4", "--open", "b.mp4"});
        EXPECT_EQ(plan.initialFile, cwd / "a.mp4");
    }
    {
        // Each option takes the argument after it, even one that looks like an option. So --open
        // gets "--batch", while --batch is still found by itself and gets "x".
        const auto plan = planLaunch({"sorvane", "--open", "--batch", "x"});
        EXPECT_EQ(plan.initialFile, cwd / "--batch");
        EXPECT_EQ(plan.initialBatch, cwd / "x");
    }
    {
        // Absolute paths come through unchanged, in whichever order the options stand.
        const auto plan = planLaunch({"sorvane", "--batch", "/some/folder", "--open", "/f/t.mov"});
        EXPECT_EQ(plan.initialFile, std::filesystem::path{"/f/t.mov"});
        EXPECT_EQ(plan.initialBatch, std::filesystem::path{"/some/folder"});
    }
    {
        const auto plan = planLaunch({"sorvane", "--OPEN", "x"});
        EXPECT_FALSE(plan.initialFile);
    }
    {
        // A path is a path, whatever it looks like.
        const auto plan = planLaunch({"sorvane", "--open", "http://example.com/a.mp4"});
        EXPECT_EQ(plan.initialFile, cwd / "http://example.com/a.mp4");
    }
}

TEST(LaunchValues, ReachTheSceneAndARunningInstanceFromThePlan) {
    const LaunchPlan none = planLaunch({"sorvane"});
    EXPECT_FALSE(launchPaths(none).file);
    EXPECT_FALSE(launchPaths(none).batch);
    EXPECT_EQ(launchHandover(none), Handover{});

    const LaunchPlan file = planLaunch({"sorvane", "--open", "/a.wav"});
    EXPECT_EQ(launchPaths(file).file, QStringLiteral("/a.wav"));
    EXPECT_FALSE(launchPaths(file).batch);
    EXPECT_EQ(launchHandover(file), (Handover{.openPaths = {"/a.wav"}}));

    const LaunchPlan both = planLaunch({"sorvane", "--batch", "/talks", "--open", "/b.mp4"});
    EXPECT_EQ(launchPaths(both).batch, QStringLiteral("/talks"));
    // The file travels in a list and the batch folder in a single field, so a handover can carry
    // both at once.
    EXPECT_EQ(launchHandover(both),
              (Handover{.openPaths = {"/b.mp4"}, .batchPath = QStringLiteral("/talks")}));
}

} // namespace
} // namespace sorvane
