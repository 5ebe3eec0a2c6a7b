#include "app/Cli.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace sorvane {
namespace {

TEST(ParseCli, PositionalRules) {
    const struct {
        std::vector<std::string> args;
        bool fast;
        const char* input;
        const char* output;
    } cases[] = {
        {{"s", "--cli", "--fast", "talk.mov"}, true, "talk.mov", "talk_tambled.mp4"},
        {{"s", "--cli", "talk.mov", "out.mov", "extra"}, false, "talk.mov", "out.mov"},
        {{"s", "--cli", "a.m4a", "--fast"}, true, "a.m4a", "a_tambled.mp4"},
        {{"s", "--cli", "/d/x.y.wav"}, false, "/d/x.y.wav", "/d/x.y_tambled.mp4"},
        {{"s", "--cli", "-weird", "--cli"}, false, "-weird", "-weird_tambled.mp4"},
    };
    for (const auto& c : cases) {
        const auto request = parseCli(c.args);
        ASSERT_TRUE(request) << c.input;
        EXPECT_EQ(request->fast, c.fast) << c.input;
        EXPECT_EQ(request->input, std::filesystem::path{c.input});
        EXPECT_EQ(request->output, std::filesystem::path{c.output});
    }
}

TEST(RunCli, UsageWithoutInput) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"s", "--cli"}, {"s", "--cli", "--fast"}}) {
        std::ostringstream out;
        EXPECT_EQ(runCLI(args, out), 2);
        EXPECT_EQ(out.str(), "usage: Sorvane --cli [--fast] <input> [output]\n");
    }
}

TEST(RunCli, RefusesToWriteOverTheInput) {
    const auto dir = std::filesystem::temp_directory_path() / "sorvane-cli-same";
    std::filesystem::create_directories(dir);
    const auto input = dir / "talk.m4a";
    { std::ofstream{input} << "not really audio"; }
    std::ostringstream out;
    const std::string spelledOtherwise = (dir / "." / "talk.m4a").string();
    EXPECT_EQ(runCLI({"s", "--cli", input.string(), spelledOtherwise}, out), 1);
    EXPECT_EQ(out.str().rfind("error: ", 0), 0u) << out.str();
    EXPECT_TRUE(std::filesystem::exists(input));
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace sorvane
