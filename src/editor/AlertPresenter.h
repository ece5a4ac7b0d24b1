#pragma once

#include <functional>

class Error;
class QWidget;
struct AlertRequest;

// The window an editor command asks its questions in: what a helper of the
// window (Go to Line, the run and print commands) needs of it to show an
// alert, a panel or a dialog, window-modal. The window is null once it closed
// (what is shown then has no window).
class AlertPresenter {
public:
    virtual QWidget* alertWindow() const = 0;

    // Shows `request` in alertWindow() through the application's Alerts.
    void runAlert(AlertRequest request, std::function<void(int)> completion) const;
    void presentError(const Error& error) const;

protected:
    ~AlertPresenter() = default;
};
