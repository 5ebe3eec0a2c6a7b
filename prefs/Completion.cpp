/*
 * Holds no state: both functions only forward to the objects passed in, which must stay alive for
 * the call.
 */
#include "prefs/Completion.h"

#include <QUuid>

namespace sorvane::Completion {

void requestPermission(Notifier& notifier) {
    notifier.requestPermission();
}

void notify(SoundPlayer& sound, Notifier& notifier, const QString& title, const QString& body) {
    sound.playCompletionSound();
    notifier.post(QUuid::createUuid().toString(QUuid::WithoutBraces), title, body);
}

} // namespace sorvane::Completion
