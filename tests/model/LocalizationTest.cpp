/*
 * Checks the string lookup and formatting functions in l10n, then checks the table behind them
 * against the program's own sources. The first tests call the functions directly and walk the
 * table for order and form. The last one reads every .cpp and .h file under a fixed set of source
 * folders, collects the calls that pass a literal key, and compares each call with the table entry
 * of that key. It depends on SORVANE_SOURCE_DIR naming the source root at build time, so a new
 * top-level folder has to be added to the scan by hand.
 */
#include "model/Localization.h"
#include "model/Records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace sorvane {
namespace {

TEST(Localization, LookupAndMissingKey) {
    // A key that is not in the table comes back as its own text. The inequality checks here and at
    // the end of the file rely on this to tell a found entry from a missing one.
    EXPECT_EQ(l10n::text("no.such.key"), "no.such.key");
    EXPECT_NE(l10n::text("error.noAudio"), "error.noAudio");
    // With no format to fill, the argument 3 is dropped and the key is returned unchanged.
    EXPECT_EQ(l10n::format("no.such.key", 3), "no.such.key");
}

TEST(Localization, FillHandlesPlaceholders) {
    // Each argument carries a type letter that must agree with its placeholder, so "%s" given a
    // 'd' argument is refused. Numbered placeholders pick by position from 1: "%2$s then %1$s"
    // with a and b gives "b then a".
    const struct {
        const char* format;
        std::vector<l10n::Arg> args;
        const char* expected; // nullptr: must refuse
    } cases[] = {
        {"%s dB", {{'s', "-35"}}, "-35 dB"},
        {"%d %%", {{'d', "42"}}, "42 %"},
        {"−%d%%", {{'d', "37"}}, "−37%"},
        {"%2$s then %1$s", {{'s', "a"}, {'s', "b"}}, "b then a"},
        {"plain", {}, "plain"},
        {"%s", {}, nullptr},
        {"%s", {{'d', "1"}}, nullptr},
        {"%d", {{'s', "x"}}, nullptr},
        {"%f", {{'s', "x"}}, nullptr},
        {"%", {}, nullptr},
        {"%s", {{'s', "%d %s"}}, "%d %s"}, // arguments are never read as formats
    };
    for (const auto& c : cases) {
        // Starts false, so the cases with an expected text pass only if fill sets it to true.
        bool ok = false;
        const std::string out = l10n::fill(c.format, c.args, &ok);
        if (c.expected) {
            EXPECT_TRUE(ok) << c.format;
            EXPECT_EQ(out, c.expected) << c.format;
        } else {
            // Only the refusal is checked; the text returned with it is left open.
            EXPECT_FALSE(ok) << c.format;
        }
    }
}

TEST(Localization, TableIsSortedUniqueAndWellFormed) {
    const auto table = l10n::table();
    // Starts at 1 to compare each key with the one before it. The strict less-than rules out
    // duplicates as well as disorder.
    for (size_t i = 1; i < table.size(); ++i) {
        EXPECT_LT(table[i - 1].key, table[i].key) << "table out of order at " << table[i].key;
    }
    for (const auto& e : table) {
        // "?" stands for a text whose placeholders cannot be read, so no entry may have it as its
        // signature.
        EXPECT_NE(l10n::signature(e.text), "?") << e.key;
        EXPECT_FALSE(e.text.empty()) << e.key;
    }
}

// A call site of the table found in the sources: the key and how many arguments follow.
struct CallSite {
    std::string file;
    std::string key;
    bool isFormat;
    size_t argumentCount;
};

// Counts the top-level arguments after the key, from just after the key's closing quote.
size_t countArguments(const std::string& src, size_t at) {
    // Depth of brackets opened since the key. Commas count only at depth 0: after the key, ", f(a,
    // b), c)" gives 2, as the comma inside f is at depth 1.
    size_t depth = 0;
    size_t count = 0;
    bool inString = false;
    bool inChar = false;
    for (size_t i = at; i < src.size(); ++i) {
        const char c = src[i];
        if (inString || inChar) {
            // Skips the escaped character, so that an escaped quote does not end the literal
            // early.
            if (c == '\\') {
                ++i;
            } else if ((inString && c == '"') || (inChar && c == '\'')) {
                inString = inChar = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '\'') {
            inChar = true;
        } else if (c == '(' || c == '{' || c == '[') {
            ++depth;
        } else if (c == ')' || c == '}' || c == ']') {
            // A closing bracket at depth 0 belongs to the l10n call itself, so the argument list
            // ends here.
            if (depth == 0) {
                return count;
            }
            --depth;
        } else if (c == ',' && depth == 0) {
            ++count;
        }
    }
    return count;
}

// Finds the calls by plain text search, not by parsing. A call such as l10n::format("file.suffix",
// c.base) yields the key file.suffix, isFormat true and one argument.
std::vector<CallSite> scanSources() {
    std::vector<CallSite> sites;
    const std::filesystem::path root{SORVANE_SOURCE_DIR};
    for (const char* dir :
         {"model", "engine", "platform", "app", "batch", "workflow", "prefs", "ui"}) {
        // The directory iterator throws on a folder that does not exist, so absent ones are passed
        // over first.
        if (!std::filesystem::exists(root / dir)) {
            continue;
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root / dir)) {
            const auto ext = entry.path().extension();
            if (ext != ".cpp" && ext != ".h") {
                continue;
            }
            std::ifstream in{entry.path()};
            std::stringstream buffer;
            buffer << in.rdbuf();
            const std::string src = buffer.str();
            // Both markers include the opening quote, so a call whose key is put together at run
            // time is not collected.
            for (const auto& [marker, isFormat] :
                 {std::pair{std::string{"l10n::text(\""}, false},
                  std::pair{std::string{"l10n::format(\""}, true}}) {
                for (size_t at = src.find(marker); at != std::string::npos;
                     at = src.find(marker, at + 1)) {
                    const size_t keyStart = at + marker.size();
                    const size_t keyEnd = src.find('"', keyStart);
                    sites.push_back({entry.path().filename().string(),
                                     src.substr(keyStart, keyEnd - keyStart), isFormat,
                                     countArguments(src, keyEnd + 1)});
                }
            }
        }
    }
    return sites;
}

TEST(Localization, EveryKeyTheCodeLooksUpIsInTheTableWithMatchingArguments) {
    std::map<std::string, std::string> table;
    for (const auto& e : l10n::table()) {
        table[std::string{e.key}] = std::string{e.text};
    }
    const auto sites = scanSources();
    // Guards against a wrong source root: with no call sites found, the loop below would pass
    // without checking anything.
    EXPECT_GT(sites.size(), 5u);
    for (const auto& site : sites) {
        SCOPED_TRACE(site.file + ": " + site.key);
        const auto it = table.find(site.key);
        // Must stop the test here, because the next line dereferences the iterator.
        ASSERT_NE(it, table.end()) << "key missing from the table";
        const std::string sig = l10n::signature(it->second);
        if (site.isFormat) {
            // A signature holds one character per argument the format takes, so its length is
            // compared with the number of arguments at the call.
            EXPECT_EQ(sig.size(), site.argumentCount) << "placeholders do not match the arguments";
        } else {
            EXPECT_TRUE(sig.empty()) << "a format looked up as plain text";
        }
    }
    // Keys built at run time.
    for (Sensitivity s : allSensitivities) {
        EXPECT_NE(title(s), "sensitivity." + std::string{rawValue(s)});
        EXPECT_NE(hint(s), "sensitivity." + std::string{rawValue(s)} + ".hint");
    }
}

} // namespace
} // namespace sorvane
