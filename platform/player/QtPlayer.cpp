#include "platform/player/QtPlayer.h"

#include <QUrl>

#include <algorithm>
#include <cmath>

namespace sorvane {

namespace {
// Qt reads the backend choice when it makes its first player, so this runs before the
// QMediaPlayer member is built; it passes `parent` through for that member.
QObject* afterChoosingGStreamer(QObject* parent) {
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) {
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    }
    return parent;
}
} // namespace

Player::TimeControlStatus timeControlStatusFor(QMediaPlayer::PlaybackState state,
                                               QMediaPlayer::MediaStatus status) {
    if (state != QMediaPlayer::PlayingState) {
        return Player::TimeControlStatus::paused;
    }
    switch (status) {
    case QMediaPlayer::LoadingMedia:
    case QMediaPlayer::BufferingMedia:
    case QMediaPlayer::StalledMedia:
        return Player::TimeControlStatus::waitingToPlay;
    case QMediaPlayer::EndOfMedia:
    case QMediaPlayer::NoMedia:
    case QMediaPlayer::InvalidMedia:
        return Player::TimeControlStatus::paused;
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferedMedia:
        return Player::TimeControlStatus::playing;
    }
    return Player::TimeControlStatus::paused;
}

qint64 seekTargetMilliseconds(double seconds, double toleranceBefore, double toleranceAfter) {
    // Aim at the target itself; a whole millisecond at or after it stays within the
    // window as long as the window after it is at least a millisecond wide.
    const double target = std::ceil(seconds * 1000.0 - 1e-6);
    const double earliest = std::ceil((seconds - toleranceBefore) * 1000.0 - 1e-6);
    const double latest = std::floor((seconds + toleranceAfter) * 1000.0 + 1e-6);
    const double chosen = latest >= earliest ? std::clamp(target, earliest, latest) : target;
    return std::max<qint64>(0, static_cast<qint64>(chosen));
}

bool showsPosterFrame(QMediaPlayer::PlaybackState state, QMediaPlayer::MediaStatus media) {
    return state == QMediaPlayer::StoppedState && media == QMediaPlayer::LoadedMedia;
}

QtPlayer::QtPlayer(QObject* parent) : Player{parent}, m_player{afterChoosingGStreamer(nullptr)} {
    m_player.setAudioOutput(&m_audio);
    connect(&m_player, &QMediaPlayer::playbackStateChanged, this, [this] {
        updateStatus();
        // A media player's periodic observer also fires when playback starts or stops.
        notifyObservers();
    });
    connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, [this] {
        // Paused rather than stopped, the backend decodes the first picture and shows it
        // in the video output at once, instead of a black box until Play is pressed.
        if (showsPosterFrame(m_player.playbackState(), m_player.mediaStatus())) {
            m_player.pause();
        }
        updateStatus();
    });
    connect(&m_player, &QMediaPlayer::positionChanged, this, [this] {
        if (m_seekPending) {
            m_seekPending = false;
            notifyObservers();
        }
    });
}

QtPlayer::~QtPlayer() {
    m_observers.clear();
    m_player.stop();
}

void QtPlayer::replaceCurrentItem(const QString& path) {
    m_seekPending = false;
    m_player.setSource(path.isEmpty() ? QUrl{} : QUrl::fromLocalFile(path));
}

void QtPlayer::play() {
    m_player.play();
}

void QtPlayer::pause() {
    m_player.pause();
}

void QtPlayer::seek(double seconds, double toleranceBefore, double toleranceAfter) {
    if (!std::isfinite(seconds)) {
        return;
    }
    m_seekPending = true;
    m_player.setPosition(seekTargetMilliseconds(seconds, toleranceBefore, toleranceAfter));
}

Player::TimeControlStatus QtPlayer::timeControlStatus() const {
    return m_status;
}

int QtPlayer::addPeriodicTimeObserver(double interval, TimeCallback callback) {
    const int token = m_nextToken++;
    auto timer = std::make_unique<QTimer>();
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(std::max(1, static_cast<int>(std::lround(interval * 1000.0))));
    connect(timer.get(), &QTimer::timeout, this, [this, token] {
        const auto it = m_observers.find(token);
        if (it != m_observers.end()) {
            it->second.callback(currentTime());
        }
    });
    if (m_player.playbackState() == QMediaPlayer::PlayingState) {
        timer->start();
    }
    m_observers.emplace(token, Observer{std::move(callback), std::move(timer)});
    return token;
}

void QtPlayer::removeTimeObserver(int token) {
    m_observers.erase(token);
}

void QtPlayer::setVideoOutput(QObject* output) {
    m_player.setVideoOutput(output);
}

double QtPlayer::currentTime() const {
    return static_cast<double>(m_player.position()) / 1000.0;
}

void QtPlayer::updateStatus() {
    const bool playing = m_player.playbackState() == QMediaPlayer::PlayingState;
    for (auto& [token, observer] : m_observers) {
        if (playing && !observer.timer->isActive()) {
            observer.timer->start();
        } else if (!playing) {
            observer.timer->stop();
        }
    }
    const TimeControlStatus status =
        timeControlStatusFor(m_player.playbackState(), m_player.mediaStatus());
    if (status != m_status) {
        m_status = status;
        emit timeControlStatusChanged(status);
    }
}

void QtPlayer::notifyObservers() {
    const double now = currentTime();
    // A callback may remove observers; walk a copy of the tokens.
    std::vector<int> tokens;
    for (const auto& entry : m_observers) {
        tokens.push_back(entry.first);
    }
    for (const int token : tokens) {
        const auto it = m_observers.find(token);
        if (it != m_observers.end()) {
            it->second.callback(now);
        }
    }
}

} // namespace sorvane
