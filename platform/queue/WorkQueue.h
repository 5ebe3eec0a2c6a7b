#pragma once
// A serial work queue: one worker thread that runs the posted tasks one at a time, in
// the order they were posted. Tasks must carry their own copies of what they use; the
// queue knows nothing of models or Qt.
// post() and drain() may be called from any thread but the worker itself, and so may the
// destructor (debug builds assert it). Destroying the queue drops the tasks that have not
// started, waits for the running one and joins the worker, so an owner that wants its
// running task to end early cancels it first.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace sorvane {

class WorkQueue {
public:
    using Task = std::function<void()>;

    explicit WorkQueue(std::string label);
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    [[nodiscard]] const std::string& label() const { return m_label; }

    // Appends a task; it runs after every task posted before it.
    void post(Task task);

    // Blocks until every task posted so far has run.
    void drain();

private:
    void runLoop();

    std::string m_label;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Task> m_tasks; // guarded by m_mutex
    bool m_busy{false};       // guarded by m_mutex
    bool m_stopping{false};   // guarded by m_mutex
    std::thread m_worker;
};

} // namespace sorvane
