#include "platform/queue/WorkQueue.h"

#include <cassert>

#include <pthread.h>

namespace sorvane {

WorkQueue::WorkQueue(std::string label) : m_label{std::move(label)} {
    m_worker = std::thread{[this] { runLoop(); }};
    // Thread names are limited to 15 bytes; the label only helps debuggers.
    pthread_setname_np(m_worker.native_handle(), m_label.substr(0, 15).c_str());
}

WorkQueue::~WorkQueue() {
    // Destroyed from the worker, the queue would wait for itself.
    assert(std::this_thread::get_id() != m_worker.get_id());
    {
        std::lock_guard lock{m_mutex};
        m_stopping = true;
        m_tasks.clear();
    }
    m_wake.notify_all();
    m_worker.join();
}

void WorkQueue::post(Task task) {
    assert(std::this_thread::get_id() != m_worker.get_id());
    {
        std::lock_guard lock{m_mutex};
        if (m_stopping) {
            return;
        }
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void WorkQueue::drain() {
    // Drained from the worker, the queue would wait for itself.
    assert(std::this_thread::get_id() != m_worker.get_id());
    std::unique_lock lock{m_mutex};
    m_idle.wait(lock, [this] { return m_stopping || (m_tasks.empty() && !m_busy); });
}

void WorkQueue::runLoop() {
    std::unique_lock lock{m_mutex};
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
        if (m_stopping) {
            break;
        }
        Task task = std::move(m_tasks.front());
        m_tasks.pop_front();
        m_busy = true;
        lock.unlock();
        task();
        // Destroy the task's captures before announcing idleness, outside the lock.
        task = nullptr;
        lock.lock();
        m_busy = false;
        if (m_tasks.empty()) {
            m_idle.notify_all();
        }
    }
    m_busy = false;
    m_idle.notify_all();
}

} // namespace sorvane
