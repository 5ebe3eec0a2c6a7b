// The serial work queue: order, draining, and what its destruction does.
#include "platform/queue/WorkQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace sorvane {
namespace {

// Neither an overlap nor a change of thread shows in the order alone, so each task also records
// its thread and how many tasks are inside it.
TEST(WorkQueue, RunsTasksOneAtATimeInPostingOrderOnOneThread) {
    WorkQueue queue{"test"};
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::atomic<int> concurrent{0};
    std::atomic<int> maxConcurrent{0};
    for (int i = 0; i < 50; ++i) {
        queue.post([&, i] {
            // With one task at a time the pre-increment yields 1; a second task entering during
            // the sleep would yield 2.
            maxConcurrent = std::max(maxConcurrent.load(), ++concurrent);
            std::this_thread::sleep_for(std::chrono::microseconds{200});
            std::lock_guard lock{mutex};
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
            --concurrent;
        });
    }
    // The checks below read both vectors without the mutex, which is sound only once all 50 tasks
    // have ended.
    queue.drain();
    ASSERT_EQ(order.size(), 50U);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
        EXPECT_EQ(threads[static_cast<std::size_t>(i)], threads[0]);
    }
    EXPECT_NE(threads[0], std::this_thread::get_id());
    EXPECT_EQ(maxConcurrent.load(), 1);
}

TEST(WorkQueue, DestructionWaitsForTheRunningTaskAndDropsThoseNotStarted) {
    std::atomic<bool> started{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> laterRan{false};
    {
        // The three flags outlive this block because the tasks hold references to them until the
        // queue is gone.
        WorkQueue queue{"test"};
        queue.post([&] {
            started = true;
            std::this_thread::sleep_for(std::chrono::milliseconds{50});
            finished = true;
        });
        queue.post([&] { laterRan = true; });
        // The queue must not be destroyed before the first task has begun, or that task too would
        // count as not started and finished would stay false.
        while (!started) {
            std::this_thread::yield();
        }
    }
    EXPECT_TRUE(finished);
    EXPECT_FALSE(laterRan);
}

} // namespace
} // namespace sorvane
