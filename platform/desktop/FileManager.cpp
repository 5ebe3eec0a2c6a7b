/*
 * Opens files through the desktop's URL handler and shows them selected through a D-Bus call.
 * Showing does not block: the call is sent, and a watcher handles the answer later from the event
 * loop. With no session bus the folder is opened at once; with an error reply, a timeout included,
 * it is opened when the watcher finishes.
 */
#include "platform/desktop/FileManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace sorvane {

namespace {

// A file manager that is not running may be started by D-Bus activation, which takes a
// moment; after this long the folder is opened instead.
constexpr int kShowItemsTimeoutMillis = 5000;

void openFolderOf(const QString& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo{path}.absolutePath()));
}

class DesktopFileManager final : public FileManager {
public:
    void open(const QString& path) override {
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }

    void reveal(const QString& path) override {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            openFolderOf(path);
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        // A URI proper: spaces, '#' and letters beyond ASCII percent-encoded.
        const QString uri =
            QUrl::fromLocalFile(QFileInfo{path}.absoluteFilePath()).toString(QUrl::FullyEncoded);
        // ShowItems takes a list of URIs and a startup id, in this order.
        call << QStringList{uri} << QString{};
        // The watcher has no parent and must outlive this method, so it deletes itself in the
        // handler below. The path is captured by copy for the same reason: the caller's string may
        // be gone by the time the reply comes.
        auto* watcher = new QDBusPendingCallWatcher{bus.asyncCall(call, kShowItemsTimeoutMillis)};
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                         [path](QDBusPendingCallWatcher* finished) {
                             // Only an error leads to the fallback; a normal reply carries no
                             // values to read.
                             if (QDBusPendingReply<> reply = *finished; reply.isError()) {
                                 openFolderOf(path);
                             }
                             finished->deleteLater();
                         });
    }
};

} // namespace

std::shared_ptr<FileManager> makeDesktopFileManager() {
    return std::make_shared<DesktopFileManager>();
}

} // namespace sorvane
