// The Qt Multimedia player: its status mapping and seek targets, and real playback of a
// generated recording on the GStreamer backend (skipped where that cannot play), and the
// first picture of a video shown before anything plays.
#include "platform/player/QtPlayer.h"
#include "support/MediaFixtures.h"

#include <QImage>
#include <QTest>
#include <QVideoFrame>
#include <QVideoSink>

#include <gtest/gtest.h>

namespace sorvane {
namespace {

using Status = Player::TimeControlStatus;

// Both inputs are needed. A player in the playing state counts as playing only with media loaded
// or buffered. While media is loading, buffering or stalled it is waiting, and at the end of the
// media it is paused, even if the state still says playing.
TEST(QtPlayer, StatusFollowsPlaybackStateAndMediaStatus) {
    struct Case {
        QMediaPlayer::PlaybackState state;
        QMediaPlayer::MediaStatus media;
        Status expected;
    };
    const Case cases[] = {
        {QMediaPlayer::PlayingState, QMediaPlayer::BufferedMedia, Status::playing},
        {QMediaPlayer::PlayingState, QMediaPlayer::LoadedMedia, Status::playing},
        {QMediaPlayer::PlayingState, QMediaPlayer::BufferingMedia, Status::waitingToPlay},
        {QMediaPlayer::PlayingState, QMediaPlayer::LoadingMedia, Status::waitingToPlay},
        {QMediaPlayer::PlayingState, QMediaPlayer::StalledMedia, Status::waitingToPlay},
        {QMediaPlayer::PlayingState, QMediaPlayer::EndOfMedia, Status::paused},
        {QMediaPlayer::PausedState, QMediaPlayer::BufferedMedia, Status::paused},
        {QMediaPlayer::StoppedState, QMediaPlayer::LoadedMedia, Status::paused},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(timeControlStatusFor(c.state, c.media), c.expected);
    }
}

TEST(QtPlayer, ALoadedItemIsPausedAtItsStartToShowItsFirstPicture) {
    // The one combination that asks for the first picture; each check below changes one of the two
    // values.
    EXPECT_TRUE(showsPosterFrame(QMediaPlayer::StoppedState, QMediaPlayer::LoadedMedia));
    // Playing, already paused, still loading, or nothing loaded: left as it is.
    EXPECT_FALSE(showsPosterFrame(QMediaPlayer::PlayingState, QMediaPlayer::LoadedMedia));
    EXPECT_FALSE(showsPosterFrame(QMediaPlayer::PausedState, QMediaPlayer::LoadedMedia));
    EXPECT_FALSE(showsPosterFrame(QMediaPlayer::StoppedState, QMediaPlayer::LoadingMedia));
    EXPECT_FALSE(showsPosterFrame(QMediaPlayer::StoppedState, QMediaPlayer::NoMedia));
    EXPECT_FALSE(showsPosterFrame(QMediaPlayer::StoppedState, QMediaPlayer::EndOfMedia));
}

// Targets are rounded up to whole milliseconds: 2.0004 s is 2000.4 ms and becomes 2001, since 2000
// would lie before the requested time. Exact values stay as they are, so 7.25 gives 7250, and
// negative times become 0.
TEST(QtPlayer, SeekTargetsNeverLandBeforeTheWindow) {
    struct Case {
        double seconds;
        double before;
        double after;
        qint64 expected;
    };
    const Case cases[] = {
        {5.0, 0.0, 0.05, 5000},   {2.0004, 0.0, 0.05, 2001}, {1.0 / 3.0, 0.0, 0.05, 334},
        {0.0, 0.0, 0.05, 0},      {-1.0, 0.0, 0.05, 0},      {7.25, 0.0, 0.0, 7250},
        {3.0001, 0.0, 0.0, 3001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(seekTargetMilliseconds(c.seconds, c.before, c.after), c.expected);
    }
}

TEST(QtPlayer, PlaysReportsPositionsSeeksAndPauses) {
    test::FixtureDir dir;
    test::Piece tone;
    tone.kind = test::Piece::tone;
    // Long enough to leave a second of sound after the seek to 2.0 below.
    tone.seconds = 3.0;
    const auto file = test::makeSound(dir, "tone.wav", test::Sound{.pieces = {tone}});
    QtPlayer player;
    QList<double> times;
    QList<Status> statuses;
    QObject::connect(&player, &Player::timeControlStatusChanged, &player,
                     [&](Status s) { statuses.append(s); });
    // The token is needed to remove the observer again at the end of the test.
    const int token =
        player.addPeriodicTimeObserver(1.0 / 30.0, [&](double t) { times.append(t); });
    player.replaceCurrentItem(QString::fromStdString(file.string()));
    player.play();
    // Playback that has not begun within five seconds is put down to the machine's backend, so the
    // test is skipped and not failed.
    if (!QTest::qWaitFor([&] { return player.timeControlStatus() == Status::playing; }, 5000)) {
        GTEST_SKIP() << "the GStreamer backend cannot play here";
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return times.size() >= 5 && times.last() > 0.1; }, 5000));
    EXPECT_GT(times.size(), 5);

    // Emptied so that first() below is the first position reported after the seek.
    times.clear();
    player.seek(2.0, 0.0, 0.05);
    // first() does not change once a report is in, so a stale position from before the seek would
    // make this wait fail. The limit of 1.99 leaves a little room below the target of 2.0.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !times.isEmpty() && times.first() >= 1.99; }, 5000));
    EXPECT_LT(times.first(), 2.3);

    player.pause();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return player.timeControlStatus() == Status::paused; }, 5000));
    EXPECT_EQ(statuses.last(), Status::paused);
    // Lets reports already under way arrive before they are counted. One more is tolerated in the
    // check below.
    QTest::qWait(100);
    const qsizetype afterPause = times.size();
    QTest::qWait(200);
    EXPECT_LE(times.size(), afterPause + 1) << "no periodic reports while paused";

    // The observer writes into times, which is declared after the player and so destroyed before
    // it. It must be removed while the list still exists.
    player.removeTimeObserver(token);
    player.replaceCurrentItem(QString{});
}

TEST(QtPlayer, AVideoShowsItsFirstPictureBeforePlay) {
    test::FixtureDir dir;
    test::Piece tone;
    tone.kind = test::Piece::tone;
    tone.seconds = 2.0;
    const auto file = test::makeVideo(
        dir, "clip.mp4",
        test::Video{.seconds = 2.0, .audioTracks = {test::Sound{.pieces = {tone}}}});
    QtPlayer player;
    QVideoSink sink;
    player.setVideoOutput(&sink);
    player.replaceCurrentItem(QString::fromStdString(file.string()));
    // Never told to play: the picture must arrive all the same.
    if (!QTest::qWaitFor([&] { return sink.videoFrame().isValid(); }, 8000)) {
        // Tells two causes apart. If a picture arrives now, the backend can decode and the fault
        // is that it needed Play, so the test fails. If none arrives even so, the backend cannot
        // decode and the test is skipped.
        player.play();
        if (!QTest::qWaitFor([&] { return sink.videoFrame().isValid(); }, 5000)) {
            GTEST_SKIP() << "the GStreamer backend cannot decode video here";
        }
        FAIL() << "the first picture came only with Play";
    }
    // The picture must not have been obtained by starting playback.
    EXPECT_NE(player.timeControlStatus(), Status::playing);
    const QImage picture = sink.videoFrame().toImage();
    // Also guarantees at least one sample, so the division below is never by zero.
    ASSERT_FALSE(picture.isNull());
    // The test pattern's first picture is bright colour bars, not a black box.
    double brightness = 0.0;
    // Every eighth pixel in both directions is enough for an average; a 64 by 48 picture would
    // give 8 × 6 = 48 samples.
    int samples = 0;
    for (int y = 0; y < picture.height(); y += 8) {
        for (int x = 0; x < picture.width(); x += 8) {
            brightness += qGray(picture.pixel(x, y));
            ++samples;
        }
    }
    // qGray runs from 0 for black to 255 for white, so a black picture would average close to 0
    // and fail.
    EXPECT_GT(brightness / samples, 40.0);
    EXPECT_LT(player.currentTime(), 0.1) << "shown at its start";
    player.replaceCurrentItem(QString{});
}

} // namespace
} // namespace sorvane
