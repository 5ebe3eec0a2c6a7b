#pragma once
// The built-in self-test of the pure logic: nine fixed checks, one line each on the
// given stream, then a summary. Needs no display, no media and no user settings.

#include <ostream>

namespace sorvane {

// Runs the checks and returns the process status: 0 when all passed, 1 otherwise.
[[nodiscard]] int runSelfTest(std::ostream& out);

} // namespace sorvane
