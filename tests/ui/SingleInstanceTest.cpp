// A second launch hands its files to the running instance over the local socket; odd
// messages are refused whole.
#include "platform/desktop/SingleInstance.h"

#include <QDataStream>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace sorvane {
namespace {

// Puts a four-byte length in front of the body, so a test can send a frame whose length is right
// and whose content alone is wrong.
QByteArray framed(const QByteArray& body) {
    QByteArray frame;
    // The cast fixes the prefix at four bytes, whatever the width of size(). QDataStream writes
    // big-endian by default, so a 12-byte body gets 00 00 00 0c.
    QDataStream{&frame, QIODevice::WriteOnly} << static_cast<quint32>(body.size());
    return frame + body;
}

TEST(Handover, RoundTripsAndRefusesMalformedFrames) {
    // The newline inside the second path has to survive, which rules out an encoding that splits
    // paths on line breaks.
    const Handover h{.openPaths = {"/home/u/talk.mp4", "/home/u/line\nbreak.wav"},
                     .batchPath = "/home/u/Podcast"};
    EXPECT_EQ(decodeHandover(encodeHandover(h)), h);
    // An empty handover is a valid message: decoding must give a value, since an empty optional
    // would not equal Handover{}.
    EXPECT_EQ(decodeHandover(encodeHandover({})), Handover{});

    const QByteArray good = encodeHandover(h);
    struct Case {
        const char* name;
        QByteArray frame;
    };
    // The path cases go through encodeHandover, so their frames are well formed and decoding must
    // refuse them for the path itself. "huge count" carries a correct length prefix from framed,
    // which leaves only its body to object to, while "huge length" supplies its own prefix.
    const Case cases[] = {
        {"empty", QByteArray{}},
        {"truncated", good.left(good.size() - 3)},
        {"trailing bytes", good + "x"},
        {"wrong magic", framed(QByteArray{"HELLO, WORLD"})},
        {"relative path", encodeHandover({.openPaths = {"talk.mp4"}})},
        {"relative batch", encodeHandover({.batchPath = "Podcast"})},
        {"empty path", encodeHandover({.openPaths = {""}})},
        {"NUL in path", encodeHandover({.openPaths = {QString{"/a"} + QChar{0} + "b"}})},
        {"huge length", QByteArray::fromHex("7fffffff53565231")},
        {"huge count", framed(QByteArray::fromHex("53565231ffffffff"))},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(decodeHandover(c.frame).has_value()) << c.name;
    }
}

class SingleInstanceTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without a directory for the socket.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString socketPath() const { return m_dir.filePath("sorvane.socket"); }

    // Each test gets its own directory, so sockets and locks of different tests never meet.
    // Instances local to a test body are destroyed before it is removed.
    QTemporaryDir m_dir;
};

TEST_F(SingleInstanceTest, ASecondLaunchHandsItsFilesOverAndStandsDown) {
    SingleInstance running{socketPath()};
    ASSERT_TRUE(running.listen());
    // The spy must be connected before the second launch, because it records only signals emitted
    // after its creation.
    QSignalSpy received{&running, &SingleInstance::received};

    const Handover h{.openPaths = {"/home/u/a.mp4"}, .batchPath = "/home/u/Podcast"};
    // -1 means the thread has no answer yet, which keeps "still waiting" apart from 0, stood down,
    // and 1, became primary.
    std::atomic<int> primary{-1};
    // The second launch blocks on the socket, so it runs beside the event loop.
    std::thread second{[&] {
        SingleInstance launch{socketPath()};
        primary = launch.becomePrimary(h) ? 1 : 0;
    }};
    // Waiting here processes events on this thread, which lets the running instance serve the
    // connection. Joining first would block that loop while the launch waits for its answer.
    QTRY_COMPARE_WITH_TIMEOUT(primary.load(), 0, 5000);
    second.join();
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).value<Handover>(), h);
}

TEST_F(SingleInstanceTest, TheFirstLaunchBecomesPrimaryEvenOverAStaleSocket) {
    {
        // A socket file left behind by a run that is gone.
        QFile stale{socketPath()};
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    // Stays alive until the end of the test, so its lock is still held when the other instance
    // tries to listen.
    SingleInstance first{socketPath()};
    EXPECT_TRUE(first.becomePrimary({}));
    SingleInstance other{socketPath()};
    EXPECT_FALSE(other.listen()) << "the lock keeps a second listener out";
}

TEST_F(SingleInstanceTest, OddMessagesAreRefusedAndNothingIsReceived) {
    SingleInstance running{socketPath()};
    ASSERT_TRUE(running.listen());
    QSignalSpy received{&running, &SingleInstance::received};

    QLocalSocket peer;
    peer.connectToServer(socketPath());
    ASSERT_TRUE(peer.waitForConnected(2000));
    // The length prefix is correct, so the message arrives complete and is refused for what it
    // says.
    peer.write(framed(QByteArray{"not a handover at all"}));
    peer.flush();
    // The running instance has to close the connection itself; the peer never disconnects. Both
    // ends live on this thread and progress while the macro processes events.
    QTRY_COMPARE_WITH_TIMEOUT(peer.state(), QLocalSocket::UnconnectedState, 3000);
    EXPECT_EQ(peer.readAll(), QByteArray{}) << "no acknowledgement";
    EXPECT_EQ(received.count(), 0);
}

} // namespace
} // namespace sorvane
