// Notices over D-Bus, against a private bus with a notification server of the test's own.
// Skipped where no private bus can be started.
#include "platform/notify/DBusNotifier.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace sorvane {
namespace {

// A stand-in for the desktop's notification server; records every Notify call.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Filled by position in Notify, so the fields must stay in the order used there.
    struct Call {
        QString appName;
        uint replacesId;
        QString summary;
        QString body;
        QVariantMap hints;
        int timeout;
    };
    // In order of arrival; the tests read it directly once the event loop has run.
    QList<Call> calls;

public slots:
    // Exported to the bus by its name and parameter types, so both must match the Notify method of
    // the desktop notification interface. The icon and the actions are accepted to complete the
    // signature, but not recorded.
    uint Notify(const QString& appName, uint replacesId, const QString& /*icon*/,
                const QString& summary, const QString& body, const QStringList& /*actions*/,
                const QVariantMap& hints, int timeout) {
        calls.append({appName, replacesId, summary, body, hints, timeout});
        // Gives each notice its own id, 1 for the first and 2 for the second.
        return static_cast<uint>(calls.size());
    }
};

// A session bus of the test's own, started with dbus-daemon and stopped at the end.
class PrivateBus {
public:
    // Any step that fails returns early and leaves the address empty, which the tests read as "no
    // bus available".
    PrivateBus() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty() || !m_dir.isValid()) {
            return;
        }
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file{config};
        if (!file.open(QIODevice::WriteOnly)) {
            return;
        }
        file.write(
            QStringLiteral(
                R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                .arg(m_dir.path())
                .toUtf8());
        // Closing writes out what is buffered, so the daemon finds the whole configuration when it
        // starts.
        file.close();
        // Without --nofork the daemon would detach, and the QProcess could no longer stop it.
        // --print-address makes it write the address to connect to on its standard output.
        m_daemon.start(daemon, {QStringLiteral("--config-file=") + config,
                                QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!m_daemon.waitForStarted(5000)) {
            return;
        }
        // Waits until a whole line is there, as output may arrive in pieces. The loop also ends
        // when nothing comes for five seconds or the process has gone.
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(5000)) {
        }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    // Qt keeps named connections open until they are closed by name, so both are dropped before
    // their daemon is stopped. A test that connects under another name has to close it itself.
    ~PrivateBus() {
        QDBusConnection::disconnectFromBus(QStringLiteral("server"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            m_daemon.waitForFinished(5000);
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    [[nodiscard]] const QString& address() const { return m_address; }
    // The name identifies the connection within the whole process; use "server" or "client", which
    // the destructor closes.
    [[nodiscard]] QDBusConnection connect(const QString& name) const {
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    // Declared before the process so that it is destroyed after it: the folder holds the
    // configuration and the bus socket.
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

TEST(DBusNotifier, PostsOneNotifyCallPerNoticeToTheServer) {
    PrivateBus bus;
    if (bus.address().isEmpty()) {
        GTEST_SKIP() << "no private D-Bus session could be started (dbus-daemon missing?)";
    }
    QDBusConnection server = bus.connect(QStringLiteral("server"));
    ASSERT_TRUE(server.isConnected());
    NotificationServer notifications;
    ASSERT_TRUE(server.registerObject(QStringLiteral("/org/freedesktop/Notifications"),
                                      &notifications, QDBusConnection::ExportAllSlots));
    // The name is claimed after the object is registered, so a call sent to the service finds
    // something to answer it.
    ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.Notifications")));

    DBusNotifier notifier{bus.connect(QStringLiteral("client"))};
    notifier.requestPermission();
    notifier.post(QStringLiteral("id-1"), QStringLiteral("Saved"), QStringLiteral("talk.m4a"));
    notifier.post(QStringLiteral("id-2"), QStringLiteral("Saved"), QStringLiteral("other.m4a"));
    // The server lives in this same thread, so its slot runs only while the event loop does.
    // Waiting this way lets the calls be delivered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifications.calls.size() == 2; }, 5000));

    const NotificationServer::Call& first = notifications.calls[0];
    EXPECT_EQ(first.appName, QStringLiteral("Sorvane"));
    EXPECT_EQ(first.replacesId, 0U) << "a new notice each time, never a replacement";
    EXPECT_EQ(first.summary, QStringLiteral("Saved"));
    EXPECT_EQ(first.body, QStringLiteral("talk.m4a"));
    // In the notification protocol, -1 leaves the display time to the server.
    EXPECT_EQ(first.timeout, -1);
    EXPECT_EQ(first.hints.value(QStringLiteral("suppress-sound")), QVariant{true});
    // The name the desktop entry is installed under.
    EXPECT_EQ(first.hints.value(QStringLiteral("desktop-entry")),
              QVariant{QStringLiteral("org.sorvane.Sorvane")});
    EXPECT_EQ(notifications.calls[1].body, QStringLiteral("other.m4a"));
}

TEST(DBusNotifier, WithoutAServerOrABusNothingFails) {
    PrivateBus bus;
    if (!bus.address().isEmpty()) {
        // A bus on which nobody serves notifications: the call fails on its own.
        DBusNotifier notifier{bus.connect(QStringLiteral("client"))};
        notifier.post(QStringLiteral("id"), QStringLiteral("t"), QStringLiteral("b"));
        // Gives the error reply time to come back while the notifier still exists.
        QTest::qWait(50);
    }
    // No socket exists at this path, so the notifier is given a connection that was never
    // established.
    DBusNotifier unconnected{QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/sorvane-test-bus"), QStringLiteral("nowhere"))};
    unconnected.post(QStringLiteral("id"), QStringLiteral("t"), QStringLiteral("b"));
    QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
    // There is nothing to compare: the test passes by getting here without a crash or a hang.
    SUCCEED();
}

} // namespace
} // namespace sorvane

#include "NotifierTest.moc"
