/*
 * Fills the service record with the desktop adapters. The four shared ones are built at once,
 * while a player is built only when makePlayer is called, a new one for each call.
 */
#include "platform/Services.h"

#include "platform/notify/DBusNotifier.h"
#include "platform/player/QtPlayer.h"
#include "platform/recent/XbelRecentDocuments.h"
#include "platform/settings/QSettingsStore.h"
#include "platform/sound/CanberraSound.h"

namespace sorvane {

Services makeDesktopServices() {
    return Services{
        .store = std::make_shared<QSettingsStore>(),
        .notifier = std::make_shared<DBusNotifier>(),
        .sound = std::make_shared<CanberraSound>(),
        .recent = std::make_shared<XbelRecentDocuments>(),
        .makePlayer = [] { return std::unique_ptr<Player>{std::make_unique<QtPlayer>()}; },
    };
}

} // namespace sorvane
