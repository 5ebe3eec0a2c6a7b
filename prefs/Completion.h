#pragma once
// Telling the user that long work has finished: the completion sound, then a notice.
// Fire and forget: nothing is waited for and nothing is reported. GUI thread.

#include "platform/notify/Notifier.h"
#include "platform/sound/SoundPlayer.h"

#include <QString>

namespace sorvane::Completion {

void requestPermission(Notifier& notifier);

// Plays the completion sound at once, then posts a notice with `title` and `body`
// (already localized) under a fresh UUID, so that no notice replaces another.
void notify(SoundPlayer& sound, Notifier& notifier, const QString& title, const QString& body);

} // namespace sorvane::Completion
