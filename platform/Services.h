#pragma once
// The host services the models use, handed in rather than reached through globals so
// that tests can replace every one of them.

#include "platform/notify/Notifier.h"
#include "platform/player/Player.h"
#include "platform/recent/RecentDocuments.h"
#include "platform/settings/PreferenceStore.h"
#include "platform/sound/SoundPlayer.h"

#include <functional>
#include <memory>

namespace sorvane {

struct Services {
    std::shared_ptr<PreferenceStore> store;
    std::shared_ptr<Notifier> notifier;
    std::shared_ptr<SoundPlayer> sound;
    std::shared_ptr<RecentDocuments> recent;
    // Makes the preview player; AppModel calls it once and owns the result.
    std::function<std::unique_ptr<Player>()> makePlayer;
};

// The real adapters of a Linux desktop, with the preference store at its usual place.
[[nodiscard]] Services makeDesktopServices();

} // namespace sorvane
