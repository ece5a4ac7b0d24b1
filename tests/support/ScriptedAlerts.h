#pragma once

#include "platform/Alerts.h"

#include <QList>
#include <QString>

#include <deque>
#include <functional>

// Answers prompts from a script instead of showing dialogs, and records every
// prompt it was shown. Used by tests; installs itself while it lives.
class ScriptedAlerts final : public Alerts {
public:
    ScriptedAlerts();
    ~ScriptedAlerts() override;

    // The next prompt is answered with the button of this title. `adjust` is
    // first given the prompt's accessory view, to fill it in as a user would.
    void answer(const QString& buttonTitle, std::function<void(QWidget*)> adjust = {});
    // A prompt with no scripted answer picks this button index (default 0).
    void setDefaultIndex(int index) { defaultIndex_ = index; }

    void runAlert(const AlertRequest& request, std::function<void(int)> completion) override;

    // The prompts shown so far (their accessory views are gone by now).
    const QList<AlertRequest>& shown() const { return shown_; }
    int unansweredCount() const { return int(answers_.size()); }

private:
    struct Answer {
        QString buttonTitle;
        std::function<void(QWidget*)> adjust;
    };
    std::deque<Answer> answers_;
    QList<AlertRequest> shown_;
    int defaultIndex_ = 0;
};
