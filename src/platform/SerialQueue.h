#pragma once

#include <QMutex>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QThread;
class QObject;

// A serial queue: work items run one after the other on one worker thread,
// created on first use and kept for the life of the process.
class SerialQueue {
public:
    // The process-wide queue with this label.
    static SerialQueue& named(const QString& label);

    explicit SerialQueue(QString label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(std::function<void()> work);
    // Runs `work` on the queue and waits for it; on the queue itself it runs at once.
    void sync(const std::function<void()>& work);
    bool isCurrent() const;

    // Ends the queue (never from the queue itself): waits for the work item that
    // is running, if any; the items still waiting never run, and work given
    // later is dropped (sync returns without running it). The thread is gone
    // when it returns.
    void shutDown();
    bool isShutDown() const;
    const QString& label() const { return label_; }

private:
    void start();
    // Posts `item` to the thread unless the queue has been shut down; false
    // when it has.
    bool post(std::function<void()> item);
    QString label_;
    mutable QMutex mutex_; // guards the three below
    QThread* thread_ = nullptr;
    QObject* receiver_ = nullptr;
    bool shutDown_ = false;
    // Read by every item on the thread.
    std::atomic<bool> ended_{false};
};
