#pragma once
// The built-in self-test of the pure logic: nine fixed checks, one line each on the
// given stream, then a summary. Needs no display, no media and no user settings.

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace sorvane {

struct SelfCheck {
    std::string name;
    std::function<bool()> passes;
};

// The nine checks, in the order they run.
[[nodiscard]] std::vector<SelfCheck> selfChecks();

// Runs `checks` in order: "  ok   <name>" or "  FAIL <name>" each, then "All self-tests
// passed." or "<N> self-test(s) FAILED."; returns 0 when all passed, 1 otherwise.
[[nodiscard]] int runChecks(const std::vector<SelfCheck>& checks, std::ostream& out);

// runChecks over selfChecks(): the process status of "--selftest".
[[nodiscard]] int runSelfTest(std::ostream& out);

} // namespace sorvane
