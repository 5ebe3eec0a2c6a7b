/*
 * Checks how file suffixes are classed as recordings and as sound only, and the form of the table
 * of suffixes. Each case asks both questions of one suffix, then the table is checked for order,
 * repeats and permitted characters.
 */
#include "model/MediaSuffixes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace sorvane {
namespace {

// Case is ignored, but the rest must match exactly: a leading dot, a trailing space, a shortened
// "mp" or a longer "mp33" is no recording.
TEST(MediaSuffixes, TellRecordingsAndSoundOnlyOnesInAnyCase) {
    const struct {
        const char* suffix;
        bool recording;
        bool soundOnly;
    } cases[] = {
        {"mp3", true, true},    {"MP3", true, true},    {"mp2", true, true},
        {"w64", true, true},    {"W64", true, true},    {"wav", true, true},
        {"opus", true, true},   {"m4a", true, true},    {"mp4", true, false},
        {"Mov", true, false},   {"mkv", true, false},   {"ogg", true, false}, // may hold Theora
        {"webm", true, false},  {"txt", false, false},  {"", false, false},
        {".mp3", false, false}, {"mp3 ", false, false}, {"mp", false, false},
        {"mp33", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isRecordingSuffix(c.suffix), c.recording) << '"' << c.suffix << '"';
        EXPECT_EQ(isSoundOnlySuffix(c.suffix), c.soundOnly) << '"' << c.suffix << '"';
    }
}

TEST(MediaSuffixes, TheTableIsSortedLowerCaseAndHoldsEachSuffixOnce) {
    const auto table = mediaSuffixes();
    ASSERT_FALSE(table.empty());
    EXPECT_TRUE(std::is_sorted(table.begin(), table.end(),
                               [](const auto& a, const auto& b) { return a.suffix < b.suffix; }));
    // std::is_sorted accepts equal neighbours, so repeats need this second check. In a sorted
    // table equal suffixes are adjacent.
    EXPECT_EQ(std::adjacent_find(table.begin(), table.end(),
                                 [](const auto& a, const auto& b) { return a.suffix == b.suffix; }),
              table.end());
    for (const MediaSuffix& m : table) {
        const std::string s{m.suffix};
        // std::all_of is true for an empty string, so emptiness is checked separately.
        EXPECT_FALSE(s.empty());
        EXPECT_TRUE(std::all_of(s.begin(), s.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        })) << s;
    }
}

} // namespace
} // namespace sorvane
