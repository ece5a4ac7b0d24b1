#pragma once

#include "platform/Panels.h"

#include <QList>
#include <QUrl>

#include <deque>
#include <functional>

// Answers open and save panels from a script instead of showing dialogs, and
// records every panel it was asked to show. Used by tests; installs itself
// while it lives. A panel without a scripted answer is cancelled.
class ScriptedPanels final : public Panels {
public:
    ScriptedPanels();
    ~ScriptedPanels() override;

    // The next open panel returns `urls`. `adjust` is first given the panel's
    // accessory view, to make a choice in it as a user would.
    void chooseFiles(const QList<QUrl>& urls, std::function<void(QWidget*)> adjust = {});
    void cancelOpenPanel();
    // The next save panel returns `url` with the format whose type name is
    // `typeName` (the preselected format when empty). `adjust` is first given
    // the panel's accessory view (null when it has none).
    void chooseSaveLocation(const QUrl& url, const QString& typeName = {},
                            std::function<void(QWidget*)> adjust = {});
    void cancelSavePanel();

    void runOpenPanel(const OpenPanelRequest& request,
                      std::function<void(const OpenPanelResult&)> completion) override;
    void runSavePanel(const SavePanelRequest& request,
                      std::function<void(const SavePanelResult&)> completion) override;

    // The requests shown so far (their accessory views are gone by now).
    const QList<OpenPanelRequest>& openPanelsShown() const { return openShown_; }
    const QList<SavePanelRequest>& savePanelsShown() const { return saveShown_; }
    int unansweredCount() const { return int(openAnswers_.size() + saveAnswers_.size()); }

private:
    struct OpenAnswer {
        bool accept;
        QList<QUrl> urls;
        std::function<void(QWidget*)> adjust;
    };
    struct SaveAnswer {
        bool accept;
        QUrl url;
        QString typeName;
        std::function<void(QWidget*)> adjust;
    };
    std::deque<OpenAnswer> openAnswers_;
    std::deque<SaveAnswer> saveAnswers_;
    QList<OpenPanelRequest> openShown_;
    QList<SavePanelRequest> saveShown_;
};
