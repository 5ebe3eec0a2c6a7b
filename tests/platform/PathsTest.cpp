#include "platform/files/Paths.h"

#include <gtest/gtest.h>

namespace sorvane::files {
namespace {

TEST(Paths, EveryFileNameSurvivesTheWayThroughQt) {
    const std::string names[] = {
        "/rec/plain.m4a",
        "/rec/caf\xc3\xa9 \xe2\x80\xae"
        "a4m.mp3",                       // valid UTF-8 with a bidi override
        "/rec/\xf0\x9f\x8e\x99 mic.wav", // outside the basic plane
        "/rec/caf\xe9.m4a",              // Latin-1
        "/rec/\xff\xfe\x80.wav",         // no UTF-8 at all
        "/rec/\xc0\xaf.wav",             // an overlong slash
        "/rec/\xed\xa0\x80.wav",         // an encoded surrogate
        "/rec/\xf0\x90\x82.wav",         // a sequence cut short
        "/rec/\xf0\x90\x82\x80\x80.wav", // U+10080 (low half DC80) then a stray byte
    };
    for (const std::string& name : names) {
        const QString shown = fromFsPath(name);
        EXPECT_EQ(toFsPath(shown).native(), name) << name;
    }
    EXPECT_EQ(fromFsPath("/rec/caf\xc3\xa9.m4a"), QStringLiteral("/rec/caf\u00e9.m4a"));
}

TEST(Paths, DisplayedNamesAreIsolatedAndShowWhatTheyHold) {
    const struct {
        std::string path;
        QString shown;
    } cases[] = {
        {"/rec/talk.m4a", QStringLiteral("\u2068talk.m4a\u2069")},
        {"/rec/caf\xc3\xa9 \xe2\x80\xae"
         "a4m.mp3",
         QStringLiteral("\u2068caf\u00e9 <U+202E>a4m.mp3\u2069")},
        {"/rec/a\nb\tc\x7f.wav", QStringLiteral("\u2068a\u240Ab\u2409c\u2421.wav\u2069")},
        {"/rec/caf\xe9.m4a", QStringLiteral("\u2068caf\uFFFD.m4a\u2069")},
        {"/rec/\xf0\x9f\x8e\x99.wav", QStringLiteral("\u2068\U0001F399.wav\u2069")},
        {"/rec/x\xe2\x81\xa6y.wav", QStringLiteral("\u2068x<U+2066>y.wav\u2069")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(displayFileName(fromFsPath(c.path)), c.shown) << c.path;
    }
}

} // namespace
} // namespace sorvane::files
