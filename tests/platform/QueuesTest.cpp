/*
 * Checks the platform's threading helpers: WorkItem scheduling and cancelling, SerialQueue order,
 * thread and shutdown rules, and Notifier delivery by name to observers that still live. Each test
 * waits with waitUntil from the shared fixture while queued work runs.
 */
#include "support/TestEnvironment.h"

#include "platform/MainQueue.h"
#include "platform/Notifier.h"
#include "platform/SerialQueue.h"
#include "platform/WorkItem.h"

#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class QueuesTest : public QuorvelTest {};

TEST_F(QueuesTest, CancelledWorkItemNeverRunsAndTheLastOneRunsOnce) {
    int runs = 0;
    auto first = WorkItem::create([&] { runs += 100; });
    first->scheduleAfter(20);
    // Cancelling after scheduling keeps the first item from ever running; if it ran, the +100
    // would show in runs.
    first->cancel();
    auto second = WorkItem::create([&] { runs += 1; });
    second->scheduleAfter(20);
    ASSERT_TRUE(waitUntil([&] { return second->hasRun(); }));
    // Calling perform by hand on an item that already ran must not run it again, which runs
    // staying at 1 proves.
    second->perform();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(first->hasRun());
}

TEST_F(QueuesTest, SerialQueueRunsInOrderOffTheMainThreadAndPostsBack) {
    SerialQueue& queue = SerialQueue::named(QStringLiteral("test.serial"));
    // named returns the same queue each time it is given the same name.
    EXPECT_EQ(&queue, &SerialQueue::named(QStringLiteral("test.serial")));
    std::vector<int> order;
    std::atomic<bool> offMain{true};
    bool backOnMain = false;
    for (int i = 0; i < 50; ++i)
        queue.async([&, i] {
            // Every item must run off the main thread and see its queue as current, and a single
            // false sticks in offMain.
            offMain = offMain && !MainQueue::isMainThread() && queue.isCurrent();
            // The test relies on the queue running one item at a time, so order has no lock.
            order.push_back(i);
            // Only the last item posts back to the main queue, so the wait ends after all 50 have
            // run.
            if (i == 49)
                MainQueue::post([&] { backOnMain = MainQueue::isMainThread(); });
        });
    ASSERT_TRUE(waitUntil([&] { return backOnMain; }));
    EXPECT_TRUE(offMain);
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[std::size_t(i)], i);
}

TEST_F(QueuesTest, ShuttingDownASerialQueueWaitsForTheRunningItemOnly) {
    // A local queue rather than a named one, so shutting it down touches no other test.
    SerialQueue queue(QStringLiteral("test.shutdown"));
    std::atomic<bool> started{false}, release{false}, firstEnded{false}, secondRan{false};
    queue.async([&] {
        started = true;
        while (!release)
            QThread::msleep(5);
        firstEnded = true;
    });
    queue.async([&] { secondRan = true; });
    ASSERT_TRUE(waitUntil([&] { return bool(started); }));
    std::atomic<bool> shutDownReturned{false};
    // shutDown runs on another thread because it blocks until the running item ends.
    std::thread closer([&] {
        queue.shutDown();
        shutDownReturned = true;
    });
    // isShutDown turns true before shutDown returns, while the first item is still spinning.
    ASSERT_TRUE(waitUntil([&] { return queue.isShutDown(); }));
    EXPECT_FALSE(shutDownReturned) << "returned while an item was running";
    release = true;
    closer.join();
    EXPECT_TRUE(firstEnded);
    EXPECT_FALSE(secondRan) << "an item that was waiting ran";
    bool ran = false;
    // After shutdown neither sync nor async runs its work, and a second shutDown still returns.
    queue.sync([&] { ran = true; });
    queue.async([&] { ran = true; });
    queue.shutDown();
    EXPECT_FALSE(ran);
}

TEST_F(QueuesTest, NotificationsReachOnlyObserversOfTheirNameWhileTheyLive) {
    int hits = 0;
    {
        QObject context;
        // The observer lives only as long as context. The later post of 7 reaches nobody, and
        // SomethingElse never matched, so hits stays 2.
        Notifier::shared().observe(QStringLiteral("QuorvelThingDidChange"), &context,
                                   [&](const QVariant& v) { hits += v.toInt(); });
        Notifier::shared().post(QStringLiteral("QuorvelThingDidChange"), 2);
        Notifier::shared().post(QStringLiteral("SomethingElse"), 40);
    }
    Notifier::shared().post(QStringLiteral("QuorvelThingDidChange"), 7);
    EXPECT_EQ(hits, 2);
}

} // namespace
