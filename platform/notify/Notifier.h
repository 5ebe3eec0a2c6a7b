#pragma once
// Completion notices: freedesktop notifications over D-Bus in the real adapter. Without
// a notification server nothing fails and nothing is reported. GUI thread.

#include <QString>

namespace sorvane {

class Notifier {
public:
    virtual ~Notifier() = default;
    // Asking for permission is a no-op on freedesktop desktops; kept for the callers.
    virtual void requestPermission() = 0;
    // Posts one notice at once; `identifier` is unique per notice, nothing replaces it.
    virtual void post(const QString& identifier, const QString& title, const QString& body) = 0;
};

} // namespace sorvane
