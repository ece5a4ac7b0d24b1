/*
 * Runs work on the thread of the QCoreApplication instance. Without an application every call
 * returns without running the work.
 */
#include "MainQueue.h"

#include <QCoreApplication>
#include <QThread>

namespace MainQueue {

bool isMainThread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void post(std::function<void()> work) {
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void runSync(const std::function<void()>& work) {
    auto* app = QCoreApplication::instance();
    if (!app)
        return;
    if (isMainThread()) {
        work();
        return;
    }
    // Blocks the calling thread until the main thread has run the work. The main-thread case above
    // runs the work directly instead of making the thread wait on itself.
    QMetaObject::invokeMethod(app, work, Qt::BlockingQueuedConnection);
}

} // namespace MainQueue
