#pragma once
// Completion notices as freedesktop notifications: one org.freedesktop.Notifications
// Notify call per notice, sent asynchronously and never waited for. Without a session
// bus or a notification server the call fails on its own and nobody hears of it.
// The bus connection is injectable so that tests use a private bus. GUI thread.

#include "platform/notify/Notifier.h"

#include <QDBusConnection>

namespace sorvane {

class DBusNotifier final : public Notifier {
public:
    // Notices go to the user's session bus.
    DBusNotifier();
    explicit DBusNotifier(const QDBusConnection& connection);

    void requestPermission() override;
    void post(const QString& identifier, const QString& title, const QString& body) override;

private:
    QDBusConnection m_connection;
};

} // namespace sorvane
