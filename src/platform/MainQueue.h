#pragma once

#include <functional>

// Runs work on the main thread's event loop.
namespace MainQueue {
// Queues `work` to run on the main thread after the current event.
void post(std::function<void()> work);
// Runs `work` on the main thread and waits for it; runs it at once when
// already on the main thread.
void runSync(const std::function<void()>& work);
bool isMainThread();
} // namespace MainQueue
