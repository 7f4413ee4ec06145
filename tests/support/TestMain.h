// Shared start of the test programs: environment defaults that keep tests off the real desktop.
#pragma once

#include <cstdlib>

namespace dodad::test {

// Tests draw offscreen unless the caller chose a platform; gtest_discover_tests runs the programs too.
inline void PrepareEnvironment() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

} // namespace dodad::test
