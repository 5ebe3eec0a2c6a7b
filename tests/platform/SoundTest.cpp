// The completion sound where there may be no sound device at all: nothing fails.
#include "platform/sound/CanberraSound.h"

#include <gtest/gtest.h>

namespace sorvane {
namespace {

TEST(CanberraSound, PlayingWithoutADeviceReturnsAndReportsNothing) {
    CanberraSound sound;
    sound.playCompletionSound();
    sound.playCompletionSound();
    sound.waitUntilStarted();
    SUCCEED();
}

} // namespace
} // namespace sorvane
