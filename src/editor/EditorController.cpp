/*
 * Builds one editor page and owns it. The page holds a ribbon above a workspace; the workspace
 * holds a project sidebar split with the editor pane (run toolbar, find bar, document bars, text),
 * a status bar and a run console. Text changes and caret moves refresh the status line and the
 * font pop-ups. Commands the table gives to the editor arrive through respondsTo, validate and
 * perform, and are passed on to the code editing, navigation, formatting, find, run and print
 * helpers. Themes arrive through ThemeAppliers, and sidebar visibility through a notification
 * every window follows. Most methods return early once page_ is null.
 */
#include "EditorController.h"

#include "CodeEditing.h"
#include "CodeNavigation.h"
#include "DocumentBar.h"
#include "EditingRibbon.h"
#include "EditorGeometry.h"
#include "EditorSession.h"
#include "EditorTextView.h"
#include "EditorWorkspaceView.h"
#include "FindBar.h"
#include "FormattingCommands.h"
#include "HighlightScheduler.h"
#include "LineRuler.h"
#include "PrintActions.h"
#include "ProjectSplitView.h"
#include "RunActions.h"
#include "SourceWindowSettings.h"
#include "StatusText.h"
#include "SyntaxSelection.h"
#include "TemporaryColors.h"

#include "documents/DocumentReading.h"
#include "documents/DocumentTypes.h"
#include "documents/QuorvelDocument.h"
#include "platform/Appearance.h"
#include "platform/Defaults.h"
#include "platform/Notifier.h"
#include "platform/TabFrame.h"
#include "platform/WindowNotifications.h"
#include "projects/ProjectSidebar.h"
#include "runner/EditorRunToolbar.h"
#include "runner/RunConsole.h"
#include "syntax/LanguageCatalog.h"
#include "themes/ColorWell.h"
#include "themes/ThemeAppliers.h"
#include "themes/ThemeStore.h"
#include "themes/ThemeStyling.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QScreen>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

const QString SystemMonospace = QStringLiteral("System Monospace");

// The system's monospaced family: the family pop-up lists it as
// "System Monospace" rather than under its own name.
QString systemMonospaceFamily() {
    // This family is left out of the sorted list and shown only as the first pop-up item. A text
    // that uses it maps back to index 0 in updateStatus.
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

QFont uiFont(int pixels, QFont::Weight weight) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPixelSize(pixels);
    f.setWeight(weight);
    return f;
}

void fillWindow(QWidget* w, const QColor& color) {
    if (!w)
        return;
    QPalette p = w->palette();
    p.setColor(QPalette::Window, color);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

QLabel* groupLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setFont(uiFont(11, QFont::DemiBold));
    return label;
}

} // namespace

namespace {
// Setting only a changed text spares a relayout of the status bar on every caret move.
void setLabelText(QLabel* label, const QString& text) {
    if (label->text() != text)
        label->setText(text);
}

// Posted when the project sidebar is hidden or shown: every window follows.
const QString ProjectSidebarShownDidChange = QStringLiteral("QuorvelProjectSidebarShownDidChange");
} // namespace

EditorController::EditorController(QTextDocument* text, const QString& title, QObject* parent)
    : WindowController(parent)
    , text_(text)
    , theme_(ThemeStore::currentTheme()) {
    // Fields.
    projectSidebar_ = new ProjectSidebar;
    status_ = new QLabel;
    syntaxStatus_ = new QLabel;
    statusBar_ = new QWidget;
    family_ = new QComboBox;
    language_ = new QComboBox;
    size_ = new QComboBox;
    wrap_ = new QCheckBox(QStringLiteral("Wrap"));
    console_ = new RunConsole;

    // What the window shows of the text, and the text view over it.
    session_ = new EditorSession(text, this);
    // The session comes before the text view, gutter, find bar and helpers, since each of those is
    // built on it.
    textView_ = new EditorTextView(*session_);

    // The window: a page the frame shows as a tab.
    page_ = new QWidget;
    page_->resize(int(WindowGeometry::DefaultWidth), int(WindowGeometry::DefaultHeight));

    // Typing attributes: the default text attributes.
    textView_->setCurrentCharFormat(defaultTextAttributes());

    connect(textView_, &QTextEdit::textChanged, this, &EditorController::textChanged);
    connect(textView_, &QTextEdit::cursorPositionChanged, this,
            &EditorController::selectionChanged);
    connect(textView_, &QTextEdit::selectionChanged, this, &EditorController::selectionChanged);

    // The gutter.
    ruler_ = new LineRuler(textView_, *session_);
    textView_->setRuler(ruler_);

    // The ribbon must exist before the sizes below, which measure its groups. page_ must exist
    // too, because both size functions return an empty size without it.
    makeEditingRibbon();

    // Sizes.
    const QSize minimum = minimumContentSize();
    std::optional<double> screenWidth;
    // The page's screen, or the primary one when it has none. Without any screen the width stays
    // empty and initialContentSize works without it.
    if (QScreen* screen = page_->screen() ? page_->screen() : QGuiApplication::primaryScreen())
        screenWidth = screen->availableGeometry().width();
    const QSize content = initialContentSize(screenWidth);
    const int ribbonHeight = int(ribbon_->preferredHeight(content.width()));
    // The minimum height adds the ribbon's height at the minimum width, where its groups need the
    // most rows.
    page_->setMinimumSize(minimum.width(),
                          minimum.height() + int(ribbon_->preferredHeight(minimum.width())));
    page_->resize(content.width(), content.height() + ribbonHeight);

    makeStatusBar();

    // The editor pane: the run toolbar's place, the find bar, the text.
    editorPane_ = new QWidget;
    editorPane_->resize(content);
    paneLayout_ = new QVBoxLayout(editorPane_);
    paneLayout_->setContentsMargins(0, 0, 0, 0);
    paneLayout_->setSpacing(0);
    findBar_ = new FindBar(*session_, textView_, editorPane_);
    paneLayout_->addWidget(findBar_);
    paneLayout_->addWidget(textView_, 1);

    projectSplit_ = new ProjectSplitView(projectSidebar_, editorPane_, content);
    applySidebarShown();
    Notifier::shared().observe(ProjectSidebarShownDidChange, this,
                               [this](const QVariant&) { applySidebarShown(); });
    workspace_ = new EditorWorkspaceView(projectSplit_, statusBar_, console_, content);
    QPointer<EditorWorkspaceView> workspace(workspace_);
    // The console may outlive the workspace, so the callback holds it through QPointer and does
    // nothing once it is gone.
    console_->onHide = [workspace] {
        if (workspace)
            workspace->setConsoleShown(false);
    };
    // The run toolbar above the text follows the console's running state.
    runActions_ = new RunActions(*session_, console_, *this, this);
    connect(runActions_, &RunActions::consoleWanted, this, &EditorController::showConsole);
    auto* runToolbar = new EditorRunToolbar(this);
    setRunToolbar(runToolbar);
    QPointer<EditorRunToolbar> toolbar(runToolbar);
    console_->onRunningChanged = [toolbar](bool running) {
        if (toolbar)
            toolbar->setRunning(running);
    };

    auto* column = new QVBoxLayout(page_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The height is fixed here, then set again by resizeRibbon whenever the page's width changes.
    ribbon_->setFixedHeight(ribbonHeight);
    column->addWidget(ribbon_);
    column->addWidget(workspace_, 1);

    // The controller owns the page and answers its commands.
    setWindow(page_);
    // The filter follows the page's reparenting (watchFrame) and its width changes (resizeRibbon).
    page_->installEventFilter(this);
    // Only a page without a document takes the given title.
    if (!document())
        page_->setWindowTitle(title);
    page_->setFocusProxy(textView_);
    textView_->setFocus();

    codeEditing_ = new CodeEditing(*session_, textView_, this);
    codeNavigation_ = new CodeNavigation(*session_, textView_, *this, this);
    printActions_ = new PrintActions(*session_, *this, this);
    codeEditing_->detectIndentation();
    sourceSettings_ = new SourceWindowSettings(*session_, textView_, *codeEditing_, this);
    // setChecked emits toggled only for a real change, so an unchanged choice does not wrap again.
    connect(sourceSettings_, &SourceWindowSettings::wrappingChosen, this, [this](bool wrapping) {
        if (page_)
            wrap_->setChecked(wrapping); // the box applies it
    });
    connect(sourceSettings_, &SourceWindowSettings::fontApplied, this,
            &EditorController::updateStatus);

    // The window follows its session: the language it decided, the one chosen
    // elsewhere, and the tab width of the language after every pass.
    connect(session_, &EditorSession::languageDecided, this, &EditorController::showLanguage);
    connect(session_, &EditorSession::languageSelectionChanged, this,
            [this](const QString& selection) {
                const int index = language_->findText(selection, Qt::MatchExactly);
                if (index >= 0 && index != language_->currentIndex())
                    language_->setCurrentIndex(index);
            });
    connect(session_, &EditorSession::highlighted, this, [this] {
        // The language decides the indentation, and so the tab width.
        if (page_ && sourceSettings_)
            sourceSettings_->followTabWidth();
    });
    // Closing the window ends the session's passes.
    Notifier::shared().observe(WindowNotifications::WillClose, this,
                               [this](const QVariant& object) {
                                   // Every window's closing is announced to every observer; only
                                   // this page's closing ends this session.
                                   if (page_ && WindowNotifications::windowOf(object) == page_)
                                       session_->close();
                               });
    updateStatus();
    // Text typed or pasted is in the text colour until the next pass.
    textView_->temporaryColors().setDefaultRole(Role::foreground);
    // The theme is applied after codeNavigation_ and printActions_ exist, so both get it on this
    // first call.
    applyTheme(theme_);
    highlight();
    // Choosing another theme recolours this window.
    ThemeAppliers::add(this, [this](const EditorTheme& theme) { applyTheme(theme); });
}

EditorController::~EditorController() {
    stopCode();
}

DocumentBar* EditorController::addDocumentBar() {
    if (!page_)
        return nullptr;
    auto* bar = new DocumentBar;
    // The bar goes just above the text, below the run toolbar and find bar, whatever bars were
    // added before.
    paneLayout_->insertWidget(paneLayout_->indexOf(textView_), bar);
    auto colour = [bar](const EditorTheme& theme) {
        bar->setColors(colorForRole(theme.palette, Role::gutter),
                       colorForRole(theme.palette, Role::divider));
    };
    colour(theme_);
    // The bar is recoloured with each later theme as well; it is registered under the bar itself.
    ThemeAppliers::add(bar, colour);
    return bar;
}

void EditorController::showRichTextLosses(const QStringList& losses) {
    if (!page_)
        return;
    // An empty list takes the notice away; a bar that was never made stays unmade.
    if (losses.isEmpty()) {
        if (lossBar_)
            lossBar_->dismiss();
        return;
    }
    // One bar is made on first need and reused, so repeated saves update the same notice.
    if (!lossBar_) {
        lossBar_ = addDocumentBar();
        lossBar_->setAccessibleName(QStringLiteral("Content lost when saved as RTF"));
    }
    // No buttons and no callback: the notice stays until a later call with an empty list dismisses
    // it.
    lossBar_->showMessage(QStringLiteral("Saving as RTF will lose what this editor cannot keep: ") +
                              losses.join(QStringLiteral(", ")) + u'.',
                          {}, {});
}

void EditorController::textReplaced() {
    if (!page_)
        return;
    // The line table is rebuilt first, because updateStatus and the helpers read line numbers from
    // it.
    session_->rebuildLineStarts();
    codeEditing_->detectIndentation();
    sourceSettings_->textReplaced();
    updateStatus();
    highlight();
}

void EditorController::makeEditingRibbon() {
    family_->addItem(SystemMonospace);
    QStringList families = QFontDatabase::families();
    families.removeAll(systemMonospaceFamily());
    // The database may list a family more than once. Sorting and then std::unique leave each name
    // once.
    std::sort(families.begin(), families.end());
    families.erase(std::unique(families.begin(), families.end()), families.end());
    family_->addItems(families);
    family_->setFixedWidth(168);
    family_->setAccessibleName(QStringLiteral("Font family"));

    size_->setEditable(true);
    // What is typed is applied as typed: no completion ("7" stays 7, not 72),
    // and the list keeps its sizes.
    size_->setCompleter(nullptr);
    size_->setInsertPolicy(QComboBox::NoInsert);
    for (const char* s :
         {"9", "10", "11", "12", "14", "16", "18", "20", "24", "28", "32", "48", "72"})
        size_->addItem(QString::fromLatin1(s));
    size_->setFixedWidth(59);
    size_->setAccessibleName(QStringLiteral("Font size"));

    language_->addItems(SyntaxSelection::popUpItems());
    // The item shown is the session's choice; choosing one runs a pass and
    // gives the keyboard back to the text.
    connect(language_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Index -1 (an emptied box) falls back to the automatic choice.
        session_->setLanguageSelection(index >= 0 ? language_->itemText(index)
                                                  : automaticSelection);
    });
    // activated comes only from the user. Setting the index from languageSelectionChanged runs no
    // pass and takes no focus; a user's choice does both.
    connect(language_, &QComboBox::activated, this, [this] {
        highlight();
        if (page_)
            textView_->setFocus(Qt::OtherFocusReason);
    });
    language_->setAccessibleName(QStringLiteral("Syntax language"));
    wrap_->setChecked(true);

    // Each symbol button sends its command like a menu item would.
    auto symbol = [this](const char* name, const char* text, CommandId command) {
        QAbstractButton* button =
            makeSymbolButton(QString::fromLatin1(name), QString::fromUtf8(text));
        connect(button, &QAbstractButton::clicked, this, [this, command] {
            if (respondsTo(command))
                perform(command, nullptr);
        });
        return static_cast<QWidget*>(button);
    };
    for (QWidget* w : std::initializer_list<QWidget*>{family_, size_, language_, wrap_})
        w->setFont(uiFont(12, QFont::Normal));

    connect(family_, &QComboBox::activated, this,
            [this] { performFormatting(CommandId::ChangeFamily); });
    // A size is applied when one is chosen from the list or typed and confirmed.
    connect(size_, &QComboBox::activated, this, &EditorController::applySizeBox);
    connect(size_->lineEdit(), &QLineEdit::returnPressed, this, &EditorController::applySizeBox);
    connect(wrap_, &QCheckBox::toggled, this, [this] { toggleWrap(); });
    connect(wrap_, &QCheckBox::clicked, this, [this] {
        if (page_)
            textView_->setFocus(Qt::OtherFocusReason);
    });
    // The wheel over a pop-up scrolls the text; it never changes the choice.
    for (QComboBox* box : {family_, size_, language_})
        box->installEventFilter(this);

    highlightWell_ = new ColorWell(QColor(0xFF, 0xD6, 0x0A)); // the system yellow
    highlightWell_->setToolTip(QStringLiteral("Highlight color"));
    highlightWell_->setAccessibleName(QStringLiteral("Highlight color"));
    highlightWell_->setFixedSize(27, 20);
    // Each colour picked in the well's panel is applied, the one it shows too.
    connect(highlightWell_, &ColorWell::colorPicked, this,
            [this] { performFormatting(CommandId::ChangeBackground); });

    // Four groups in this order: Font, character styles with the highlight well, Paragraph, and
    // Syntax. The labelled groups start with their label.
    std::vector<std::vector<QWidget*>> groups{
        {groupLabel(QStringLiteral("Font")), family_, size_},
        {symbol("bold", "Bold", CommandId::Bold), symbol("italic", "Italic", CommandId::Italic),
         symbol("underline", "Underline", CommandId::Underline),
         symbol("strikethrough", "Strikethrough", CommandId::Strikethrough), highlightWell_,
         symbol("textformat", "Clear formatting", CommandId::ClearFormatting)},
        {groupLabel(QStringLiteral("Paragraph")),
         symbol("text.alignleft", "Align left", CommandId::AlignLeft),
         symbol("text.aligncenter", "Align center", CommandId::AlignCenter),
         symbol("text.alignright", "Align right", CommandId::AlignRight),
         symbol("text.justify", "Justify", CommandId::Justify),
         symbol("decrease.indent", "Decrease indent", CommandId::Outdent),
         symbol("increase.indent", "Increase indent", CommandId::IncreaseIndent),
         symbol("list.bullet", "Toggle bullets", CommandId::Bullets),
         symbol("list.number", "Toggle numbering", CommandId::Numbering)},
        {groupLabel(QStringLiteral("Syntax")), language_, wrap_,
         symbol("magnifyingglass", "Find and replace", CommandId::ShowFindAndReplace)},
    };
    ribbon_ = new EditingRibbon(groups);
}

void EditorController::applySizeBox() {
    // Return in the box also activates it: one confirmation, one size applied,
    // one undo step. A second request for the same size over an unchanged
    // text and selection is that same confirmation.
    auto state = [this] {
        const QTextCursor cursor = textView_->textCursor();
        return SizeBoxState{size_->currentText(), text_ ? text_->revision() : 0, cursor.anchor(),
                            cursor.position()};
    };
    if (lastSizeApplied_ && *lastSizeApplied_ == state())
        return;
    performFormatting(CommandId::ChangeSize);
    // The state is taken after the change, so the recorded revision already includes this
    // formatting edit and the duplicate call matches it.
    lastSizeApplied_ = state();
}

void EditorController::makeStatusBar() {
    auto* row = new QHBoxLayout(statusBar_);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(0);
    for (QLabel* label : {status_, syntaxStatus_})
        label->setFont(uiFont(11, QFont::Medium));
    row->addWidget(status_, 0, Qt::AlignVCenter);
    row->addSpacing(12);
    // The stretch pushes the syntax status to the right edge, with at least 12 pixels between the
    // two labels.
    row->addStretch(1);
    row->addWidget(syntaxStatus_, 0, Qt::AlignVCenter);
}

void EditorController::setRunToolbar(QWidget* toolbar) {
    if (!page_)
        return;
    if (runToolbar_ == toolbar)
        return;
    // The old toolbar is deleted, and the new one goes to index 0, above the find bar.
    delete runToolbar_.data();
    runToolbar_ = toolbar;
    if (toolbar) {
        toolbar->setFixedHeight(34);
        paneLayout_->insertWidget(0, toolbar);
    }
}

QStringList EditorController::expandedFolderPaths() const {
    return page_ ? projectSidebar_->expandedFolderPaths() : QStringList();
}

void EditorController::setExpandedFolderPaths(const QStringList& paths) {
    if (page_)
        projectSidebar_->setExpandedFolderPaths(paths);
}

void EditorController::toggleProjectSidebar() {
    if (!page_ || !projectSplit_)
        return;
    // The key stores "hidden", so writing the current shown state flips it. The notification then
    // makes every window, this one too, apply the new value.
    Defaults::standard().setBool(ProjectSidebarHiddenKey, projectSplit_->isSidebarShown());
    Notifier::shared().post(ProjectSidebarShownDidChange);
}

void EditorController::applySidebarShown() {
    if (projectSplit_)
        projectSplit_->setSidebarShown(!Defaults::standard().boolForKey(ProjectSidebarHiddenKey));
}

QSize EditorController::minimumContentSize() const {
    if (!page_)
        return {};
    return WindowGeometry::minimumContentSize(ribbon_->minimumWidth()).toSize();
}

QSize EditorController::initialContentSize(std::optional<double> screenVisibleWidth) const {
    if (!page_)
        return {};
    return WindowGeometry::initialContentSize(screenVisibleWidth, ribbon_->oneRowWidth(),
                                              ribbon_->minimumWidth())
        .toSize();
}

QTextCharFormat EditorController::currentAttributes() const {
    if (!page_)
        return {};
    const QTextCursor cursor = textView_->textCursor();
    if (cursor.hasSelection()) {
        QTextCursor first(textView_->document());
        // A cursor's format is that of the character before its position, so selectionStart + 1
        // reads the first selected character. Example: with characters 4 through 9 selected, the
        // format comes from position 5, which is character 4.
        first.setPosition(cursor.selectionStart() + 1);
        return first.charFormat();
    }
    return textView_->currentCharFormat();
}

void EditorController::updateStatus() {
    if (!page_)
        return;
    // Only the caret's line and the selection are read: the label costs the
    // same in a small and in a huge document.
    const QTextCursor cursor = textView_->textCursor();
    const int length = textView_->textLength();
    // The caret is clamped to the text's length before its line and column are worked out.
    const int caret = std::min(cursor.selectionStart(), length);
    const int selectionLength = cursor.selectionEnd() - cursor.selectionStart();
    auto textBetween = [&](int from, int to) {
        return documentRawText(*textView_->document(), from, to);
    };
    const auto [line, start] = session_->lineNumber(caret);
    const int lineStart = std::min(start, caret);
    // Columns count graphemes from the line's start, plus 1. A letter with a combining accent
    // counts once, so a caret after "é" written as two code points reads column 2.
    const int column = StatusText::graphemeCount(textBetween(lineStart, caret)) + 1;
    std::optional<int> selected;
    if (selectionLength > 0)
        selected = StatusText::graphemeCount(
            textBetween(caret, std::min(caret + selectionLength, length)));
    setLabelText(status_, StatusText::statusLabel(line, column, session_->lineCount(), selected));

    const QTextCharFormat attributes = currentAttributes();
    // A format with no family and no size leaves the pop-ups showing what they showed before.
    if (!attributes.hasProperty(QTextFormat::FontFamilies) &&
        !attributes.hasProperty(QTextFormat::FontPointSize) &&
        !attributes.hasProperty(QTextFormat::FontPixelSize))
        return;
    const QFont font = attributes.font();
    const QString name = font.families().value(0, font.family());
    const int index = name.isEmpty() ? -1 : family_->findText(name, Qt::MatchExactly);
    // An unknown family, or the system monospaced one, which is not listed under its own name,
    // falls back to index 0, "System Monospace".
    family_->setCurrentIndex(index > 0 ? index : 0);
    // A format sized in pixels shows that pixel number as its size.
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : double(font.pixelSize());
    const QString sizeText = StatusText::formatPointSize(points);
    if (size_->currentText() != sizeText)
        size_->setEditText(sizeText);
}

void EditorController::textChanged() {
    // The session's line table already followed the change, and its colours
    // their pass.
    updateStatus();
    Q_EMIT textDidChange();
}

void EditorController::showLanguage() {
    if (!page_)
        return;
    language_->setToolTip(session_->syntaxTooltip());
    syntaxStatus_->setText(session_->syntaxStatus());
}

void EditorController::selectionChanged() {
    // The gutter and the band follow the caret through the text view.
    updateStatus();
}

void EditorController::applyTheme(const EditorTheme& theme) {
    theme_ = theme;
    // The print colours follow the theme even when the page is gone; everything after needs the
    // page.
    if (printActions_)
        printActions_->setTheme(theme);
    if (!page_)
        return;
    const EditorPalette& palette = theme.palette;
    const QColor background = colorForRole(palette, Role::background);
    const QColor gutter = colorForRole(palette, Role::gutter);

    Appearance::applyToWindow(page_, theme.isLight);
    fillWindow(page_, gutter);

    ribbon_->setEditorPalette(palette);
    ribbon_->applyPalette();

    projectSidebar_->applyPalette(palette);
    if (projectSplit_)
        projectSplit_->setEditorPalette(palette);

    fillWindow(statusBar_, gutter);
    for (QLabel* label : {status_, syntaxStatus_}) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, secondaryTextColor(palette));
        label->setPalette(p);
    }

    fillWindow(workspace_, background);
    workspace_->setDividerColor(colorForRole(palette, Role::divider));

    // The colours of the runs the text has: no pass is needed.
    textView_->temporaryColors().setPalette(palette);
    textView_->setActiveLineColor(activeLineColor(palette));

    QPalette text = textView_->palette();
    setTextAreaColors(text, palette);
    textView_->setPalette(text);

    console_->applyPalette(palette);
    if (EditorRunToolbar* toolbar = runToolbar())
        toolbar->applyPalette(palette);

    fillWindow(findBar_, gutter);
    findBar_->setDividerColor(colorForRole(palette, Role::divider));

    ruler_->setEditorPalette(palette);
    // The marked brackets take the new selection colour.
    if (codeNavigation_)
        codeNavigation_->setTheme(theme);
}

void EditorController::highlight() {
    if (!page_)
        return;
    session_->highlight();
}

HighlightScheduler* EditorController::highlightScheduler() const {
    return &session_->highlightScheduler();
}

qint64 EditorController::syntaxRevision() const {
    return session_->syntaxRevision();
}

void EditorController::documentDidChange() {
    // The old document's rename connection is cut first, so only the current document's renames
    // change the type.
    disconnect(fileTypeConnection_);
    // The document's file decides the language with the text; a new name
    // runs a pass of the session.
    session_->setDocument(document());
    followDocumentType();
    if (Document* document = this->document())
        // Saving (also under another format) ends with a new display name.
        fileTypeConnection_ = connect(document, &Document::displayNameChanged, this,
                                      &EditorController::followDocumentType);
    highlight();
}

void EditorController::followDocumentType() {
    if (!page_)
        return;
    // Only rich-text documents take rich text from the clipboard or line
    // separators from Shift+Return; the others save only plain characters.
    const auto* document = qobject_cast<QuorvelDocument*>(this->document());
    // Rich text is taken when the window has no such document, or when the document is rich text
    // not read as hex.
    textView_->setAcceptRichText(!document || (document->fileType() == DocumentTypes::RichText &&
                                               !document->readingMode().isHex()));
    if (sourceSettings_)
        sourceSettings_->apply();
}

void EditorController::showConsole() {
    if (!page_)
        return;
    workspace_->setConsoleShown(true);
}

EditorRunToolbar* EditorController::runToolbar() const {
    return page_ ? qobject_cast<EditorRunToolbar*>(runToolbar_.data()) : nullptr;
}

void EditorController::stopCode() {
    if (page_)
        console_->stop();
}

bool EditorController::respondsTo(CommandId command) const {
    // A command is the editor's only when the table names it as the owner; the others stay with
    // the rest of the chain.
    return CommandTable::row(command).owner == CommandOwner::Editor;
}

bool EditorController::validate(CommandId command, QAction* item) const {
    switch (command) {
    case CommandId::ToggleComment:
    case CommandId::DuplicateLine:
    case CommandId::DeleteLine:
    case CommandId::MoveLineUp:
    case CommandId::MoveLineDown:
    case CommandId::ShiftRight:
    case CommandId::ShiftLeft:
        return codeEditing_ && codeEditing_->validate(command);
    case CommandId::GoToLine:
    case CommandId::JumpToMatchingBracket:
        return codeNavigation_ && codeNavigation_->validate(command);
    case CommandId::ToggleProjectSidebar:
        // The menu item's title says what it will do: "Show Project Sidebar" while hidden, the
        // table's title otherwise.
        if (item)
            item->setText(projectSplit_ && !projectSplit_->isSidebarShown()
                              ? QStringLiteral("Show Project Sidebar")
                              : CommandTable::title(CommandId::ToggleProjectSidebar));
        return true;
    case CommandId::StopCode:
        // Stop is offered only while the console reports a run.
        return page_ && console_->isRunning();
    default:
        return true;
    }
}

void EditorController::perform(CommandId command, QAction*) {
    switch (command) {
    case CommandId::ShowFind:
    case CommandId::ShowFindAndReplace:
    case CommandId::FindNext:
    case CommandId::FindPrevious:
        performTextFinderAction(command);
        break;
    case CommandId::ToggleComment:
    case CommandId::DuplicateLine:
    case CommandId::DeleteLine:
    case CommandId::MoveLineUp:
    case CommandId::MoveLineDown:
    case CommandId::ShiftRight:
    case CommandId::ShiftLeft:
        codeEditing_->perform(command);
        break;
    case CommandId::GoToLine:
    case CommandId::JumpToMatchingBracket:
        codeNavigation_->perform(command);
        break;
    case CommandId::Bold:
    case CommandId::Italic:
    case CommandId::Underline:
    case CommandId::Strikethrough:
    case CommandId::ChangeFamily:
    case CommandId::ChangeSize:
    case CommandId::ChangeBackground:
    case CommandId::ClearFormatting:
    case CommandId::AlignLeft:
    case CommandId::AlignCenter:
    case CommandId::AlignRight:
    case CommandId::Justify:
    case CommandId::IncreaseIndent:
    case CommandId::Outdent:
    case CommandId::Bullets:
    case CommandId::Numbering:
        performFormatting(command);
        break;
    case CommandId::RunFile:
        runActions_->startRun(RunKind::File);
        break;
    case CommandId::RunProject:
        runActions_->startRun(RunKind::Project);
        break;
    case CommandId::RunTests:
        runActions_->startRun(RunKind::Tests);
        break;
    case CommandId::RunCustom:
        runActions_->startRun(RunKind::Custom);
        break;
    case CommandId::StopCode:
        stopCode();
        break;
    case CommandId::ShowConsole:
        showConsole();
        break;
    case CommandId::ZoomIn:
        zoomIn();
        break;
    case CommandId::ZoomOut:
        zoomOut();
        break;
    case CommandId::ResetZoom:
        resetZoom();
        break;
    case CommandId::ToggleProjectSidebar:
        toggleProjectSidebar();
        break;
    case CommandId::ToggleWrap:
        toggleWrap();
        break;
    case CommandId::FitTextWidth:
        fitTextWidth();
        break;
    case CommandId::ResizeRibbon:
        resizeRibbon();
        break;
    case CommandId::RevealCurrentFile:
        revealCurrentFile();
        break;
    case CommandId::ExportAsPdf:
    case CommandId::Print:
        printActions_->perform(command);
        break;
    // Answered by others along the chain (their owner in the table).
    case CommandId::About:
    case CommandId::ShowPreferences:
    case CommandId::Hide:
    case CommandId::Quit:
    case CommandId::NewDocument:
    case CommandId::OpenDocument:
    case CommandId::Close:
    case CommandId::Save:
    case CommandId::SaveAs:
    case CommandId::Revert:
    case CommandId::ReopenWithEncoding:
    case CommandId::ConvertLineEndings:
    case CommandId::Undo:
    case CommandId::Redo:
    case CommandId::Cut:
    case CommandId::Copy:
    case CommandId::Paste:
    case CommandId::PasteAsPlainText:
    case CommandId::SelectAll:
    case CommandId::Minimize:
    case CommandId::Zoom:
    case CommandId::BringAllToFront:
    case CommandId::SelectPreviousTab:
    case CommandId::SelectNextTab:
    case CommandId::MoveTabToNewWindow:
    case CommandId::MergeAllWindows:
    case CommandId::CloseFindBar:
        break;
    }
}

// A command name that the table does not know does nothing and gives false.
bool EditorController::performFormatting(const QString& action) {
    const std::optional<CommandId> command = CommandTable::commandNamed(action);
    return command && performFormatting(*command);
}

bool EditorController::performFormatting(CommandId command) {
    using namespace FormattingCommands;
    if (!page_)
        return false;
    QTextEdit* view = textView_;
    switch (command) {
    case CommandId::ChangeFamily:
        // With nothing chosen (index -1) an empty family is passed.
        changeFamily(view, family_->currentIndex() >= 0 ? family_->currentText() : QString());
        break;
    case CommandId::ChangeSize:
        changeSize(view, size_->currentText()); // a rejected text shows the size again below
        break;
    case CommandId::Bold:
        toggleFontTrait(view, Bold);
        break;
    case CommandId::Italic:
        toggleFontTrait(view, Italic);
        break;
    case CommandId::Underline:
        toggleLineStyle(view, LineStyle::Underline);
        break;
    case CommandId::Strikethrough:
        toggleLineStyle(view, LineStyle::Strikethrough);
        break;
    case CommandId::ChangeBackground:
        setBackground(view, highlightWell_->color());
        break;
    case CommandId::ClearFormatting:
        clearFormatting(view);
        break;
    case CommandId::AlignLeft:
        align(view, Qt::AlignLeft);
        break;
    case CommandId::AlignCenter:
        align(view, Qt::AlignHCenter);
        break;
    case CommandId::AlignRight:
        align(view, Qt::AlignRight);
        break;
    case CommandId::Justify:
        align(view, Qt::AlignJustify);
        break;
    case CommandId::IncreaseIndent:
    case CommandId::Outdent:
        adjustIndent(view, command == CommandId::Outdent ? -IndentStep : IndentStep);
        break;
    case CommandId::Bullets:
    case CommandId::Numbering:
        toggleList(view, command == CommandId::Numbering);
        break;
    default: // not a formatting command
        return false;
    }
    // The status and pop-ups are refreshed, so the size and family boxes show what the change left
    // at the caret.
    updateStatus();
    return true;
}

double EditorController::zoom() const {
    return page_ ? textView_->magnification() : 1.0;
}

void EditorController::setZoom(double zoom) {
    if (!page_)
        return;
    // Zoom is clamped to the view's range, and a change of 0.001 or less is ignored. Example:
    // zoomIn at the maximum clamps back to the maximum, so nothing is laid out again.
    zoom = std::min(std::max(zoom, EditorTextView::MinimumMagnification),
                    EditorTextView::MaximumMagnification);
    if (std::abs(zoom - textView_->magnification()) <= 0.001)
        return;
    textView_->setMagnification(zoom);
    // The text width follows the magnification, and the caret is kept on screen after the layout
    // changes.
    fitTextWidth();
    textView_->scrollCaretIntoView();
}

void EditorController::zoomIn() {
    setZoom(zoom() + 0.1);
}

void EditorController::zoomOut() {
    setZoom(zoom() - 0.1);
}

void EditorController::resetZoom() {
    setZoom(1.0);
}

void EditorController::toggleWrap() {
    if (!page_)
        return;
    textView_->setWrapping(wrap_->isChecked());
    if (ruler_)
        ruler_->update();
}

void EditorController::fitTextWidth() {
    if (!page_)
        return;
    textView_->fitTextWidth();
    if (ruler_)
        ruler_->update();
}

void EditorController::resizeRibbon() {
    if (!page_ || !ribbon_)
        return;
    const double h = ribbon_->preferredHeight(page_->width());
    // The height changes only by more than half a pixel; preferredHeight is fractional and is
    // truncated when set.
    if (std::abs(h - ribbon_->height()) > 0.5)
        ribbon_->setFixedHeight(int(h));
}

void EditorController::revealCurrentFile() {
    if (!page_)
        return;
    if (const Document* document = this->document(); document && !document->fileURL().isEmpty())
        projectSidebar_->reveal(document->fileURL());
}

void EditorController::watchFrame() {
    // The frame is the page's top-level window when that window is a tab frame. It is looked up
    // again on each reparenting, for example when a tab moves to another window.
    auto* frame = page_ ? qobject_cast<TabFrame*>(page_->window()) : nullptr;
    if (frame == watchedFrame_)
        return;
    // Connections to the old frame are cut before watching the new one, so an old window's
    // activation no longer reveals this file.
    disconnect(frameKeyConnection_);
    disconnect(frameTabConnection_);
    watchedFrame_ = frame;
    if (!frame)
        return;
    // The current file is shown in the sidebar when the frame becomes key with this page selected,
    // or when this page becomes selected in the key frame.
    frameKeyConnection_ = connect(frame, &TabFrame::didBecomeKey, this, [this, frame] {
        if (page_ && frame->selectedWindow() == page_)
            revealCurrentFile();
    });
    frameTabConnection_ =
        connect(frame, &TabFrame::selectedWindowChanged, this, [this, frame](QWidget* page) {
            if (page_ && page == page_ && TabFrame::keyFrame() == frame)
                revealCurrentFile();
        });
}

bool EditorController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == page_ && event->type() == QEvent::ParentChange)
        watchFrame();
    if (event->type() == QEvent::Wheel && page_ &&
        (watched == family_ || watched == size_ || watched == language_)) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        QWidget* viewport = textView_->viewport();
        const QPointF at = viewport->mapFromGlobal(wheel->globalPosition());
        // The wheel event is rebuilt at the viewport's own coordinates and sent to it. Returning
        // true keeps the pop-up from changing its choice.
        QWheelEvent forwarded(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(),
                              wheel->buttons(), wheel->modifiers(), wheel->phase(),
                              wheel->inverted(), wheel->source());
        QCoreApplication::sendEvent(viewport, &forwarded);
        return true;
    }
    if (watched == page_ && event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        // Only a new width changes how the ribbon's groups wrap, so height-only resizes leave the
        // ribbon alone.
        if (resize->size().width() != resize->oldSize().width())
            resizeRibbon();
    }
    return WindowController::eventFilter(watched, event);
}

void EditorController::performTextFinderAction(int tag) {
    const std::optional<CommandId> command =
        CommandTable::commandNamed(u"performTextFinderAction:", tag);
    // The command found by name must also carry this tag; otherwise nothing is done.
    if (command && CommandTable::row(*command).tag == tag)
        performTextFinderAction(*command);
}

void EditorController::performTextFinderAction(CommandId command) {
    if (!page_)
        return;
    switch (command) {
    case CommandId::ShowFind:
        findBar_->showFind(false);
        break;
    case CommandId::ShowFindAndReplace:
        findBar_->showFind(true);
        break;
    case CommandId::FindNext:
        if (!findBar_->isVisible())
            findBar_->showFind(findBar_->isReplaceShown());
        findBar_->findNext();
        break;
    case CommandId::FindPrevious:
        if (!findBar_->isVisible())
            findBar_->showFind(findBar_->isReplaceShown());
        findBar_->findPrevious();
        break;
    default: // not a find bar command
        break;
    }
}
