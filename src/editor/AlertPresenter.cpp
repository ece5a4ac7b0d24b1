/*
 * Forwards alerts and errors to the application's Alerts, adding alertWindow() as the window each
 * one opens in.
 */
#include "AlertPresenter.h"

#include "platform/Alerts.h"

void AlertPresenter::runAlert(AlertRequest request, std::function<void(int)> completion) const {
    request.window = alertWindow();
    Alerts::current().runAlert(request, std::move(completion));
}

void AlertPresenter::presentError(const Error& error) const {
    Alerts::current().presentError(error, alertWindow());
}
