#include "platform/notify/DBusNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QVariantMap>

namespace sorvane {

DBusNotifier::DBusNotifier() : m_connection{QDBusConnection::sessionBus()} {}

DBusNotifier::DBusNotifier(const QDBusConnection& connection) : m_connection{connection} {}

void DBusNotifier::requestPermission() {
    // Freedesktop servers show every notice; there is nothing to ask for.
}

void DBusNotifier::post(const QString& identifier, const QString& title, const QString& body) {
    // Each notice is new (replaces_id 0), so the identifier needs no mapping of its own.
    Q_UNUSED(identifier);
    if (!m_connection.isConnected()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // The completion sound is played by Sorvane itself, so the notice stays silent.
    // The desktop entry is installed under the application id; servers find the icon
    // and the user's per-application settings through it.
    const QVariantMap hints{
        {QStringLiteral("suppress-sound"), true},
        {QStringLiteral("desktop-entry"), QStringLiteral("org.sorvane.Sorvane")}};
    call << QStringLiteral("Sorvane") << 0U << QString{} << title << body << QStringList{} << hints
         << -1;
    // The pending reply is dropped: the outcome does not matter to anyone.
    (void)m_connection.asyncCall(call);
}

} // namespace sorvane
