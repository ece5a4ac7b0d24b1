/*
 * Checks that formatting applied through the editor commands survives saving and reopening a
 * rich-text document, and that in plain-text files the commands change only list markers, never
 * line breaks. The fixture calls installEditorWindows, creates scripted alerts and panels and a
 * document controller; tests create or open documents through that controller and reach the editor
 * as the document's first window controller. Look records what a reader sees at one character:
 * font, traits, line styles, highlight, and the paragraph's alignment and indents. looksOf
 * flattens a document into one Look per position, so two documents compare index by index. bytesOf
 * rebuilds the expected bytes of a plain-text file from its lines, breaks and optional markers.
 */
#include "support/TestEnvironment.h"

#include "EditorWindowFixture.h"

#include "documents/DocumentTypes.h"
#include "documents/QuorvelDocument.h"
#include "documents/QuorvelDocumentController.h"
#include "editor/EditorController.h"
#include "editor/EditorTextView.h"
#include "editor/EditorWindows.h"
#include "editor/FormattingCommands.h"
#include "platform/Responder.h"
#include "support/ScriptedAlerts.h"
#include "support/ScriptedPanels.h"
#include "platform/TabFrame.h"
#include "themes/ColorWell.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <sys/stat.h>

#include <memory>

namespace {

using namespace FormattingCommands;

// What a reader sees of the formatting at one character and its paragraph.
struct Look {
    QString family;
    double size;
    int traits;
    bool underline;
    bool strike;
    // An invalid QColor when no background brush is set, so an unset background and a coloured one
    // compare different.
    QColor background;
    Qt::Alignment alignment;
    // headIndent is the left margin; firstLineIndent is margin plus text indent, where the first
    // line starts.
    double headIndent;
    double firstLineIndent;
    bool operator==(const Look&) const = default;
};

// Lets gtest print a Look when an EXPECT_EQ on it fails.
std::ostream& operator<<(std::ostream& out, const Look& l) {
    return out << l.family.toStdString() << " " << l.size << " traits " << l.traits << " u"
               << l.underline << " s" << l.strike << " bg " << l.background.name().toStdString()
               << " align " << int(l.alignment) << " indent " << l.headIndent << "/"
               << l.firstLineIndent;
}

// Pushes one Look per character of each fragment in order, then an all-default Look for each
// paragraph break, so indices match document positions: 'ab\nc' gives a, b, break, c, break.
std::vector<Look> looksOf(QTextDocument* doc) {
    std::vector<Look> looks;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat p = block.blockFormat();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            const QFont font = fontOf(f);
            const Look look{font.family(),
                            font.pointSizeF(),
                            traitsOf(font),
                            f.underlineStyle() != QTextCharFormat::NoUnderline || f.fontUnderline(),
                            f.fontStrikeOut(),
                            f.hasProperty(QTextFormat::BackgroundBrush) ? f.background().color()
                                                                        : QColor(),
                            p.alignment() & Qt::AlignHorizontal_Mask,
                            p.leftMargin(),
                            p.leftMargin() + p.textIndent()};
            for (int i = 0; i < it.fragment().length(); ++i)
                looks.push_back(look);
        }
        looks.push_back({}); // the paragraph break
    }
    return looks;
}

class FormattingSaveTest : public QuorvelTest {
protected:
    void SetUp() override {
        QuorvelTest::SetUp();
        ::chmod(QFile::encodeName(testHome()).constData(), 0755);
        installEditorWindows();
        alerts = std::make_unique<ScriptedAlerts>();
        panels = std::make_unique<ScriptedPanels>();
        documents = std::make_unique<QuorvelDocumentController>();
    }
    void TearDown() override {
        // Documents are released first, then every TabFrame is deleted and deferred deletions
        // flushed, before the panels and alerts; the window controller factory is reset so later
        // tests start without it.
        documents.reset();
        for (TabFrame* frame : TabFrame::tabFrames())
            delete frame;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        panels.reset();
        alerts.reset();
        QuorvelDocument::setWindowControllerFactory({});
        QuorvelTest::TearDown();
    }
    static EditorController* editorOf(Document* document) {
        // The document's first window controller as an EditorController, or null when there is
        // none or it has another type.
        return qobject_cast<EditorController*>(document->windowControllers().value(0));
    }
    void select(EditorController* editor, int anchor, int position) {
        QTextCursor c = editor->textView()->textCursor();
        c.setPosition(anchor);
        c.setPosition(position, QTextCursor::KeepAnchor);
        editor->textView()->setTextCursor(c);
    }
    void command(EditorController* editor, const char* action) {
        ASSERT_TRUE(editor->performFormatting(QString::fromLatin1(action))) << action;
    }
    // Saves a new document into `name` (rich text, its default type) and
    // opens the file again; returns the reopened document.
    QuorvelDocument* saveCloseAndReopen(QuorvelDocument* document, const QString& name) {
        const QString folder = testHome() + QStringLiteral("/saved");
        QDir().mkpath(folder);
        // The scripted save panel answers the next save with this URL, and the file is then
        // expected under the same name with .rtf added.
        panels->chooseSaveLocation(QUrl::fromLocalFile(folder + u'/' + name));
        document->saveDocument();
        const QString path = folder + u'/' + name + QStringLiteral(".rtf");
        EXPECT_TRUE(QFile::exists(path));
        EXPECT_FALSE(document->isDocumentEdited());
        bool closed = false;
        editorOf(document)->performClose([&](bool didClose) { closed = didClose; });
        // Deletions from the close are deferred; flushing them lets the controller's document list
        // become empty.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(closed);
        EXPECT_TRUE(documents->documents().isEmpty());
        Document* reopened = nullptr;
        bool wasOpen = true;
        // The callback records the opened document and whether it was already open.
        documents->openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true,
                                                 [&](Document* d, bool alreadyOpen, const Error&) {
                                                     reopened = d;
                                                     wasOpen = alreadyOpen;
                                                 });
        EXPECT_FALSE(wasOpen); // read from the file, not the document still in memory
        return qobject_cast<QuorvelDocument*>(reopened);
    }

    std::unique_ptr<ScriptedAlerts> alerts;
    std::unique_ptr<ScriptedPanels> panels;
    std::unique_ptr<QuorvelDocumentController> documents;
};

// Formats each line of a new rich-text document with a different command, saves, closes, reopens,
// and compares every position's Look.
TEST_F(FormattingSaveTest, EveryCommandSurvivesSavingAndReopening) {
    documents->newDocument();
    auto* document = qobject_cast<QuorvelDocument*>(documents->documents().value(0));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->fileType(), DocumentTypes::RichText);
    EditorController* editor = editorOf(document);
    ASSERT_TRUE(editor);
    EditorTextView* view = editor->textView();
    view->insertPlainText(QStringLiteral(
        "Title line\nbold italic under strike\nmarked text\nfirst\nsecond\nplain end"));
    // Title: another family at 24 points, centred.
    select(editor, 0, 10);
    // DejaVu Serif when the box lists it at an index above 0, otherwise the last family.
    editor->family()->setCurrentIndex(
        editor->family()->findText(QStringLiteral("DejaVu Serif")) > 0
            ? editor->family()->findText(QStringLiteral("DejaVu Serif"))
            : editor->family()->count() - 1);
    command(editor, "changeFamily");
    editor->size()->setEditText(QStringLiteral("24"));
    command(editor, "changeSize");
    command(editor, "center");
    // Line 2: the character styles.
    select(editor, 11, 15);
    command(editor, "bold");
    select(editor, 16, 22);
    command(editor, "italic");
    select(editor, 23, 28);
    command(editor, "underline");
    select(editor, 29, 35);
    command(editor, "strike");
    // Right alignment reaches the whole second paragraph, which holds the current selection.
    command(editor, "right");
    // Line 3: a highlight colour, indented twice, justified.
    select(editor, 36, 42);
    pickHighlightColor(*editor, QColor(0x33, 0xCC, 0x66));
    command(editor, "increaseIndent");
    command(editor, "increaseIndent");
    command(editor, "justify");
    // Lines 4-5: numbered, then System Monospace again, left aligned.
    select(editor, 48, 60);
    command(editor, "numbering");
    command(editor, "left");
    // Last line: bullets, then a bold run cleared again.
    select(editor, document->contents()->characterCount() - 4,
           document->contents()->characterCount() - 1);
    command(editor, "bullets");
    // Bold followed by clearFormatting on the same range must leave it in the default attributes,
    // which the reopened file must reproduce.
    command(editor, "bold");
    command(editor, "clearFormatting");

    const QString text = document->contents()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("1. first\n2. second\n\u2022 plain end")))
        << text.toStdString();
    const std::vector<Look> before = looksOf(document->contents());
    // Spot checks by position before saving: 0 is the title, 11 starts 'bold', 36 starts the
    // highlighted 'marked'.
    EXPECT_EQ(before[0].size, 24.0);
    EXPECT_EQ(before[0].alignment, Qt::AlignHCenter);
    EXPECT_EQ(before[11].traits, int(Bold));
    EXPECT_EQ(before[36].background, QColor(0x33, 0xCC, 0x66));
    EXPECT_EQ(before[36].headIndent, 48.0);

    QuorvelDocument* reopened = saveCloseAndReopen(document, QStringLiteral("formatted"));
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->contents()->toPlainText(), text);
    const std::vector<Look> after = looksOf(reopened->contents());
    // The reopened document must yield the same number of positions and an equal Look at each, so
    // every command's effect was written to the file and read back.
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i], before[i]) << "at " << i;
}

TEST_F(FormattingSaveTest, AnUntitledDocumentTypedBoldHighlightedAndCentredReopensIdentical) {
    documents->newDocument();
    auto* document = qobject_cast<QuorvelDocument*>(documents->documents().value(0));
    ASSERT_TRUE(document);
    EditorController* editor = editorOf(document);
    ASSERT_TRUE(editor);
    EditorTextView* view = editor->textView();
    // Bold and the highlight are chosen with only a caret after 'plain ', so they apply to 'bold
    // and marked', typed from position 6.
    QTest::keyClicks(view, QStringLiteral("plain "));
    command(editor, "bold"); // typing attributes
    pickHighlightColor(*editor, QColor(0xFF, 0x99, 0x00));
    QTest::keyClicks(view, QStringLiteral("bold and marked"));
    command(editor, "center");
    const std::vector<Look> before = looksOf(document->contents());
    EXPECT_EQ(before[0].traits, 0);
    EXPECT_EQ(before[6].traits, int(Bold));
    EXPECT_EQ(before[6].background, QColor(0xFF, 0x99, 0x00));
    EXPECT_EQ(before[0].alignment, Qt::AlignHCenter);

    QuorvelDocument* reopened = saveCloseAndReopen(document, QStringLiteral("typed"));
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->contents()->toPlainText(), QStringLiteral("plain bold and marked"));
    EXPECT_EQ(looksOf(reopened->contents()), before);
}

// Opening a .txt file gives a plain-text document; commands still change the display, but saving
// writes only characters.
TEST_F(FormattingSaveTest, APlainTextFileKeepsOnlyTheCharacters) {
    const QString path = writeFile(QStringLiteral("notes/plain.txt"), "alpha\nbeta\n");
    Document* opened = nullptr;
    documents->openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true,
                                             [&](Document* d, bool, const Error&) { opened = d; });
    auto* document = qobject_cast<QuorvelDocument*>(opened);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->fileType(), DocumentTypes::PlainText);
    EditorController* editor = editorOf(document);
    ASSERT_TRUE(editor);
    select(editor, 0, 10);
    // 0..10 covers 'alpha\nbeta' up to the final break.
    for (const char* action : {"bold", "underline", "center", "increaseIndent", "bullets"})
        command(editor, action);
    // The display changes like in rich text.
    EXPECT_EQ(looksOf(document->contents())[2].traits, int(Bold));
    EXPECT_EQ(document->contents()->toPlainText(), QStringLiteral("\u2022 alpha\n\u2022 beta\n"));
    EXPECT_TRUE(document->isDocumentEdited());
    document->saveDocument();
    // Any alert shown during the save fails the test with its message.
    for (const auto& shown : alerts->shown())
        ADD_FAILURE() << shown.messageText.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file holds the characters and markers only; bold, underline, centring and indent leave
    // no trace.
    EXPECT_EQ(file.readAll(), QByteArray("\xE2\x80\xA2 alpha\n\xE2\x80\xA2 beta\n"));
}

// A plain-text file as lines, each with the bytes of the break after it.
struct FileLine {
    QByteArray text;
    QByteArray lineBreak;
};

// The bytes of `lines`, each after its marker in `markers` (if any).
QByteArray bytesOf(const std::vector<FileLine>& lines,
                   const std::vector<QByteArray>& markers = {}) {
    QByteArray bytes;
    for (std::size_t i = 0; i < lines.size(); ++i)
        bytes +=
            (i < markers.size() ? markers[i] : QByteArray()) + lines[i].text + lines[i].lineBreak;
    return bytes;
}

// Runs every command over four scopes in CRLF, CR and mixed-break files, saves after each, and
// requires the file bytes to equal the original plus any list markers.
TEST_F(FormattingSaveTest, NoCommandChangesTheLineBreaksOfAPlainTextFile) {
    struct File {
        const char* name;
        std::vector<FileLine> lines;
        int middle; // the line the one-line scopes act on
    };
    const std::vector<File> files{
        {"crlf", {{"one", "\r\n"}, {"two", "\r\n"}, {"three", "\r\n"}, {"", ""}}, 1},
        {"cr", {{"one", "\r"}, {"two", "\r"}, {"three", "\r"}, {"", ""}}, 1},
        // An empty line, and U+2029, which is a break of its own kind.
        {"mixed",
         {{"one", "\r\n"},
          {"", "\r"},
          {"two", "\r\n"},
          {"three", "\n"},
          {"four", "\xE2\x80\xA9"},
          {"five", ""}},
         2},
    };
    // 'changeBackground:' is not sent as a command; it is done through the highlight well below.
    const char* const commands[] = {
        "changeFamily",      "changeSize",      "bold",    "italic",    "underline", "strike",
        "changeBackground:", "clearFormatting", "left",    "center",    "right",     "justify",
        "increaseIndent",    "outdent",         "bullets", "numbering",
    };
    enum class Scope { all, middleLine, middleLineAndBreak, caretInMiddleLine };
    const std::pair<Scope, const char*> scopes[] = {
        {Scope::all, "all"},
        {Scope::middleLine, "middle line"},
        {Scope::middleLineAndBreak, "middle line and its break"},
        {Scope::caretInMiddleLine, "caret in the middle line"},
    };

    for (const File& file : files) {
        SCOPED_TRACE(file.name);
        // Written from its lines with no markers; reading it must give the same bytes back through
        // documentPlainText.
        const QByteArray original = bytesOf(file.lines);
        const QString path =
            writeFile(QStringLiteral("endings/%1.txt").arg(QLatin1String(file.name)), original);
        Document* opened = nullptr;
        documents->openDocumentWithContentsOfURL(
            QUrl::fromLocalFile(path), true, [&](Document* d, bool, const Error&) { opened = d; });
        auto* document = qobject_cast<QuorvelDocument*>(opened);
        ASSERT_TRUE(document);
        ASSERT_EQ(document->fileType(), DocumentTypes::PlainText);
        EditorController* editor = editorOf(document);
        ASSERT_TRUE(editor);
        QTextDocument* text = document->contents();
        const QString originalText = documentPlainText(*text);
        // The document's text must already reproduce every break exactly as it was read.
        ASSERT_EQ(originalText.toUtf8(), original);

        for (const auto& [scope, scopeName] : scopes) {
            for (const char* action : commands) {
                SCOPED_TRACE(std::string(action) + ", " + scopeName);
                // Looked up afresh for each command, after the previous command's undo.
                const QTextBlock middle = text->findBlockByNumber(file.middle);
                ASSERT_EQ(middle.text(), QString::fromUtf8(file.lines[file.middle].text));
                switch (scope) {
                case Scope::all:
                    // Everything except the final paragraph separator.
                    select(editor, 0, text->characterCount() - 1);
                    break;
                case Scope::middleLine:
                    // The middle line without its break, since a block's length counts the break.
                    select(editor, middle.position(), middle.position() + middle.length() - 1);
                    break;
                case Scope::middleLineAndBreak:
                    // Up to the start of the next block, so the break is included.
                    select(editor, middle.position(), middle.next().position());
                    break;
                case Scope::caretInMiddleLine:
                    // A caret after the first character of the middle line, which is never empty
                    // here.
                    select(editor, middle.position() + 1, middle.position() + 1);
                    break;
                }
                const QString name = QString::fromLatin1(action);
                // The font controls are set after the selection because they follow it; changeSize
                // then reads 20 from the edit text.
                if (name == u"changeFamily") {
                    const int serif = editor->family()->findText(QStringLiteral("DejaVu Serif"));
                    editor->family()->setCurrentIndex(serif > 0 ? serif
                                                                : editor->family()->count() - 1);
                } else if (name == u"changeSize") {
                    editor->size()->setEditText(QStringLiteral("20"));
                }
                if (name == u"changeBackground:")
                    pickHighlightColor(*editor, QColor(0x33, 0xCC, 0x66));
                else
                    command(editor, action);

                // Only the list commands edit characters: a marker at the
                // start of each line they act on, the breaks as they were.
                std::vector<QByteArray> markers;
                const bool numbered = name == u"numbering";
                if (numbered || name == u"bullets") {
                    std::vector<int> listed;
                    if (scope == Scope::all) {
                        // The empty line after a final break is not one of
                        // the selection's paragraphs.
                        const int lines = int(file.lines.size());
                        const bool emptyTail = lines > 1 && file.lines.back().text.isEmpty();
                        for (int i = 0; i < lines - (emptyTail ? 1 : 0); ++i)
                            listed.push_back(i);
                    } else {
                        listed.push_back(file.middle);
                    }
                    // Numbers count the listed lines from 1 in order, so a one-line scope gets '1.
                    // ' whatever its index.
                    markers.resize(file.lines.size());
                    for (std::size_t i = 0; i < listed.size(); ++i)
                        markers[listed[i]] = numbered ? QByteArray::number(int(i) + 1) + ". "
                                                      : QByteArray("\xE2\x80\xA2 ");
                }

                // Only alerts raised by this save are reported.
                const qsizetype alertsBefore = alerts->shown().size();
                document->saveDocument();
                for (qsizetype i = alertsBefore; i < alerts->shown().size(); ++i)
                    ADD_FAILURE() << alerts->shown()[i].messageText.toStdString();
                QFile saved(path);
                ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
                EXPECT_EQ(saved.readAll(), bytesOf(file.lines, markers));
                saved.close();
                // Running the list command again on what it left selected must remove the markers
                // and give back the original bytes.
                if (!markers.empty()) {
                    // Again over what it left selected: the markers go.
                    command(editor, action);
                    document->saveDocument();
                    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
                    EXPECT_EQ(saved.readAll(), original);
                    saved.close();
                }

                // Undone, the text has its breaks back for the next command.
                while (text->isUndoAvailable())
                    text->undo();
                EXPECT_EQ(documentPlainText(*text), originalText);
            }
        }
        // Saved once more from the fully undone text, the file must equal the original with no
        // alert shown; the window is then closed and deferred deletions flushed.
        document->saveDocument();
        QFile saved(path);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(), original);
        EXPECT_TRUE(alerts->shown().empty());
        bool closed = false;
        editor->performClose([&](bool didClose) { closed = didClose; });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(closed);
    }
}

} // namespace
