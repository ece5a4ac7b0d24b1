#pragma once

#include <QString>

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
    // Runs `work` on the queue and waits for it (never call from the queue itself).
    void sync(const std::function<void()>& work);
    bool isCurrent() const;
    const QString& label() const { return label_; }

private:
    void start();
    QString label_;
    QThread* thread_ = nullptr;
    QObject* receiver_ = nullptr;
};
