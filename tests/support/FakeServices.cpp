/*
 * Commands to the fake player are logged with a sequence number, and play and pause then go on to
 * announce a status unless followsCommands is off. No clock runs here: observers hear a time only
 * when a test calls reportTime. The fakes are handed out behind the service interfaces, and the
 * accessors at the end cast them back so that a test can read the recordings.
 */
#include "support/FakeServices.h"

namespace sorvane::test {

// One counter for the whole process, starting at 1 and never reset, so compare numbers only with
// each other. It has no lock.
int nextSequence() {
    static int counter = 0;
    return ++counter;
}

void FakePlayer::replaceCurrentItem(const QString& path) {
    currentItem = path;
    calls.push_back({.kind = Call::replaceItem, .path = path, .sequence = nextSequence()});
}

void FakePlayer::play() {
    // Logged before the status is announced, so a command issued by a slot in response gets a
    // higher number.
    calls.push_back({.kind = Call::play, .sequence = nextSequence()});
    if (followsCommands) {
        reportStatus(TimeControlStatus::playing);
    }
}

void FakePlayer::pause() {
    calls.push_back({.kind = Call::pause, .sequence = nextSequence()});
    if (followsCommands) {
        reportStatus(TimeControlStatus::paused);
    }
}

// Only records the request: no position is kept and no observer is called, so a test that needs
// the new time must follow up with reportTime.
void FakePlayer::seek(double seconds, double toleranceBefore, double toleranceAfter) {
    calls.push_back({.kind = Call::seek,
                     .seconds = seconds,
                     .toleranceBefore = toleranceBefore,
                     .toleranceAfter = toleranceAfter,
                     .sequence = nextSequence()});
}

int FakePlayer::addPeriodicTimeObserver(double interval, TimeCallback callback) {
    // Tokens are never reused, so removing one twice finds nothing to erase and cannot hit a later
    // observer.
    const int token = m_nextToken++;
    m_observers.emplace(token, std::move(callback));
    observerIntervals.emplace(token, interval);
    return token;
}

void FakePlayer::removeTimeObserver(int token) {
    m_observers.erase(token);
    observerIntervals.erase(token);
}

void FakePlayer::reportTime(double seconds) {
    // Iterates over a copy because a callback may add or remove observers. One removed during the
    // round is still called in it, and one added waits for the next report.
    const auto observers = m_observers;
    for (const auto& [token, callback] : observers) {
        callback(seconds);
    }
}

void FakePlayer::reportStatus(TimeControlStatus status) {
    // Stored before the signal so that timeControlStatus() agrees with the argument inside a slot.
    // The signal is sent even if the status did not change.
    m_status = status;
    emit timeControlStatusChanged(status);
}

std::vector<FakePlayer::Call> FakePlayer::callsOf(Call::Kind kind) const {
    std::vector<Call> matching;
    for (const Call& call : calls) {
        if (call.kind == kind) {
            matching.push_back(call);
        }
    }
    return matching;
}

Services fakeServices() {
    // The services are shared objects, so copies of the result record into the same fakes, whereas
    // each makePlayer call creates a new player that the caller owns.
    return Services{
        .store = std::make_shared<MemoryStore>(),
        .notifier = std::make_shared<RecordingNotifier>(),
        .sound = std::make_shared<RecordingSound>(),
        .recent = std::make_shared<RecordingRecent>(),
        .makePlayer = [] { return std::unique_ptr<Player>{std::make_unique<FakePlayer>()}; },
    };
}

MemoryStore& fakeStore(const Services& services) {
    // A cast to a reference throws std::bad_cast when the store is of another type, so a mix-up
    // fails at once. The reference is valid only as long as something still owns the store.
    return dynamic_cast<MemoryStore&>(*services.store);
}

RecordingNotifier& fakeNotifier(const Services& services) {
    return dynamic_cast<RecordingNotifier&>(*services.notifier);
}

RecordingSound& fakeSound(const Services& services) {
    return dynamic_cast<RecordingSound&>(*services.sound);
}

RecordingRecent& fakeRecent(const Services& services) {
    return dynamic_cast<RecordingRecent&>(*services.recent);
}

FakePlayer& fakePlayer(Player& player) {
    return dynamic_cast<FakePlayer&>(player);
}

} // namespace sorvane::test
