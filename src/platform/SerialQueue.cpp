#include "SerialQueue.h"

#include <QObject>
#include <QSemaphore>
#include <QThread>

#include <map>

SerialQueue& SerialQueue::named(const QString& label) {
    static QMutex mutex;
    static std::map<QString, std::unique_ptr<SerialQueue>> queues;
    QMutexLocker lock(&mutex);
    auto& slot = queues[label];
    if (!slot)
        slot = std::make_unique<SerialQueue>(label);
    return *slot;
}

SerialQueue::SerialQueue(QString label)
    : label_(std::move(label)) {
}

SerialQueue::~SerialQueue() {
    if (!isShutDown() && thread_) {
        thread_->quit();
        thread_->wait();
    }
    delete receiver_;
    delete thread_;
}

void SerialQueue::start() {
    if (thread_)
        return;
    thread_ = new QThread;
    thread_->setObjectName(label_);
    receiver_ = new QObject;
    receiver_->moveToThread(thread_);
    thread_->start();
}

bool SerialQueue::post(std::function<void()> item) {
    QMutexLocker lock(&mutex_);
    if (shutDown_)
        return false;
    start();
    QMetaObject::invokeMethod(receiver_, std::move(item), Qt::QueuedConnection);
    return true;
}

void SerialQueue::async(std::function<void()> work) {
    // An item that comes up after the queue has ended is skipped.
    post([this, work = std::move(work)] {
        if (!ended_)
            work();
    });
}

void SerialQueue::sync(const std::function<void()>& work) {
    if (isCurrent()) {
        work();
        return;
    }
    // The caller is let go whether the item ran or was skipped: every item
    // posted before the end is still taken off the queue.
    QSemaphore done;
    const bool posted = post([&] {
        if (!ended_)
            work();
        done.release();
    });
    if (posted)
        done.acquire();
}

bool SerialQueue::isCurrent() const {
    QMutexLocker lock(&mutex_);
    return thread_ && QThread::currentThread() == thread_;
}

void SerialQueue::shutDown() {
    {
        QMutexLocker lock(&mutex_);
        if (shutDown_)
            return;
        shutDown_ = true;
    }
    ended_ = true;
    if (!thread_)
        return;
    // The items before this one are skipped; the one running now ends first.
    QSemaphore drained;
    QMetaObject::invokeMethod(
        receiver_, [&] { drained.release(); }, Qt::QueuedConnection);
    drained.acquire();
    thread_->quit();
    thread_->wait();
}

bool SerialQueue::isShutDown() const {
    QMutexLocker lock(&mutex_);
    return shutDown_;
}
