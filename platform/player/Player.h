#pragma once
// The preview player as the workflow sees it: one item at a time, play, pause, seek
// with tolerances, a periodic time callback and the time-control status. The real
// player is QMediaPlayer with a QAudioOutput on the GStreamer backend; tests script a
// fake. GUI thread only.

#include <QObject>
#include <QString>

#include <functional>

namespace sorvane {

class Player : public QObject {
    Q_OBJECT
public:
    enum class TimeControlStatus { paused, waitingToPlay, playing };

    using TimeCallback = std::function<void(double seconds)>;

    explicit Player(QObject* parent = nullptr) : QObject{parent} {}
    ~Player() override = default;

    // Replaces the current item with the file at `path`; an empty path removes it.
    virtual void replaceCurrentItem(const QString& path) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    // Lands between seconds - toleranceBefore and seconds + toleranceAfter.
    virtual void seek(double seconds, double toleranceBefore, double toleranceAfter) = 0;
    [[nodiscard]] virtual TimeControlStatus timeControlStatus() const = 0;

    // Calls `callback` on the GUI thread every `interval` seconds of playback (and after
    // seeks) with the current position. Returns a token for removeTimeObserver().
    virtual int addPeriodicTimeObserver(double interval, TimeCallback callback) = 0;
    virtual void removeTimeObserver(int token) = 0;

    // Where the picture goes: a QVideoWidget or QVideoSink; nullptr detaches. Players
    // without a picture ignore it.
    virtual void setVideoOutput(QObject* output) = 0;

signals:
    void timeControlStatusChanged(sorvane::Player::TimeControlStatus status);
};

} // namespace sorvane
