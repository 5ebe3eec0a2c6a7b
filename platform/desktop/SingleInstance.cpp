/*
 * Lets a second launch pass its paths to the one already running, over a local socket. A launch
 * first offers its handover; if nobody takes it, it tries the lock file, and the holder of the
 * lock listens. The receiver gathers bytes until a frame is complete, decodes it, answers with one
 * byte and emits the handover. A frame is a four-byte length and a body of magic number, path
 * count, paths, batch flag and batch path. Encoder and decoder must change together, since the two
 * ends are separate processes.
 */
#include "platform/desktop/SingleInstance.h"

#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace sorvane {

namespace {

constexpr quint32 kMagic = 0x53565231; // "SVR1"
// One MiB, checked against the announced length before a frame is accepted.
constexpr quint32 kMaxBody = 1u << 20;
constexpr quint32 kMaxPaths = 1000;
constexpr qsizetype kMaxPathLength = 4096;
constexpr int kReadTimeoutMillis = 2000;
constexpr char kAck = 'K';

// Paths must be absolute because the receiving process may have another working folder.
bool acceptablePath(const QString& path) {
    return !path.isEmpty() && path.size() <= kMaxPathLength && QDir::isAbsolutePath(path) &&
           !path.contains(QChar{0});
}

// QDataStream would reserve room for any element count it reads; the count is checked
// here first, and strings are read in bounded chunks by QDataStream itself.
bool readPaths(QDataStream& in, QStringList& paths) {
    quint32 count = 0;
    in >> count;
    // The stream's status is tested after each read, since a short read leaves a default value
    // rather than failing loudly.
    if (in.status() != QDataStream::Ok || count > kMaxPaths) {
        return false;
    }
    for (quint32 i = 0; i < count; ++i) {
        QString path;
        in >> path;
        if (in.status() != QDataStream::Ok || !acceptablePath(path)) {
            return false;
        }
        paths.append(path);
    }
    return true;
}

std::optional<quint32> bodyLength(const QByteArray& frame) {
    // Absent means that the four length bytes have not all arrived, which is no error while a
    // frame is still being received.
    if (frame.size() < 4) {
        return std::nullopt;
    }
    QDataStream in{frame};
    quint32 length = 0;
    in >> length;
    return length;
}

} // namespace

QByteArray encodeHandover(const Handover& handover) {
    QByteArray body;
    {
        QDataStream out{&body, QIODevice::WriteOnly};
        // A fixed stream version keeps the string encoding the same when the two processes run
        // with different Qt releases.
        out.setVersion(QDataStream::Qt_6_0);
        out << kMagic << static_cast<quint32>(handover.openPaths.size());
        for (const QString& path : handover.openPaths) {
            out << path;
        }
        // Flag and path are both written even without a batch, so the layout does not vary. An
        // empty handover has a body of 4 + 4 + 1 + 4 = 13 bytes and a frame of 17.
        out << handover.batchPath.has_value() << handover.batchPath.value_or(QString{});
    }
    QByteArray frame;
    QDataStream{&frame, QIODevice::WriteOnly} << static_cast<quint32>(body.size());
    return frame + body;
}

std::optional<Handover> decodeHandover(const QByteArray& frame) {
    const std::optional<quint32> length = bodyLength(frame);
    // The length must match the frame exactly; a partial frame is refused here, so callers collect
    // all of it first.
    if (!length || *length > kMaxBody || frame.size() != 4 + static_cast<qsizetype>(*length)) {
        return std::nullopt;
    }
    QDataStream in{frame.mid(4)};
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    in >> magic;
    Handover handover;
    if (in.status() != QDataStream::Ok || magic != kMagic || !readPaths(in, handover.openPaths)) {
        return std::nullopt;
    }
    bool hasBatch = false;
    QString batch;
    in >> hasBatch >> batch;
    // Bytes left over after the last field make the frame invalid too.
    if (in.status() != QDataStream::Ok || !in.atEnd()) {
        return std::nullopt;
    }
    // Flag and path must agree: a set flag needs an acceptable path, and a cleared one needs an
    // empty path.
    if (hasBatch) {
        if (!acceptablePath(batch)) {
            return std::nullopt;
        }
        handover.batchPath = batch;
    } else if (!batch.isEmpty()) {
        return std::nullopt;
    }
    return handover;
}

bool peerIsSameUser(qintptr socketDescriptor) {
    if (socketDescriptor < 0) {
        return false;
    }
    // The kernel supplies these credentials for a connected Unix socket, so they do not depend on
    // anything the peer sends.
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials,
                   &size) != 0 ||
        size != sizeof credentials) {
        return false;
    }
    return credentials.uid == getuid();
}

// m_lock is built from m_socketPath, not from the moved-from parameter, so m_socketPath has to be
// declared before it in the class.
SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject{parent}, m_socketPath{std::move(socketPath)}, m_lock{m_socketPath + ".lock"} {
    // A lock is stale only when the process that took it is gone, however long it runs.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::tempPath();
    }
    // The user id in the name keeps users apart when the shared temporary folder is used.
    return folder + QStringLiteral("/sorvane-%1.socket").arg(getuid());
}

// Blocks the calling thread. The timeout applies to each wait separately, for connecting, writing
// and the answer, so the whole can take longer than one timeout.
bool SingleInstance::offer(const Handover& handover, int timeoutMillis) const {
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMillis) || !peerIsSameUser(socket.socketDescriptor())) {
        return false;
    }
    socket.write(encodeHandover(handover));
    if (!socket.waitForBytesWritten(timeoutMillis)) {
        return false;
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(timeoutMillis)) {
            return false;
        }
    }
    // Only the acknowledgement counts as success; a receiver that refuses the frame closes the
    // connection without sending it.
    return socket.read(1) == QByteArray{1, kAck};
}

// False means that another process took the handover and this launch is not needed; true means
// that this one should carry on.
bool SingleInstance::becomePrimary(const Handover& handover) {
    if (offer(handover)) {
        return false;
    }
    if (!m_lock.tryLock(0)) {
        // Another launch holds the lock: it is running or about to listen.
        for (int attempt = 0; attempt < 20; ++attempt) {
            // Covers the gap between another launch taking the lock and opening its socket. The
            // pauses alone add up to 20 times 100 ms, two seconds, and each attempt may add its
            // own waits.
            if (offer(handover, 250)) {
                return false;
            }
            QThread::msleep(100);
        }
        // It never answered; run on our own rather than lose the user's files.
        return true;
    }
    // Without the socket this window still works; later launches then open their own.
    (void)listen();
    return true;
}

bool SingleInstance::listen() {
    if (m_server) {
        return true;
    }
    // The lock may already be held from becomePrimary; when listen is called by itself it is taken
    // here. It must come before the removal below, which would otherwise cut off a running
    // instance.
    if (!m_lock.isLocked() && !m_lock.tryLock(0)) {
        return false;
    }
    // Holding the lock, any socket file left behind belongs to a run that is gone.
    QLocalServer::removeServer(m_socketPath);
    auto* server = new QLocalServer{this};
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(m_socketPath)) {
        delete server;
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, [this, server] {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            accept(socket);
        }
    });
    m_server = server;
    return true;
}

void SingleInstance::accept(QLocalSocket* socket) {
    // Connected before any abort, so that a refused socket is also freed once it disconnects.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!peerIsSameUser(socket->socketDescriptor())) {
        socket->abort();
        return;
    }
    // A peer that sends too little or too slowly is dropped.
    QTimer::singleShot(kReadTimeoutMillis, socket, [socket] { socket->abort(); });
    // One frame can arrive over several readyRead signals. The buffer is shared with the handler
    // so that it outlives this method and goes when the connection does.
    auto frame = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, socket, [this, socket, frame] {
        frame->append(socket->readAll());
        const std::optional<quint32> length = bodyLength(*frame);
        if (!length) {
            return;
        }
        const qsizetype expected = 4 + static_cast<qsizetype>(*length);
        // Checked as soon as the length is known, so an oversized frame is dropped without waiting
        // for its body.
        if (*length > kMaxBody || frame->size() > expected) {
            socket->abort();
            return;
        }
        if (frame->size() < expected) {
            return;
        }
        const std::optional<Handover> handover = decodeHandover(*frame);
        if (!handover) {
            socket->abort();
            return;
        }
        // The answer is sent after decoding but before the signal, so the other launch does not
        // wait while the receivers of the signal open the paths.
        socket->write(&kAck, 1);
        socket->flush();
        socket->disconnectFromServer();
        emit received(*handover);
    });
}

} // namespace sorvane
