#pragma once

#include <functional>
#include <memory>

// A unit of work for the main queue that can be cancelled until it runs.
// Debounces keep the last item and cancel it before scheduling the next.
class WorkItem : public std::enable_shared_from_this<WorkItem> {
public:
    static std::shared_ptr<WorkItem> create(std::function<void()> work);

    // Runs the item on the main thread after `milliseconds`, unless cancelled first.
    void scheduleAfter(int milliseconds);
    void cancel();
    bool isCancelled() const { return cancelled_; }
    bool hasRun() const { return ran_; }
    // Runs the work now unless it was cancelled or has run already.
    void perform();

private:
    explicit WorkItem(std::function<void()> work)
        : work_(std::move(work)) {}
    std::function<void()> work_;
    bool cancelled_ = false;
    bool ran_ = false;
};
