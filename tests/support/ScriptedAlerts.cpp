/*
 * Answers alerts from a queue of scripted replies, one per prompt and in order, records each
 * prompt without its accessory, and calls the completion at once with a button index.
 */
#include "ScriptedAlerts.h"

#include <QWidget>

#include <memory>

ScriptedAlerts::ScriptedAlerts() {
    Alerts::install(this);
}

ScriptedAlerts::~ScriptedAlerts() {
    Alerts::install(nullptr);
}

void ScriptedAlerts::answer(const QString& buttonTitle, std::function<void(QWidget*)> adjust) {
    answers_.push_back({buttonTitle, std::move(adjust)});
}

void ScriptedAlerts::runAlert(const AlertRequest& request, std::function<void(int)> completion) {
    // The alert owns the accessory, as the real one does.
    std::unique_ptr<QWidget> accessory(request.accessoryView);
    // The recorded copy drops the accessory pointer because the unique_ptr deletes the view on
    // return.
    AlertRequest recorded = request;
    recorded.accessoryView = nullptr;
    shown_.append(recorded);
    const QStringList titles =
        request.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : request.buttons;
    int index = defaultIndex_;
    if (!answers_.empty()) {
        Answer answer = std::move(answers_.front());
        answers_.pop_front();
        if (answer.adjust)
            answer.adjust(accessory.get());
        index = int(titles.indexOf(answer.buttonTitle));
    }
    // An unknown title (indexOf gives -1) or an out-of-range default index falls back to the first
    // button.
    if (index < 0 || index >= titles.size())
        index = 0;
    if (completion)
        completion(index);
}
