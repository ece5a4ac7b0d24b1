#include "WorkItem.h"

#include <QCoreApplication>
#include <QTimer>

std::shared_ptr<WorkItem> WorkItem::create(std::function<void()> work) {
    return std::shared_ptr<WorkItem>(new WorkItem(std::move(work)));
}

void WorkItem::scheduleAfter(int milliseconds) {
    // The timer holds the item strongly so that a caller may drop its handle.
    auto self = shared_from_this();
    QTimer::singleShot(milliseconds, QCoreApplication::instance(), [self] { self->perform(); });
}

void WorkItem::cancel() {
    cancelled_ = true;
    work_ = nullptr;
}

void WorkItem::perform() {
    if (cancelled_ || ran_)
        return;
    ran_ = true;
    auto work = std::move(work_);
    work_ = nullptr;
    if (work)
        work();
}
