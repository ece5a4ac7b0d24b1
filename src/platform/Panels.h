#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QWidget;

// What the Open panel shows.
struct OpenPanelRequest {
    QString title;     // the panel's title; "Open" when empty
    QString directory; // the folder shown first; the last folder used when empty
    bool allowsMultipleSelection = true;
    QStringList nameFilters; // empty: any file may be chosen
    // Folders are chosen instead of files (new folders may be made in the panel).
    bool choosesDirectories = false;
    QString prompt; // the title of the button that chooses; "Open" when empty
    // A row added under the file list. The panel owns it from the moment the
    // request is run; it still exists when the completion is called.
    QWidget* accessoryView = nullptr;
    QWidget* window = nullptr; // window-modal on this window, application-modal without one
};

struct OpenPanelResult {
    bool accepted = false;
    QList<QUrl> urls; // the chosen files, in the panel's order
};

// One format the save panel offers.
struct SavePanelFileType {
    QString typeName;    // the document type name
    QString displayName; // what the user sees ("Rich Text")
    QString extension;   // preferred file name extension without the dot; may be empty
};

struct SavePanelRequest {
    QString title;          // "Save As" when empty
    QString directory;      // the folder shown first
    QString nameFieldValue; // the suggested file name
    QList<SavePanelFileType> fileTypes;
    int selectedFileType = 0; // preselected entry of fileTypes
    // A row added under the format row; owned by the panel as for the Open
    // panel, still alive when the completion is called.
    QWidget* accessoryView = nullptr;
    QWidget* window = nullptr;
};

struct SavePanelResult {
    bool accepted = false;
    QUrl url;          // the chosen location; a name without extension gets the type's
    int fileType = -1; // the chosen entry of the request's fileTypes
};

// Every open and save panel goes through the installed Panels. The real one
// shows window-modal, non-native file dialogs (so that rows can be added to
// them); tests install a scripted one.
class Panels {
public:
    virtual ~Panels() = default;

    static Panels& current();
    // Installs `panels` (not owned); nullptr restores the real dialogs.
    static void install(Panels* panels);

    virtual void runOpenPanel(const OpenPanelRequest& request,
                              std::function<void(const OpenPanelResult&)> completion) = 0;
    virtual void runSavePanel(const SavePanelRequest& request,
                              std::function<void(const SavePanelResult&)> completion) = 0;

    // `url` with the extension of the chosen type appended when its name has none.
    static QUrl withTypeExtension(const QUrl& url, const SavePanelFileType& type);
};

class DialogPanels final : public Panels {
public:
    void runOpenPanel(const OpenPanelRequest& request,
                      std::function<void(const OpenPanelResult&)> completion) override;
    void runSavePanel(const SavePanelRequest& request,
                      std::function<void(const SavePanelResult&)> completion) override;
};
