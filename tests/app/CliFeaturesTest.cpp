// The command line's options, end to end through the real binary on recordings made at
// test time: shortening pauses, dropping short sounds, cut lists (the MLT one rendered by
// the real melt), the JSON report, and the texts that need no display.

#include "support/MediaFixtures.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cmath>

namespace sorvane {
namespace {

namespace fs = std::filesystem;
using test::FixtureDir;
using test::silence;
using test::tone;

// The binary's path goes in front as argv[0] and nothing else is added, so a caller passes --cli
// itself or leaves it out, as the --help run does.
test::ToolResult sorvane(const std::vector<std::string>& args) {
    std::vector<std::string> argv{SORVANE_BINARY_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::runTool(argv);
}

// The --json report of a run (with --quiet nothing else reaches the output).
QJsonObject report(const std::vector<std::string>& args) {
    std::vector<std::string> all{"--cli", "--json", "--quiet"};
    all.insert(all.end(), args.begin(), args.end());
    const test::ToolResult run = sorvane(all);
    // The function returns a value, which rules out gtest's ASSERT macros; after a failed check it
    // carries on, and unparsable output yields an empty object whose numbers read as 0.
    EXPECT_EQ(run.status, 0) << run.output;
    QJsonParseError error{};
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray::fromStdString(run.output), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << run.output;
    // The first newline must also be the last character. Empty output would satisfy this, since
    // both sides become npos, but the parse check above has already failed for it.
    EXPECT_EQ(run.output.find('\n'), run.output.size() - 1) << "one object on one line";
    return doc.object();
}

// The csv=p=0 form prints the bare number without a section name, so std::stod can read it
// directly and stops at the line end. Text without a number makes it throw, which fails the test.
double seconds(const fs::path& file) {
    return std::stod(test::ffprobe(file, {"-show_entries", "format=duration", "-of", "csv=p=0"}));
}

// gtest builds a new fixture object for each test, so every test starts with its own m_dir and
// names such as talk.wav can be reused without clashing.
class CliFeaturesTest : public ::testing::Test {
protected:
    FixtureDir m_dir;
};

TEST_F(CliFeaturesTest, ShortenKeepsPartOfEveryPause) {
    // Two 2-second pauses between three 1-second tones: 7 s in all.
    const fs::path input = test::makeSound(
        m_dir, "talk.wav", {.pieces = {tone(1), silence(2), tone(1), silence(2), tone(1)}});
    // Both runs analyse the same input, so the pause count must agree and the difference lies in
    // how much of each pause is kept.
    const QJsonObject removed = report({"--analyze-only", input.string()});
    const QJsonObject shortened = report({"--analyze-only", "--shorten", "1.0", input.string()});
    EXPECT_EQ(removed["pauses"].toInt(), 2);
    EXPECT_EQ(shortened["pauses"].toInt(), 2);
    // Removing leaves 0.15 s of padding at each end of a pause; shortening leaves 1 s per pause.
    EXPECT_NEAR(removed["kept"].toDouble(), 3.0 + 2 * 0.3, 0.11);
    // That makes about 5.0 s kept out of 7, against 3.6 s when the pauses are removed.
    EXPECT_NEAR(shortened["kept"].toDouble(), 3.0 + 2 * 1.0, 0.11);
    // The two figures come from one report and must add up to the whole recording, hence the much
    // tighter tolerance than for the measured lengths.
    EXPECT_NEAR(shortened["removed"].toDouble(), 7.0 - shortened["kept"].toDouble(), 1e-9);

    const fs::path output = m_dir.file("short.m4a");
    // Without --analyze-only the copy is written, and its real length is then held against the
    // length the report promised. AAC stores whole frames of samples, so a small difference is
    // allowed.
    const QJsonObject written = report({"--shorten", "1.0", input.string(), output.string()});
    EXPECT_EQ(written["output"].toString().toStdString(), output.string());
    EXPECT_NEAR(seconds(output), written["kept"].toDouble(), 0.05);
}

TEST_F(CliFeaturesTest, DropSoundsRemovesAClickBetweenPauses) {
    // The 0.1 s click lies between two pauses and is below the 0.3 s limit given to the second
    // run, while the 1 s tones are well above it.
    const fs::path input = test::makeSound(
        m_dir, "click.wav", {.pieces = {tone(1), silence(1.5), tone(0.1), silence(1.5), tone(1)}});
    const QJsonObject kept = report({"--analyze-only", input.string()});
    const QJsonObject dropped = report({"--analyze-only", "--drop-sounds", "0.3", input.string()});
    EXPECT_EQ(kept["segments"].toInt(), 3) << "the click stays by default";
    EXPECT_EQ(dropped["segments"].toInt(), 2);
    // Dropping the click also drops the padding around it: about 0.1 + 2 * 0.15 = 0.4 s less is
    // kept, so a difference of more than 0.3 s shows that its padding went too.
    EXPECT_LT(dropped["kept"].toDouble(), kept["kept"].toDouble() - 0.3);
}

// Frames of the first video stream, counted by decoding.
long long videoFrames(const fs::path& file) {
    // ffprobe fills nb_read_frames only when -count_frames makes it read the whole stream, so the
    // result does not rest on a frame count stored in the container.
    return std::stoll(
        test::ffprobe(file, {"-count_frames", "-select_streams", "v:0", "-show_entries",
                             "stream=nb_read_frames", "-of", "csv=p=0"}));
}

TEST_F(CliFeaturesTest, MeltPlaysTheMltCutListAsSorvaneCutsIt) {
    // The pieces add up to the 9 s of video. With 0.15 s of padding kept at each end, the pauses
    // lose about 1.2 s and 1.9 s, which leaves near 5.9 s, or 147.5 frames at 25 a second.
    const fs::path input = test::makeVideo(
        m_dir, "talk.mp4",
        {.seconds = 9.0,
         .audioTracks = {{.pieces = {tone(2), silence(1.5), tone(1.3), silence(2.2), tone(2)}}},
         .width = 160,
         .height = 120,
         .frameRate = 25});
    // The space in the name also has to survive the trip through the option, the report and melt.
    const fs::path mlt = m_dir.file("talk cuts.mlt");
    const QJsonObject run = report({"--analyze-only", "--cuts", mlt.string(), input.string()});
    EXPECT_EQ(run["cuts"].toString().toStdString(), mlt.string());
    ASSERT_TRUE(fs::exists(mlt));
    // This is the name the copy would get by default, as no output was given.
    EXPECT_FALSE(fs::exists(m_dir.file("talk_tambled.mp4"))) << "analysing writes no media";

    const fs::path rendered = m_dir.file("rendered.nut");
    // real_time=0 makes melt render every frame instead of dropping some to keep pace, without
    // which the frame count would depend on the machine's speed.
    const test::ToolResult melt =
        test::runTool({"melt", "-quiet", mlt.string(), "-consumer", "avformat:" + rendered.string(),
                       "vcodec=rawvideo", "acodec=pcm_s16le", "real_time=0"});
    ASSERT_EQ(melt.status, 0) << melt.output;
    const double keptFrames = run["kept"].toDouble() * 25.0;
    const long long frames = videoFrames(rendered);
    // The kept time need not be a whole number of frames, so one frame of rounding is accepted.
    EXPECT_LE(std::abs(static_cast<double>(frames) - keptFrames), 1.0)
        << frames << " frames rendered, " << keptFrames << " kept";
    // The limit is 200 of the 225 source frames. It guards against a cut list that plays the whole
    // recording while the report wrongly agrees with it.
    EXPECT_LT(frames, 9 * 25 - 25) << "the pauses are really gone";
}

TEST_F(CliFeaturesTest, WritesEveryCutListFormatBesideTheCopy) {
    const fs::path input =
        test::makeSound(m_dir, "talk.wav", {.pieces = {tone(1), silence(2), tone(1)}});
    // No --cuts-format is given, so the extension alone selects the format. Each round writes the
    // same o.m4a, so from the second one on the run replaces an existing copy.
    for (const char* name : {"c.json", "c.edl", "c.xml", "c.fcpxml", "c.mlt", "c.txt"}) {
        SCOPED_TRACE(name);
        const fs::path cuts = m_dir.file(name);
        const test::ToolResult run =
            sorvane({"--cli", "--cuts", cuts.string(), input.string(), m_dir.file("o.m4a")});
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find("cuts:     " + cuts.string()), std::string::npos) << run.output;
        const std::string text = test::fileContents(cuts);
        ASSERT_FALSE(text.empty());
        // "xml" is matched without its dot so that it covers both c.xml and c.fcpxml.
        if (std::string_view{name}.ends_with("xml") || std::string_view{name}.ends_with(".mlt")) {
            QXmlStreamReader xml{QByteArray::fromStdString(text)};
            // atEnd() also becomes true at the first error, so malformed text ends the loop and is
            // then reported by hasError().
            while (!xml.atEnd()) {
                xml.readNext();
            }
            EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        }
    }
    // A cut list that cannot be written is an error, not a silent success.
    const test::ToolResult unwritable =
        sorvane({"--cli", "--analyze-only", "--cuts", (m_dir.path() / "no/such/c.json").string(),
                 input.string()});
    // Status 1 marks a run that failed, unlike the 2 given for arguments that are refused.
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.output.find("error: "), std::string::npos) << unwritable.output;
}

TEST_F(CliFeaturesTest, QuietSaysNothingAndJsonCarriesTheError) {
    const fs::path input =
        test::makeSound(m_dir, "talk.wav", {.pieces = {tone(1), silence(2), tone(1)}});
    const test::ToolResult quiet =
        sorvane({"--cli", "--quiet", input.string(), m_dir.file("o.m4a").string()});
    EXPECT_EQ(quiet.status, 0);
    // Nothing at all may be printed, not even the closing line; the file checked next is the only
    // sign that the run did its work.
    EXPECT_EQ(quiet.output, "");
    EXPECT_TRUE(fs::exists(m_dir.file("o.m4a")));

    const test::ToolResult missing =
        sorvane({"--cli", "--json", m_dir.file("missing.wav").string()});
    EXPECT_EQ(missing.status, 1);
    // The whole output is parsed, so any plain error text beside the object would make the parse
    // fail and leave the "error" value empty.
    const QJsonObject error =
        QJsonDocument::fromJson(QByteArray::fromStdString(missing.output)).object();
    EXPECT_FALSE(error["error"].toString().isEmpty()) << missing.output;
    // A missing key would be undefined, which isNull() does not accept, so "output" has to be
    // present with an explicit null.
    EXPECT_TRUE(error["output"].isNull());

    // The cut list and the copy are two files; one name for both is refused up front.
    const test::ToolResult same = sorvane({"--cli", "--cuts", m_dir.file("x.mlt").string(),
                                           input.string(), m_dir.file("x.mlt").string()});
    EXPECT_EQ(same.status, 2) << same.output;
    // The refusal has to come before either writer opens the shared name.
    EXPECT_FALSE(fs::exists(m_dir.file("x.mlt")));
}

TEST_F(CliFeaturesTest, ArgumentsAndTextsWithoutADisplay) {
    // env -u removes the variables for the child process alone. QT_QPA_PLATFORM goes as well,
    // because a test run may set it to a platform that needs no display, and the window would then
    // start.
    const std::vector<std::string> noDisplay{"env",
                                             "-u",
                                             "DISPLAY",
                                             "-u",
                                             "WAYLAND_DISPLAY",
                                             "-u",
                                             "QT_QPA_PLATFORM",
                                             SORVANE_BINARY_PATH};
    // Unlike sorvane(), this runs the binary without a display; it adds no --cli either, so an
    // empty list asks for the window.
    const auto bare = [&](std::vector<std::string> args) {
        std::vector<std::string> argv = noDisplay;
        argv.insert(argv.end(), args.begin(), args.end());
        return test::runTool(argv);
    };
    for (const char* help : {"--help", "-h"}) {
        const test::ToolResult run = bare({help});
        EXPECT_EQ(run.status, 0) << run.output;
        // rfind with position 0 can match only at the start, so the usage line has to come first.
        EXPECT_EQ(run.output.rfind("usage: Sorvane --cli [--fast] <input> [output]\n", 0), 0u);
        for (const char* option :
             {"--preset", "--threshold", "--min-pause", "--padding", "--shorten", "--drop-sounds",
              "--cuts", "--cuts-format", "--analyze-only", "--json", "--quiet", "--version"}) {
            EXPECT_NE(run.output.find(option), std::string::npos) << option;
        }
    }
    const test::ToolResult version = bare({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output.rfind("sorvane ", 0), 0u) << version.output;

    const test::ToolResult unknown = bare({"--cli", "--frobnicate", "x.wav"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.output, "error: unknown option --frobnicate\n"
                              "usage: Sorvane --cli [--fast] <input> [output]\n");

    // The window without a display: one line that points to --cli, status 1, no abort.
    const test::ToolResult window = bare({});
    EXPECT_EQ(window.status, 1) << window.output;
    EXPECT_EQ(std::count(window.output.begin(), window.output.end(), '\n'), 1) << window.output;
    EXPECT_NE(window.output.find("--cli"), std::string::npos) << window.output;
}

TEST(CliDocumentation, TheManualAndTheCompletionKnowEveryOption) {
    const test::ToolResult help = sorvane({"--help"});
    ASSERT_EQ(help.status, 0);
    std::string manual =
        test::fileContents(fs::path{SORVANE_SOURCE_DIR} / "resources/man/sorvane.1");
    std::erase(manual, '\\'); // roff spells "-" as "\-"
    const fs::path completion = fs::path{SORVANE_SOURCE_DIR} / "resources/completion/sorvane";
    const std::string completes = test::fileContents(completion);
    // Every long option the help text lists is in the manual and is completed.
    std::size_t at = 0;
    int options = 0;
    // Two spaces before the dashes mark an entry of the option list; the "[--fast]" in the usage
    // line does not match. For "  --padding " found at 0, end is 11 and the 9 characters from 2
    // give "--padding".
    while ((at = help.output.find("  --", at)) != std::string::npos) {
        const std::size_t end = help.output.find_first_of(" \n", at + 2);
        const std::string option = help.output.substr(at + 2, end - at - 2);
        ++options;
        EXPECT_NE(manual.find(option), std::string::npos) << option << " is not in the manual";
        EXPECT_NE(completes.find(option), std::string::npos) << option << " is not completed";
        at = end;
    }
    // If the layout of the help text changed, the loop could find nothing and pass without
    // checking anything; this minimum prevents that.
    EXPECT_GE(options, 12);

    // bash completes option names and the preset names.
    const auto complete = [&](const std::string& words) {
        // This sets up what bash provides on a Tab press: the words typed and the index of the
        // last one, which is being completed. "sorvane --cli --shor" gives three words and index
        // 2. The candidates come back joined by spaces, and each call has its own bash, so no
        // state carries over.
        const std::string script = "source '" + completion.string() + "'; COMP_WORDS=(" + words +
                                   "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _sorvane; "
                                   "echo \"${COMPREPLY[*]}\"";
        const test::ToolResult run = test::runTool({"bash", "-c", script});
        EXPECT_EQ(run.status, 0) << run.output;
        return run.output;
    };
    EXPECT_EQ(complete("sorvane --cli --shor"), "--shorten\n");
    // The quoted empty string counts as a fourth word, the one still to be typed. Without it the
    // word being completed would be --preset itself.
    EXPECT_EQ(complete("sorvane --cli --preset ''"), "gentle standard tight\n");
    EXPECT_EQ(complete("sorvane --cli --cuts-format m"), "mlt\n");
}

} // namespace
} // namespace sorvane
