#pragma once
// The completion sound: the freedesktop sound theme's "complete" event through
// libcanberra. Without a sound device nothing plays and nothing fails. GUI thread.

namespace sorvane {

class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual void playCompletionSound() = 0;
};

} // namespace sorvane
