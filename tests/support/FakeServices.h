#pragma once
// Test doubles of every host service, so that models run without touching the user's
// settings, notifications, sound or recent files, and without playing media.
//
//   Services services = fakeServices();
//   AppModel model{services};
//   FakePlayer& player = fakePlayer(model.player());
//   player.reportTime(2.5);                       // drives the periodic observers
//   player.reportStatus(Player::TimeControlStatus::playing);
//   fakeNotifier(services).notices                 // what was posted
//
// Every recording carries a sequence number from one counter shared by all fakes, so a
// test can tell which of two services was called first. GUI thread only.

#include "platform/Services.h"
#include "platform/settings/MemoryStore.h"

#include <QString>

#include <functional>
#include <map>
#include <vector>

namespace sorvane::test {

// The next number of the sequence shared by all recordings.
[[nodiscard]] int nextSequence();

class FakePlayer final : public Player {
    Q_OBJECT
public:
    struct Call {
        enum Kind { replaceItem, play, pause, seek };
        Kind kind;
        QString path{};              // replaceItem
        double seconds{0.0};         // seek
        double toleranceBefore{0.0}; // seek
        double toleranceAfter{0.0};  // seek
        int sequence{0};
    };

    void replaceCurrentItem(const QString& path) override;
    void play() override;
    void pause() override;
    void seek(double seconds, double toleranceBefore, double toleranceAfter) override;
    [[nodiscard]] TimeControlStatus timeControlStatus() const override { return m_status; }
    int addPeriodicTimeObserver(double interval, TimeCallback callback) override;
    void removeTimeObserver(int token) override;
    void setVideoOutput(QObject* output) override { videoOutput = output; }

    // Calls every periodic observer with `seconds`, as the real player does while playing.
    void reportTime(double seconds);
    // Sets the status and announces it (the real player's status change).
    void reportStatus(TimeControlStatus status);

    // play() and pause() report playing and paused at once unless this is false.
    bool followsCommands{true};

    std::vector<Call> calls;
    QString currentItem;
    QObject* videoOutput{nullptr};
    std::map<int, double> observerIntervals; // token -> interval, the installed observers

    [[nodiscard]] std::vector<Call> callsOf(Call::Kind kind) const;
    void clearCalls() { calls.clear(); }

private:
    TimeControlStatus m_status{TimeControlStatus::paused};
    int m_nextToken{1};
    std::map<int, TimeCallback> m_observers;
};

class RecordingNotifier final : public Notifier {
public:
    struct Notice {
        QString identifier;
        QString title;
        QString body;
        int sequence{0};
    };
    void requestPermission() override { ++permissionRequests; }
    void post(const QString& identifier, const QString& title, const QString& body) override {
        notices.push_back({identifier, title, body, nextSequence()});
    }
    int permissionRequests{0};
    std::vector<Notice> notices;
};

class RecordingSound final : public SoundPlayer {
public:
    void playCompletionSound() override { sequences.push_back(nextSequence()); }
    std::vector<int> sequences; // one per sound played
};

class RecordingRecent final : public RecentDocuments {
public:
    void noteNewRecentDocument(const QString& path) override { paths.push_back(path); }
    std::vector<QString> paths;
};

// Fresh fakes: an empty MemoryStore, the recorders, and FakePlayers from makePlayer.
[[nodiscard]] Services fakeServices();

// The fakes behind `services` (which must come from fakeServices()).
[[nodiscard]] MemoryStore& fakeStore(const Services& services);
[[nodiscard]] RecordingNotifier& fakeNotifier(const Services& services);
[[nodiscard]] RecordingSound& fakeSound(const Services& services);
[[nodiscard]] RecordingRecent& fakeRecent(const Services& services);
// The player a model made from fakeServices().
[[nodiscard]] FakePlayer& fakePlayer(Player& player);

} // namespace sorvane::test
