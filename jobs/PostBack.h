#pragma once
// How a model's work-queue task hands a result back: a queued call on the model's own
// (GUI) thread that runs only if the model still exists when the call comes round.
// Called on the work queue while the model is alive: the models' destructors join their
// queues before the QObject goes, so the pointer read here is never a dangling one.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <utility>

namespace sorvane::jobs {

// Debug builds: asserts that the caller runs on `model`'s own thread (the GUI thread for
// the models), as the models' operations require.
inline void assertModelThread([[maybe_unused]] const QObject& model) {
    Q_ASSERT(QThread::currentThread() == model.thread());
}

template <class Model, class Apply> void postBack(const QPointer<Model>& model, Apply apply) {
    Model* receiver = model.data();
    if (receiver == nullptr) {
        return;
    }
    QMetaObject::invokeMethod(
        receiver,
        [model, apply = std::move(apply)]() mutable {
            if (model) {
                apply(*model);
            }
        },
        Qt::QueuedConnection);
}

} // namespace sorvane::jobs
