#include "app/SelfTest.h"

#include <gtest/gtest.h>

#include <QDir>

#include <array>
#include <cstdio>
#include <sstream>
#include <sys/wait.h>

namespace sorvane {
namespace {

int countSelfTestFolders() {
    return static_cast<int>(QDir{QDir::tempPath()}
                                .entryList({"sorvane-selftest-*"}, QDir::AllEntries | QDir::Hidden)
                                .size());
}

TEST(SelfTest, AllChecksPassWithTheirLines) {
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
    for (const char* name : names) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line, std::string{"  ok   "} + name);
    }
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "All self-tests passed.");
    EXPECT_FALSE(std::getline(lines, line));
    EXPECT_EQ(countSelfTestFolders(), foldersBefore);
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
    while (fgets(buffer.data(), buffer.size(), pipe)) {
        output += buffer.data();
    }
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(output.find("All self-tests passed.\n"), std::string::npos) << output;
}

} // namespace
} // namespace sorvane
