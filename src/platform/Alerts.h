#pragma once

#include "Error.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

enum class AlertStyle { Informational, Warning, Critical };

// One prompt: a message, an explanation and its buttons, first button default.
struct AlertRequest {
    QString messageText;
    QString informativeText;
    QStringList buttons; // empty means a single "OK"
    AlertStyle style = AlertStyle::Warning;
    QWidget* window = nullptr; // window-modal on this window, application-modal without one
    // A row under the text (a field to fill in), focused when the alert opens.
    // The alert owns it from the moment the request is run; it still exists
    // when the completion is called.
    QWidget* accessoryView = nullptr;
};

// Every prompt of the program goes through the installed Alerts. The real one
// shows window-modal Qt dialogs; tests install a scripted one.
class Alerts {
public:
    virtual ~Alerts() = default;

    static Alerts& current();
    // Installs `alerts` (not owned); nullptr restores the real dialogs.
    static void install(Alerts* alerts);

    // Shows the alert and calls `completion` with the index of the chosen button.
    virtual void runAlert(const AlertRequest& request, std::function<void(int)> completion) = 0;

    // Shows an error: its description as message and its recovery suggestion as
    // text; its recovery options, if any, as the buttons (the chosen one is
    // attempted before `completion`).
    void presentError(const Error& error, QWidget* window, std::function<void()> completion = {});
};

class DialogAlerts final : public Alerts {
public:
    void runAlert(const AlertRequest& request, std::function<void(int)> completion) override;
};
