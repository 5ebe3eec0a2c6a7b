#include "platform/sound/CanberraSound.h"

#include "platform/queue/WorkQueue.h"

#include <canberra.h>

namespace sorvane {

struct CanberraSound::Context {
    ca_context* handle{nullptr};
    bool failed{false};

    ~Context() {
        if (handle) {
            ca_context_destroy(handle);
        }
    }

    // Opens the context once; after a failure it stays silent for good.
    ca_context* get() {
        if (handle || failed) {
            return handle;
        }
        if (ca_context_create(&handle) != CA_SUCCESS) {
            handle = nullptr;
            failed = true;
            return nullptr;
        }
        ca_context_change_props(handle, CA_PROP_APPLICATION_NAME, "Sorvane", CA_PROP_APPLICATION_ID,
                                "org.sorvane.Sorvane", nullptr);
        if (ca_context_open(handle) != CA_SUCCESS) {
            ca_context_destroy(handle);
            handle = nullptr;
            failed = true;
        }
        return handle;
    }
};

CanberraSound::CanberraSound()
    : m_context{std::make_shared<Context>()}, m_queue{std::make_unique<WorkQueue>("sound")} {}

CanberraSound::~CanberraSound() {
    // Let a sound asked for just before quitting start; it then plays on its own.
    m_queue->drain();
}

void CanberraSound::playCompletionSound() {
    m_queue->post([context = m_context] {
        if (ca_context* handle = context->get()) {
            // No device, no theme, no such event: the result is of no interest.
            (void)ca_context_play(handle, 0, CA_PROP_EVENT_ID, "complete",
                                  CA_PROP_EVENT_DESCRIPTION, "Sorvane finished its work", nullptr);
        }
    });
}

void CanberraSound::waitUntilStarted() {
    m_queue->drain();
}

} // namespace sorvane
