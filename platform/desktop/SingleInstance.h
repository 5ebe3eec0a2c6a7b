#pragma once
// Keeps Sorvane to one window per user. A launch first offers its files to a running
// instance over a local socket in the user's runtime folder; when one takes them the
// launch ends. Otherwise it becomes the running instance: it holds a lock file (so that
// launches started together elect exactly one) and listens for later launches.
// Both ends check that the peer runs as the same user, and a message that is not a
// well-formed handover of absolute paths is refused whole. GUI thread, except that
// offer() only blocks its own thread and may run on any.

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace sorvane {

// What a later launch hands over: the files to open and the optional batch path.
struct Handover {
    QStringList openPaths{};
    std::optional<QString> batchPath{};

    friend bool operator==(const Handover&, const Handover&) = default;
};

// The wire form: a length, a magic word, then the paths. decode() refuses anything that is
// not exactly one such frame of absolute, NUL-free paths within the size limits.
[[nodiscard]] QByteArray encodeHandover(const Handover& handover);
[[nodiscard]] std::optional<Handover> decodeHandover(const QByteArray& frame);

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // `socketPath` is the full path of the socket; the lock file sits beside it.
    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // "<runtime folder>/sorvane-<uid>.socket"; the runtime folder is private to the user.
    [[nodiscard]] static QString defaultSocketPath();

    // Hands `handover` to the instance listening at the socket. True when it took it.
    [[nodiscard]] bool offer(const Handover& handover, int timeoutMillis = 1000) const;

    // Offers the handover to a running instance; when none takes it, becomes the running
    // instance. True when this process should go on to show its window.
    [[nodiscard]] bool becomePrimary(const Handover& handover);

    // Starts listening (after taking the lock), replacing a socket left by a crashed run.
    [[nodiscard]] bool listen();

signals:
    void received(const sorvane::Handover& handover);

private:
    void accept(QLocalSocket* socket);

    QString m_socketPath;
    QLockFile m_lock;
    QLocalServer* m_server{nullptr};
};

// Whether the process at the other end of a connected local socket runs as this user.
[[nodiscard]] bool peerIsSameUser(qintptr socketDescriptor);

} // namespace sorvane

Q_DECLARE_METATYPE(sorvane::Handover)
