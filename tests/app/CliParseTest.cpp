/*
 * Checks how an argument list becomes a request, and which text and status come back when it
 * cannot. The lists go straight to the parser or to runCLI inside the test process, each with "s"
 * in the place of the program name. The parser tests compare the resulting fields and need no
 * files, so the names in them are made up. The runCLI tests catch the messages in a string stream,
 * with status 2 for arguments that cannot be used and 1 for a run refused because of its files.
 */
#include "app/Cli.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace sorvane {
namespace {

TEST(ParseCli, PositionalRules) {
    // Without a second name the output goes beside the input, with the last extension replaced:
    // /d/x.y.wav gives /d/x.y_tambled.mp4. A third name is ignored. After "--" a name may begin
    // with a dash, yet the later "--cli" is not taken as the output. A lone "-" is accepted as an
    // output name.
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
        {{"s", "--cli", "--", "-weird", "--cli"}, false, "-weird", "-weird_tambled.mp4"},
        {{"s", "--cli", "--quiet", "in.wav", "-"}, false, "in.wav", "-"},
    };
    for (const auto& c : cases) {
        const auto request = parseCli(c.args);
        // Stops the test here on a refusal, as the checks below dereference the result.
        ASSERT_TRUE(request) << c.input;
        EXPECT_EQ(request->fast, c.fast) << c.input;
        EXPECT_EQ(request->input, std::filesystem::path{c.input});
        EXPECT_EQ(request->output, std::filesystem::path{c.output});
    }
}

TEST(ParseCli, OptionsSetTheRun) {
    // Adds the program name and --cli, and expects the list to be accepted. On a refusal the check
    // records the parser's problem text and the request is still returned, so the caller's own
    // checks run too.
    const auto run = [](std::vector<std::string> tail) {
        std::vector<std::string> args{"s", "--cli"};
        args.insert(args.end(), tail.begin(), tail.end());
        const CliCommand command = parseCommandLine(args);
        EXPECT_EQ(command.action, CliCommand::Action::run) << command.problem;
        return command.request;
    };
    {
        const CliRequest r = run({"in.wav"});
        // The whole struct is compared, so fields that are not spelled out here are checked
        // against their defaults as well.
        EXPECT_EQ(r.settings, (TambleSettings{-35.0, 0.6, 0.15, true})) << "the standard preset";
        EXPECT_FALSE(r.cuts);
        EXPECT_FALSE(r.analyzeOnly || r.json || r.quiet);
    }
    {
        // Values given one by one win over the preset, whatever the order.
        const CliRequest r = run({"--threshold", "-41.5", "--preset", "tight", "in.wav"});
        // The preset comes later on the line but does not overwrite this value; it supplies just
        // the two fields checked next.
        EXPECT_EQ(r.settings.thresholdDB, -41.5);
        EXPECT_EQ(r.settings.minPause, 0.4);
        EXPECT_EQ(r.settings.padding, 0.1);
    }
    {
        // Mixes the "--name=value" and "--name value" forms. The gentle preset supplies the
        // threshold, while 0.8 and 0 replace its pause and padding; a padding of 0 is a real value
        // and must not be read as "not given".
        const CliRequest r = run({"--preset=gentle", "--min-pause=0.8", "--padding", "0",
                                  "--shorten", "0.75", "--drop-sounds", "0.2", "--fast", "in.wav"});
        EXPECT_EQ(r.settings.thresholdDB, -45.0);
        EXPECT_EQ(r.settings.minPause, 0.8);
        EXPECT_EQ(r.settings.padding, 0.0);
        EXPECT_EQ(r.settings.pauseHandling, PauseHandling::shorten);
        EXPECT_EQ(r.settings.shortenTo, 0.75);
        EXPECT_EQ(r.settings.dropSoundsShorterThan, 0.2);
        // --fast is stored as the opposite of frameAccurate, which is true by default.
        EXPECT_FALSE(r.settings.frameAccurate);
    }
    {
        const CliRequest r = run(
            {"--cuts", "/t/talk.FCPXML", "--analyze-only", "--json", "-q", "in.wav", "out.mp4"});
        EXPECT_EQ(r.cuts, std::filesystem::path{"/t/talk.FCPXML"});
        EXPECT_EQ(r.cutsFormat, CutListFormat::fcpxml) << "the extension, in any case";
        EXPECT_TRUE(r.analyzeOnly && r.json && r.quiet);
        EXPECT_EQ(r.output, std::filesystem::path{"out.mp4"});
    }
    for (const auto& [extension, format] :
         std::vector<std::pair<std::string, CutListFormat>>{{"json", CutListFormat::json},
                                                            {"edl", CutListFormat::edl},
                                                            {"xml", CutListFormat::fcp7xml},
                                                            {"mlt", CutListFormat::mlt},
                                                            {"txt", CutListFormat::audacity}}) {
        EXPECT_EQ(run({"--cuts", "c." + extension, "in.wav"}).cutsFormat, format) << extension;
    }
    // The extension says nothing about the format here, so the option decides. Without it such a
    // list is refused, as the c.doc case in the next test shows.
    EXPECT_EQ(run({"--cuts", "c.cuts", "--cuts-format", "edl", "in.wav"}).cutsFormat,
              CutListFormat::edl);
}

TEST(ParseCli, RefusesWhatItCannotRun) {
    // The cases separate two kinds of bad value: text that is not a usable number ("-35dB", "nan",
    // the empty string) names the option, while a number outside the range says "between". "-0.1"
    // belongs to the second kind, so a value that starts with a dash is not mistaken for an
    // option.
    const struct {
        std::vector<std::string> args;
        const char* problem; // a part of it
    } cases[] = {
        {{"s", "--cli", "--bogus", "in.wav"}, "unknown option --bogus"},
        {{"s", "--cli", "-x", "in.wav"}, "unknown option -x"},
        {{"s", "--cli", "--fast=1", "in.wav"}, "takes no value"},
        {{"s", "--cli", "--preset", "loud", "in.wav"}, "--preset"},
        {{"s", "--cli", "--threshold", "-35dB", "in.wav"}, "--threshold"},
        {{"s", "--cli", "--threshold", "nan", "in.wav"}, "--threshold"},
        {{"s", "--cli", "--threshold", "10", "in.wav"}, "between"},
        {{"s", "--cli", "--min-pause", "", "in.wav"}, "--min-pause"},
        {{"s", "--cli", "--padding", "-0.1", "in.wav"}, "between"},
        {{"s", "--cli", "--shorten", "0.05", "in.wav"}, "between"},
        {{"s", "--cli", "--shorten", "2.5", "in.wav"}, "between"},
        {{"s", "--cli", "--drop-sounds", "0.6", "in.wav"}, "between"},
        {{"s", "--cli", "in.wav", "--padding"}, "needs a value"},
        {{"s", "--cli", "--cuts", "c.doc", "in.wav"}, "--cuts-format"},
        {{"s", "--cli", "--cuts-format", "edl", "in.wav"}, "--cuts"},
        {{"s", "--cli", "--cuts", "c.json", "--cuts-format", "pdf", "in.wav"}, "--cuts-format"},
    };
    for (const auto& c : cases) {
        const CliCommand command = parseCommandLine(c.args);
        EXPECT_EQ(command.action, CliCommand::Action::usage) << c.problem;
        EXPECT_NE(command.problem.find(c.problem), std::string::npos) << command.problem;
    }
    // Help and version need no input, and the extra name after --version does not turn it into a
    // run.
    EXPECT_EQ(parseCommandLine({"s", "--cli", "-h"}).action, CliCommand::Action::help);
    EXPECT_EQ(parseCommandLine({"s", "--cli", "--version", "x"}).action,
              CliCommand::Action::version);
}

TEST(RunCli, BadArgumentsGiveTheUsageAndStatusTwo) {
    std::ostringstream out;
    EXPECT_EQ(runCLI({"s", "--cli", "--threshold", "loud", "in.wav"}, out), 2);
    // The text is compared whole: the parser's problem on the first line, then the usage.
    EXPECT_EQ(out.str(), "error: bad value for --threshold: 'loud'\n"
                         "usage: Sorvane --cli [--fast] <input> [output]\n");
}

TEST(RunCli, UsageWithoutInput) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"s", "--cli"}, {"s", "--cli", "--fast"}}) {
        std::ostringstream out;
        EXPECT_EQ(runCLI(args, out), 2);
        // A missing input gives the usage alone, with no "error: " line before it, though the
        // status is the same 2.
        EXPECT_EQ(out.str(), "usage: Sorvane --cli [--fast] <input> [output]\n");
    }
}

TEST(RunCli, RefusesToWriteOverTheInput) {
    const auto dir = std::filesystem::temp_directory_path() / "sorvane-cli-same";
    std::filesystem::create_directories(dir);
    const auto input = dir / "talk.m4a";
    { std::ofstream{input} << "not really audio"; }
    std::ostringstream out;
    // The extra "." makes the two names differ as text while they lead to the same file, so
    // comparing the strings would not be enough to notice it.
    const std::string spelledOtherwise = (dir / "." / "talk.m4a").string();
    EXPECT_EQ(runCLI({"s", "--cli", input.string(), spelledOtherwise}, out), 1);
    EXPECT_EQ(out.str().rfind("error: ", 0), 0u) << out.str();
    EXPECT_TRUE(std::filesystem::exists(input));
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace sorvane
