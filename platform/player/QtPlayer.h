#pragma once
// The preview player on Qt Multimedia: a QMediaPlayer with a QAudioOutput, on the
// GStreamer backend (QT_MEDIA_BACKEND is set to "gstreamer" before the first player is
// made, unless the environment already names a backend; Qt 6.4's FFmpeg backend does
// not play). GStreamer plays and reports positions also without an audio device.
//
// Periodic time observers run on a QTimer while the player plays, and are called once
// more when a seek has landed and whenever playback starts or stops, like a media
// player's periodic observer. The time-control status is derived from the playback
// state and the media status: playing while buffering or loading is waitingToPlay.
// GUI thread only.

#include "platform/player/Player.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QTimer>

#include <map>
#include <memory>

namespace sorvane {

class QtPlayer final : public Player {
    Q_OBJECT
public:
    explicit QtPlayer(QObject* parent = nullptr);
    ~QtPlayer() override;

    void replaceCurrentItem(const QString& path) override;
    void play() override;
    void pause() override;
    void seek(double seconds, double toleranceBefore, double toleranceAfter) override;
    [[nodiscard]] TimeControlStatus timeControlStatus() const override;

    int addPeriodicTimeObserver(double interval, TimeCallback callback) override;
    void removeTimeObserver(int token) override;

    void setVideoOutput(QObject* output) override;

    [[nodiscard]] double currentTime() const;

private:
    struct Observer {
        TimeCallback callback;
        std::unique_ptr<QTimer> timer;
    };

    void updateStatus();
    void notifyObservers();

    QMediaPlayer m_player;
    QAudioOutput m_audio;
    TimeControlStatus m_status{TimeControlStatus::paused};
    bool m_seekPending{false};
    int m_nextToken{1};
    std::map<int, Observer> m_observers;
};

// The status a media player reports for Qt's playback state and media status.
// A newly loaded item is paused at its start so that its first picture shows.
[[nodiscard]] bool showsPosterFrame(QMediaPlayer::PlaybackState state,
                                    QMediaPlayer::MediaStatus media);

[[nodiscard]] Player::TimeControlStatus timeControlStatusFor(QMediaPlayer::PlaybackState state,
                                                             QMediaPlayer::MediaStatus status);

// The millisecond position to ask for so that the landing point lies within the
// tolerances around `seconds`: the earliest whole millisecond not before the window.
[[nodiscard]] qint64 seekTargetMilliseconds(double seconds, double toleranceBefore,
                                            double toleranceAfter);

} // namespace sorvane
