/*
 * Answers alerts without showing them. While it lives it is installed with Alerts; it records each
 * request and calls the completion at once with a scripted button index.
 */
#include "ScriptedAlerts.h"

ScriptedAlerts::ScriptedAlerts() {
    Alerts::install(this);
}

ScriptedAlerts::~ScriptedAlerts() {
    Alerts::install(nullptr);
}

void ScriptedAlerts::answer(const QString& buttonTitle) {
    answers_.push_back(buttonTitle);
}

void ScriptedAlerts::runAlert(const AlertRequest& request, std::function<void(int)> completion) {
    shown_.append(request);
    const QStringList titles =
        request.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : request.buttons;
    int index = defaultIndex_;
    if (!answers_.empty()) {
        index = int(titles.indexOf(answers_.front()));
        answers_.pop_front();
    }
    // An unknown queued title (indexOf gives -1) or an out-of-range defaultIndex_ falls back to
    // button 0.
    if (index < 0 || index >= titles.size())
        index = 0;
    if (completion)
        completion(index);
}
