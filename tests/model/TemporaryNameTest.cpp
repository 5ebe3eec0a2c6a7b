/*
 * Checks the names of temporary files placed beside a destination, both how they are built and how
 * they are recognised again. The two halves must agree on one form: a leading dot, the
 * destination's stem, a fixed marker, six letters or digits and the extension.
 */
#include "model/TemporaryName.h"

#include <gtest/gtest.h>

#include <string>

namespace sorvane {
namespace {

// A long stem is cut to fit. For "abcdefgh.m4a" at 24, the dot, ".sorvane-XXXXXX" and ".m4a" take
// 1 + 15 + 4 = 20, which leaves 4 for "abcd".
TEST(TemporaryName, PatternBesideTheDestination) {
    const struct {
        std::string destination;
        std::size_t maxLength;
        std::string expected;
    } cases[] = {
        {"talk.m4a", 255, ".talk.sorvane-XXXXXX.m4a"},
        {"talk", 255, ".talk.sorvane-XXXXXX"},
        {".hidden.mp4", 255, "..hidden.sorvane-XXXXXX.mp4"},
        {"a.b.mov", 255, ".a.b.sorvane-XXXXXX.mov"},
        {"abcdefgh.m4a", 24, ".abcd.sorvane-XXXXXX.m4a"},   // shortened to fit
        {"ab.verylongextension", 20, ".ab.sorvane-XXXXXX"}, // no room for the extension
    };
    for (const auto& c : cases) {
        const TemporaryNamePattern pattern = temporaryNameFor(c.destination, c.maxLength);
        EXPECT_EQ(pattern.name, c.expected) << c.destination;
        EXPECT_LE(pattern.name.size(), c.maxLength);
        // markerAt is the offset of the six X characters: 14 for ".talk.sorvane-XXXXXX.m4a".
        EXPECT_EQ(pattern.name.substr(pattern.markerAt, 6), "XXXXXX");
    }
}

// A name can have the general form without belonging to "talk.m4a": both the stem and the
// extension must match as well.
TEST(TemporaryName, RecognisesOnlyItsOwnForm) {
    const struct {
        std::string name;
        bool temporary;
        bool forTalk; // of the destination "talk.m4a"
    } cases[] = {
        {".talk.sorvane-Ab12Cd.m4a", true, true},
        {".talk.sorvane-Ab12Cd", true, false},
        {".other.sorvane-Ab12Cd.m4a", true, false},
        {".talk.sorvane-Ab12C.m4a", false, false},    // five characters
        {".talk.sorvane-Ab12C_.m4a", false, false},   // not a letter or digit
        {"talk.sorvane-Ab12Cd.m4a", false, false},    // not hidden
        {".talk.sorvane-Ab12Cd.m4a.x", false, false}, // something after the extension
        {".talk.m4a", false, false},
        {"talk.m4a", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isTemporaryName(c.name), c.temporary) << c.name;
        EXPECT_EQ(isTemporaryNameFor(c.name, "talk.m4a"), c.forTalk) << c.name;
    }
}

} // namespace
} // namespace sorvane
