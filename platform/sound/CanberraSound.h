#pragma once
// The completion sound: the freedesktop sound theme's "complete" event, played through
// libcanberra. The context is opened and the sound started on a worker of its own, so
// that a slow or missing sound server never holds up the GUI thread; without a sound
// device nothing plays and nothing is reported. Call from the GUI thread.

#include "platform/sound/SoundPlayer.h"

#include <memory>

namespace sorvane {

class WorkQueue;

class CanberraSound final : public SoundPlayer {
public:
    CanberraSound();
    ~CanberraSound() override;
    CanberraSound(const CanberraSound&) = delete;
    CanberraSound& operator=(const CanberraSound&) = delete;

    void playCompletionSound() override;

    // Blocks until the sounds asked for so far have been handed to libcanberra.
    void waitUntilStarted();

private:
    struct Context;
    std::shared_ptr<Context> m_context; // used on m_queue only
    std::unique_ptr<WorkQueue> m_queue;
};

} // namespace sorvane
