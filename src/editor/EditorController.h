#pragma once

#include "AlertPresenter.h"
#include "ProjectSplitView.h"

#include "themes/EditorTheme.h"

#include "platform/WindowController.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTextCharFormat>
#include <QTextDocument>

#include <functional>
#include <optional>

class EditingRibbon;
class EditorRunToolbar;
class EditorSession;
class RunActions;
class EditorTextView;
class EditorWorkspaceView;
class HighlightScheduler;
class CodeEditing;
class CodeNavigation;
class SourceWindowSettings;
class PrintActions;
class ProjectSidebar;
class TabFrame;
class ColorWell;
class DocumentBar;
class FindBar;
class LineRuler;
class QCheckBox;
class QComboBox;
class QLabel;
class QVBoxLayout;
class QWidget;
class RunConsole;

// One document's editor window. The window is a page widget (a frame shows it
// as a tab): the formatting ribbon on top, then the workspace view with the
// split view (project sidebar place | editor pane with the find bar and the
// text view with its gutter), the run console (hidden until shown) and the status bar.
// What the window shows of the text (its colours, lines, language, find
// matches) is its EditorSession's; the window owns the widgets and follows the
// session's signals. The controller is the page's window controller: it
// answers the find commands of the menu (and the document commands of its
// base) through the responder chain attached to its page, and owns the page.
// Once the page is gone (its window closed) the controller's operations do
// nothing, and its session is closed.
class EditorController : public WindowController, public AlertPresenter {
    Q_OBJECT
public:
    // `text` stays owned by the caller and must outlive the controller. The
    // page is titled `title` until a document takes the controller.
    EditorController(QTextDocument* text, const QString& title, QObject* parent = nullptr);
    ~EditorController() override;

    QTextDocument* text() const { return text_; }
    EditorSession* session() const { return session_; }

    EditorTextView* textView() const { return page_ ? textView_ : nullptr; }
    LineRuler* ruler() const { return page_ ? ruler_ : nullptr; }
    EditingRibbon* ribbon() const { return page_ ? ribbon_ : nullptr; }
    EditorWorkspaceView* workspaceView() const { return page_ ? workspace_ : nullptr; }
    ProjectSplitView* projectSplit() const { return projectSplit_; }
    ProjectSidebar* projectSidebar() const { return page_ ? projectSidebar_ : nullptr; }
    QWidget* editorPane() const { return page_ ? editorPane_ : nullptr; }
    QWidget* statusBar() const { return page_ ? statusBar_ : nullptr; }
    QLabel* status() const { return page_ ? status_ : nullptr; }
    QLabel* syntaxStatus() const { return page_ ? syntaxStatus_ : nullptr; }
    QComboBox* family() const { return page_ ? family_ : nullptr; }
    QComboBox* size() const { return page_ ? size_ : nullptr; }
    QComboBox* language() const { return page_ ? language_ : nullptr; }
    QCheckBox* wrap() const { return page_ ? wrap_ : nullptr; }
    FindBar* findBar() const { return page_ ? findBar_ : nullptr; }
    // A new, hidden bar right above the text (under the find bar and any bar
    // added before it), coloured by the theme. Bars added later sit below the
    // earlier ones, so two messages about the document can show at once.
    DocumentBar* addDocumentBar();
    // Names, in a document bar above the text, what the file held that saving
    // it as RTF will not keep; an empty list hides the bar.
    void showRichTextLosses(const QStringList& losses);
    DocumentBar* richTextLossBar() const { return lossBar_; }
    RunConsole* console() const { return page_ ? console_ : nullptr; }
    EditorRunToolbar* runToolbar() const;
    RunActions* runActions() const { return runActions_; }
    const EditorTheme& theme() const { return theme_; }

    // Places for the parts that later features build.
    void setRunToolbar(QWidget* toolbar);

    // The project sidebar's expanded folders (sorted paths), for the session.
    QStringList expandedFolderPaths() const;
    void setExpandedFolderPaths(const QStringList& paths);
    // Hides or shows the project sidebar of every editor window; the choice
    // is remembered under ProjectSidebarHiddenKey.
    void toggleProjectSidebar();
    static inline const QString ProjectSidebarHiddenKey = QStringLiteral("ProjectSidebarHidden");

    // Window sizes from the ribbon's measures (content, without the ribbon).
    QSize minimumContentSize() const;
    QSize initialContentSize(std::optional<double> screenVisibleWidth) const;

    // The position text and the font controls.
    void updateStatus();
    // The attributes at the selection's first character, or the typing
    // attributes for an empty selection.
    QTextCharFormat currentAttributes() const;

    void applyTheme(const EditorTheme& theme);

    // A highlight pass of the session (EditorSession::highlight). The syntax
    // pop-up's action.
    void highlight();
    HighlightScheduler* highlightScheduler() const;
    CodeEditing* codeEditing() const { return codeEditing_; }
    CodeNavigation* codeNavigation() const { return codeNavigation_; }
    SourceWindowSettings* sourceSettings() const { return sourceSettings_; }
    PrintActions* printActions() const { return printActions_; }
    qint64 syntaxRevision() const;

    void showConsole();
    // Stops the console's running command; closing the window does too.
    void stopCode();

    // The formatting commands of the ribbon and the Format menu (Bold,
    // ChangeSize, Bullets, ...), by id or stable name ("bold", "changeSize");
    // false for another command.
    bool performFormatting(CommandId command);
    bool performFormatting(const QString& action);
    ColorWell* highlightWell() const { return page_ ? highlightWell_ : nullptr; }

    // View commands. The magnification is display-only (0.5 … 3.0).
    double zoom() const;
    void setZoom(double zoom);
    void zoomIn();
    void zoomOut();
    void resetZoom();
    // Applies the wrap check box's state.
    void toggleWrap();
    // Narrows the text to the visible width when wrapping; the gutter follows.
    void fitTextWidth();
    // Fits the ribbon's height to the window's width.
    void resizeRibbon();
    // Selects the document's file in the project sidebar (runs whenever the
    // window becomes key). Untitled documents reveal nothing.
    void revealCurrentFile();

    // Responder: the commands the table gives to the editor.
    bool respondsTo(CommandId command) const override;
    bool validate(CommandId command, QAction* item) const override;
    void perform(CommandId command, QAction* sender) override;
    // Everything derived from the text, after a read replaced it.
    void textReplaced();
    // The find bar's commands: ShowFind, ShowFindAndReplace, FindNext,
    // FindPrevious; also by their old tags (1, 12, 2, 3).
    void performTextFinderAction(CommandId command);
    void performTextFinderAction(int tag);

    // AlertPresenter: the page while the window is open.
    QWidget* alertWindow() const override { return window(); }

Q_SIGNALS:
    void textDidChange();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A pass for the document's file; later ones when the file changes.
    void documentDidChange() override;

private:
    void makeEditingRibbon();
    void makeStatusBar();
    void applySizeBox();
    void followDocumentType();
    void textChanged();
    void selectionChanged();
    // The session decided the language: the status bar and the pop-up say it.
    void showLanguage();
    // Follows the tab frame that shows the page: its activation and tab
    // switches make the page key.
    void watchFrame();
    void applySidebarShown();

    QPointer<QTextDocument> text_;
    EditorSession* session_ = nullptr;
    QPointer<QWidget> page_;
    EditorTextView* textView_ = nullptr;
    ProjectSidebar* projectSidebar_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* syntaxStatus_ = nullptr;
    QWidget* statusBar_ = nullptr;
    QPointer<ProjectSplitView> projectSplit_;
    EditingRibbon* ribbon_ = nullptr;
    QComboBox* family_ = nullptr;
    QComboBox* size_ = nullptr;
    QComboBox* language_ = nullptr;
    QCheckBox* wrap_ = nullptr;
    ColorWell* highlightWell_ = nullptr;
    LineRuler* ruler_ = nullptr;
    EditorWorkspaceView* workspace_ = nullptr;
    QWidget* editorPane_ = nullptr;
    QVBoxLayout* paneLayout_ = nullptr;
    QPointer<QWidget> runToolbar_;
    FindBar* findBar_ = nullptr;
    DocumentBar* lossBar_ = nullptr;
    RunConsole* console_ = nullptr;
    RunActions* runActions_ = nullptr;
    CodeEditing* codeEditing_ = nullptr;
    CodeNavigation* codeNavigation_ = nullptr;
    SourceWindowSettings* sourceSettings_ = nullptr;
    PrintActions* printActions_ = nullptr;
    QMetaObject::Connection fileTypeConnection_;
    QPointer<TabFrame> watchedFrame_;
    QMetaObject::Connection frameKeyConnection_;
    QMetaObject::Connection frameTabConnection_;
    EditorTheme theme_;
    struct SizeBoxState {
        QString text;
        int revision = 0;
        int anchor = 0;
        int position = 0;
        bool operator==(const SizeBoxState&) const = default;
    };
    std::optional<SizeBoxState> lastSizeApplied_;
};
