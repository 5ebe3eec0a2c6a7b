/*
 * Runs the built-in self-test in three ways: directly against a string stream, with deliberately
 * failing checks added, and as the real binary in a child process. The first way pins the exact
 * output and looks for leftover folders, the second pins how failures are reported, and the third
 * pins the exit status seen from outside.
 */
#include "app/SelfTest.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <array>
#include <cstdio>
#include <sstream>
#include <sys/wait.h>

namespace sorvane {
namespace {

// QDir::tempPath() looks at TMPDIR on each call, so this count follows a change of that variable
// made by the test. Hidden entries count too.
int countSelfTestFolders() {
    return static_cast<int>(QDir{QDir::tempPath()}
                                .entryList({"sorvane-selftest-*"}, QDir::AllEntries | QDir::Hidden)
                                .size());
}

TEST(SelfTest, AllChecksPassWithTheirLines) {
    // Other tests run the self-test at the same time; counting in a private temporary
    // folder keeps their folders out of this count.
    QTemporaryDir privateTemp;
    ASSERT_TRUE(privateTemp.isValid());
    const QByteArray savedTemp = qgetenv("TMPDIR");
    qputenv("TMPDIR", privateTemp.path().toLocal8Bit());
    // Taken only after TMPDIR has been switched, so that both counts look into the same folder.
    const int foldersBefore = countSelfTestFolders();
    std::ostringstream out;
    EXPECT_EQ(runSelfTest(out), 0);
    std::istringstream lines{out.str()};
    std::string line;
    const char* names[] = {"silence run detected",
                           "short pause ignored",
                           "trailing silence to end",
                           "keeps complement pause",
                           "padding shrinks cut",
                           "no pauses keeps all",
                           "keeping a pause restores its span",
                           "batch format filter",
                           "batch folder expands to videos"};
    // The lines must come in exactly this order. The loop uses up nine of them, then follow the
    // summary and the end of the output, so an added or renamed check needs a change here as well.
    for (const char* name : names) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line, std::string{"  ok   "} + name);
    }
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "All self-tests passed.");
    EXPECT_FALSE(std::getline(lines, line));
    EXPECT_EQ(countSelfTestFolders(), foldersBefore);
    // The environment belongs to the whole process and must be put back for later tests. qgetenv
    // gives an empty array for an unset variable, which is why empty leads to unsetting.
    if (savedTemp.isEmpty()) {
        qunsetenv("TMPDIR");
    } else {
        qputenv("TMPDIR", savedTemp);
    }
}

TEST(SelfTest, AFailingCheckIsNamedCountedAndGivesStatusOne) {
    std::vector<SelfCheck> checks = selfChecks();
    // Goes in at index 1, between the first two real checks, to show that a failure in the middle
    // does not stop those after it.
    checks.insert(checks.begin() + 1, {"made to fail", [] { return false; }});
    checks.push_back({"made to fail too", [] { return false; }});
    std::ostringstream out;
    // The status is 1 however many checks fail; the number of failures, here two, appears only in
    // the summary.
    EXPECT_EQ(runChecks(checks, out), 1);
    const std::string text = out.str();
    EXPECT_NE(text.find("  ok   silence run detected\n  FAIL made to fail\n  ok   short pause"),
              std::string::npos)
        << text;
    // The other checks still run, and the summary counts the failures.
    EXPECT_NE(text.find("  ok   batch folder expands to videos\n  FAIL made to fail too\n"
                        "2 self-test(s) FAILED.\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("All self-tests passed."), std::string::npos);

    std::ostringstream one;
    EXPECT_EQ(runChecks({{"alone", [] { return false; }}}, one), 1);
    EXPECT_EQ(one.str(), "  FAIL alone\n1 self-test(s) FAILED.\n");
}

TEST(SelfTest, BinaryRunsWithoutADisplayAndWinsOverCli) {
    // No display variables at all: the self-test must not need one.
    const std::string command =
        std::string{"env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "} + SORVANE_BINARY_PATH +
        " --cli --selftest";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    std::array<char, 256> buffer{};
    // fgets hands over at most 255 characters at a time, so a longer line arrives in pieces that
    // are joined again here.
    while (fgets(buffer.data(), buffer.size(), pipe)) {
        output += buffer.data();
    }
    // pclose returns a wait status, not an exit code, so it has to be taken apart with the macros
    // below. The pipe must be read to its end first, or the child could be cut off while still
    // writing.
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(output.find("All self-tests passed.\n"), std::string::npos) << output;
}

} // namespace
} // namespace sorvane
