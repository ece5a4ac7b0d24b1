#include "SerialQueue.h"

#include <QMutex>
#include <QObject>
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
    if (thread_) {
        thread_->quit();
        thread_->wait();
        delete receiver_;
        delete thread_;
    }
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

void SerialQueue::async(std::function<void()> work) {
    start();
    QMetaObject::invokeMethod(receiver_, std::move(work), Qt::QueuedConnection);
}

void SerialQueue::sync(const std::function<void()>& work) {
    start();
    if (isCurrent()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(receiver_, work, Qt::BlockingQueuedConnection);
}

bool SerialQueue::isCurrent() const {
    return thread_ && QThread::currentThread() == thread_;
}
