/*
 * Queues the bookkeeping of a finished write on the application object: the total grows first,
 * then the notice goes out. The queued call holds its own copies of everything it needs.
 */
#include "jobs/Savings.h"

#include "prefs/Completion.h"
#include "prefs/Stats.h"

#include <QCoreApplication>

namespace sorvane::jobs {

void recordSaving(const Services& services, double seconds, std::optional<Notice> notice) {
    // Without an application object there is no event loop to queue on, so both are dropped.
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [services, seconds, notice = std::move(notice)] {
            if (services.store) {
                Stats::add(*services.store, seconds);
            }
            if (notice) {
                announceCompletion(services, *notice);
            }
        },
        Qt::QueuedConnection);
}

void announceCompletion(const Services& services, const Notice& notice) {
    if (services.sound && services.notifier) {
        Completion::notify(*services.sound, *services.notifier, notice.title, notice.body);
    }
}

} // namespace sorvane::jobs
