/*
 * Stands in for the open and save panels while it lives. Each kind of panel takes its answers from
 * its own queue, one per panel and in order. Each request is recorded with its accessory pointer
 * cleared, because the accessory is deleted when the run method returns. With no answer queued,
 * the result is left as constructed, and every completion runs before the run method returns.
 */
#include "ScriptedPanels.h"

#include <QWidget>

#include <memory>

ScriptedPanels::ScriptedPanels() {
    Panels::install(this);
}

ScriptedPanels::~ScriptedPanels() {
    Panels::install(nullptr);
}

void ScriptedPanels::chooseFiles(const QList<QUrl>& urls, std::function<void(QWidget*)> adjust) {
    openAnswers_.push_back({true, urls, std::move(adjust)});
}

void ScriptedPanels::cancelOpenPanel() {
    openAnswers_.push_back({false, {}, {}});
}

void ScriptedPanels::chooseSaveLocation(const QUrl& url, const QString& typeName,
                                        std::function<void(QWidget*)> adjust) {
    saveAnswers_.push_back({true, url, typeName, std::move(adjust)});
}

void ScriptedPanels::cancelSavePanel() {
    saveAnswers_.push_back({false, {}, {}, {}});
}

void ScriptedPanels::runOpenPanel(const OpenPanelRequest& request,
                                  std::function<void(const OpenPanelResult&)> completion) {
    // The panel owns the accessory, as the real one does.
    std::unique_ptr<QWidget> accessory(request.accessoryView);
    OpenPanelRequest recorded = request;
    recorded.accessoryView = nullptr;
    openShown_.append(recorded);

    OpenPanelResult result;
    if (!openAnswers_.empty()) {
        OpenAnswer answer = std::move(openAnswers_.front());
        openAnswers_.pop_front();
        if (answer.adjust)
            answer.adjust(accessory.get());
        result.accepted = answer.accept;
        result.urls = answer.accept ? answer.urls : QList<QUrl>{};
    }
    if (completion)
        completion(result);
}

void ScriptedPanels::runSavePanel(const SavePanelRequest& request,
                                  std::function<void(const SavePanelResult&)> completion) {
    std::unique_ptr<QWidget> accessory(request.accessoryView);
    SavePanelRequest recorded = request;
    recorded.accessoryView = nullptr;
    saveShown_.append(recorded);
    SavePanelResult result;
    if (!saveAnswers_.empty()) {
        SaveAnswer answer = saveAnswers_.front();
        saveAnswers_.pop_front();
        if (answer.adjust)
            answer.adjust(accessory.get());
        if (answer.accept) {
            // The preselected format is kept unless a type name is given; a name yields the index
            // of the matching format, the last match winning, or -1 when none matches. For
            // example, with formats txt and rtf, the name rtf gives 1.
            result.fileType = request.selectedFileType;
            if (!answer.typeName.isEmpty()) {
                result.fileType = -1;
                for (int i = 0; i < request.fileTypes.size(); ++i)
                    if (request.fileTypes[i].typeName == answer.typeName)
                        result.fileType = i;
            }
            // With no formats offered, only an answer without a type name is accepted, and the
            // scripted url is returned unchanged with fileType -1.
            if (request.fileTypes.isEmpty()) {
                result.accepted = answer.typeName.isEmpty();
                result.fileType = -1;
                result.url = answer.url;
            } else {
                // Otherwise the answer is accepted only for an index inside the list, so a name
                // that matched nothing or a preselection of -1 is refused; an accepted url is
                // passed through withTypeExtension with the chosen format.
                result.accepted =
                    result.fileType >= 0 && result.fileType < request.fileTypes.size();
                if (result.accepted)
                    result.url = withTypeExtension(answer.url, request.fileTypes[result.fileType]);
            }
        }
    }
    if (completion)
        completion(result);
}
