/*
 * Drives QuorvelDocumentController and QuorvelDocument through the fixture's scripted panels and
 * alerts. Files are chosen in the open panel with an "Open as" mode, read as rich text, plain
 * text, property lists or hexadecimal, and then edited, saved, reverted or reopened. The
 * controller stores a chosen mode per URL before opening, and opening consumes that entry, so many
 * cases end by checking that openingModes is empty. Answers for alerts and panels are queued with
 * alerts->answer and panels->choose… before the call that shows them. Files are written under the
 * test home with writeFile and read back with contentsOf to check what reached disk.
 */
#include "support/HostilePropertyLists.h"
#include "support/TestEnvironment.h"

#include "../platform/AsOrdinaryUser.h"
#include "../platform/DocumentControllerFixture.h"

#include "documents/DocumentTypes.h"
#include "documents/HexText.h"
#include "documents/OpenAsAccessory.h"
#include "documents/QuorvelDocument.h"
#include "documents/QuorvelDocumentController.h"
#include "documents/StringEncoding.h"
#include "documents/TextPageController.h"
#include "platform/NaturalCompare.h"
#include "platform/TabFrame.h"
#include "support/ScriptedAlerts.h"
#include "support/ScriptedPanels.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

class QuorvelDocumentControllerTest : public DocumentControllerFixture<QuorvelDocumentController> {
protected:
    // Later cases call controller directly, so it must be the instance that
    // DocumentController::shared() returns.
    void SetUp() override {
        DocumentControllerFixture::SetUp();
        ASSERT_EQ(DocumentController::shared(), controller.get());
    }
    // The File menu's Open… with `paths` chosen and "Open as" set to `title`.
    void openWithPanel(const QStringList& paths, const QString& title = {}) {
        // The accessory callback runs while the panel is shown. An empty title leaves the pop-up
        // at its first entry, Automatic; otherwise the entry with that exact text is selected, and
        // the case fails if there is none. The panel is scripted before openDocument, so the
        // choice is ready when the panel appears.
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.append(url(path));
        panels->chooseFiles(urls, [title](QWidget* accessory) {
            if (title.isEmpty())
                return;
            auto* popUp = accessory->findChild<QComboBox*>();
            ASSERT_TRUE(popUp);
            const int index = popUp->findText(title);
            ASSERT_GE(index, 0) << title.toStdString();
            popUp->setCurrentIndex(index);
        });
        controller->openDocument();
    }
    // documentForURL gives null when the path is not open, and the cast also gives null for any
    // other Document class.
    QuorvelDocument* documentAt(const QString& path) {
        return qobject_cast<QuorvelDocument*>(controller->documentForURL(url(path)));
    }
    // The first window controller must be a TextPageController; a document with no window, or
    // another controller class, yields null.
    static QTextEdit* textViewOf(QuorvelDocument* document) {
        auto* page = qobject_cast<TextPageController*>(document->windowControllers().value(0));
        return page ? page->textView() : nullptr;
    }
    // The cursor is moved to the end first so typed text is appended, and the insertion goes
    // through the view, so it lands in the view's undo history as an edit would.
    static void type(QuorvelDocument* document, const QString& text) {
        QTextEdit* view = textViewOf(document);
        ASSERT_TRUE(view);
        QTextCursor cursor = view->textCursor();
        cursor.movePosition(QTextCursor::End);
        view->setTextCursor(cursor);
        view->insertPlainText(text);
    }
    // Returns an empty string for an unknown id; callers that need a real title assert it is not
    // empty.
    static QString titleOf(StringEncoding::Id id) {
        const StringEncoding* encoding = StringEncoding::forId(id);
        return encoding ? encoding->displayName() : QString();
    }
};

// typeForContentsOfURL matches the last suffix case-insensitively, so letter.RTF is rich text
// while archive.rtf.gz and a file named plist are plain text.
TEST_F(QuorvelDocumentControllerTest, TypesAndTheirNames) {
    struct Case {
        const char* path;
        const QString& type;
    };
    const Case cases[] = {
        {"/d/letter.rtf", DocumentTypes::RichText},
        {"/d/LETTER.RTF", DocumentTypes::RichText},
        {"/d/info.plist", DocumentTypes::PropertyList},
        {"/d/Info.PLIST", DocumentTypes::PropertyList},
        {"/d/notes.txt", DocumentTypes::PlainText},
        {"/d/Makefile", DocumentTypes::PlainText},
        {"/d/archive.rtf.gz", DocumentTypes::PlainText},
        {"/d/plist", DocumentTypes::PlainText},
    };
    for (const Case& c : cases)
        EXPECT_EQ(controller->typeForContentsOfURL(url(QString::fromUtf8(c.path)), nullptr), c.type)
            << c.path;

    // A file about to be read in hex mode is plain text; the entry stays.
    controller->setOpeningMode(url(QStringLiteral("/d/sub/../letter.rtf")),
                               DocumentOpeningMode::hex());
    // A stored hex mode forces plain text. Entries are keyed by the normalised path, so
    // /d/sub/../letter.rtf and /d/./letter.rtf name the same entry, and asking for the type does
    // not consume it.
    EXPECT_EQ(controller->typeForContentsOfURL(url(QStringLiteral("/d/letter.rtf")), nullptr),
              DocumentTypes::PlainText);
    EXPECT_TRUE(controller->openingMode(url(QStringLiteral("/d/./letter.rtf"))).has_value());
    // A text mode with an encoding does not override the property list type, unlike hex.
    controller->setOpeningMode(url(QStringLiteral("/d/info.plist")),
                               DocumentOpeningMode::text(StringEncoding::UTF8));
    EXPECT_EQ(controller->typeForContentsOfURL(url(QStringLiteral("/d/info.plist")), nullptr),
              DocumentTypes::PropertyList);

    EXPECT_EQ(controller->defaultType(), DocumentTypes::RichText);
    EXPECT_EQ(controller->displayNameForType(DocumentTypes::RichText), QStringLiteral("Rich Text"));
    EXPECT_EQ(controller->displayNameForType(DocumentTypes::PlainText),
              QStringLiteral("Plain Text"));
    EXPECT_EQ(controller->displayNameForType(DocumentTypes::PropertyList),
              QStringLiteral("Property List"));
    EXPECT_EQ(controller->displayNameForType(QStringLiteral("public.jpeg")),
              QStringLiteral("public.jpeg"));
    // Only the three listed types have a document class; an unknown type has none and displays its
    // identifier unchanged.
    EXPECT_TRUE(controller->documentClassForType(DocumentTypes::PropertyList));
    const QStringList three{DocumentTypes::RichText, DocumentTypes::PlainText,
                            DocumentTypes::PropertyList};
    EXPECT_EQ(QuorvelDocument::readableTypes(), three);
    EXPECT_EQ(QuorvelDocument().writableTypes(), three);
    EXPECT_FALSE(controller->documentClassForType(QStringLiteral("public.jpeg")));
}

// The modes are Automatic, then Hexadecimal, then one entry per encoding in naturalCompare order,
// so the list holds the encoding count plus two.
TEST_F(QuorvelDocumentControllerTest, TheOpenPanelOffersEveryModeInOrder) {
    const QList<DocumentModeChoice>& modes = QuorvelDocumentController::documentModes();
    ASSERT_EQ(modes.size(), qsizetype(StringEncoding::all().size()) + 2);
    EXPECT_EQ(modes[0].title, QStringLiteral("Automatic"));
    EXPECT_TRUE(modes[0].mode.isAutomatic());
    EXPECT_EQ(modes[1].title, QStringLiteral("Hexadecimal (read and edit bytes)"));
    EXPECT_TRUE(modes[1].mode.isHex());
    for (int i = 2; i < modes.size(); ++i) {
        ASSERT_TRUE(modes[i].mode.requestedEncoding().has_value());
        EXPECT_EQ(modes[i].title, titleOf(*modes[i].mode.requestedEncoding()));
        // The order check starts at index 3 because only the encoding entries, from index 2 on,
        // are sorted.
        if (i > 2) {
            EXPECT_LE(naturalCompare(modes[i - 1].title, modes[i].title), 0)
                << modes[i - 1].title.toStdString() << " / " << modes[i].title.toStdString();
        }
    }
    // Both calls return the same address, so the list is built once and shared.
    EXPECT_EQ(&QuorvelDocumentController::documentModes(), &modes);

    // The row the panel shows: a label and the pop-up, Automatic selected.
    QStringList titles;
    // No files are chosen, so the panel's accessory can be inspected without anything being
    // opened.
    panels->chooseFiles({}, [&](QWidget* accessory) {
        ASSERT_TRUE(qobject_cast<OpenAsAccessory*>(accessory));
        auto* label = accessory->findChild<QLabel*>();
        auto* popUp = accessory->findChild<QComboBox*>();
        ASSERT_TRUE(label && popUp);
        EXPECT_EQ(label->text(), QStringLiteral("Open as"));
        EXPECT_EQ(popUp->accessibleName(), QStringLiteral("Open as"));
        EXPECT_EQ(popUp->currentIndex(), 0);
        for (int i = 0; i < popUp->count(); ++i)
            titles.append(popUp->itemText(i));
        // The accessory's layout has margins of 12 horizontally and 8 vertically.
        EXPECT_EQ(accessory->layout()->contentsMargins(), QMargins(12, 8, 12, 8));
    });
    controller->openDocument();
    ASSERT_EQ(titles.size(), modes.size());
    for (int i = 0; i < modes.size(); ++i)
        EXPECT_EQ(titles[i], modes[i].title);
    // The open panel restricts no file names and allows several files to be chosen at once.
    ASSERT_EQ(panels->openPanelsShown().size(), 1);
    EXPECT_TRUE(panels->openPanelsShown()[0].nameFilters.isEmpty());
    EXPECT_TRUE(panels->openPanelsShown()[0].allowsMultipleSelection);
}

// Three files chosen together open as three tabs of one TabFrame, in the order chosen; each title
// carries the [*] placeholder that Qt replaces with the edited mark.
TEST_F(QuorvelDocumentControllerTest, SeveralFilesOpenAsTabsOfOneWindow) {
    const QString a = writeFile(QStringLiteral("p/a.txt"), "first file\n");
    const QString b = writeFile(QStringLiteral("p/b.c"), "int main() { return 0; }\n");
    const QString c = writeFile(QStringLiteral("p/c.rtf"), "{\\rtf1\\ansi Rich}");
    openWithPanel({a, b, c});
    ASSERT_EQ(controller->documents().size(), 3);
    ASSERT_EQ(TabFrame::tabFrames().size(), 1);
    TabFrame* frame = TabFrame::tabFrames().first();
    ASSERT_EQ(frame->count(), 3);
    QStringList names;
    for (QWidget* page : frame->windows())
        names.append(page->windowTitle());
    EXPECT_EQ(names, (QStringList{QStringLiteral("a.txt[*]"), QStringLiteral("b.c[*]"),
                                  QStringLiteral("c.rtf[*]")}));
    EXPECT_EQ(documentAt(a)->contents()->toPlainText(), QStringLiteral("first file\n"));
    EXPECT_EQ(documentAt(c)->fileType(), DocumentTypes::RichText);
    // openingModes is empty because the Automatic entry stored for each chosen file was consumed
    // when the files opened.
    EXPECT_TRUE(controller->openingModes().isEmpty()); // Automatic was stored and consumed
    for (Document* document : controller->documents()) {
        auto* q = qobject_cast<QuorvelDocument*>(document);
        ASSERT_TRUE(q);
        EXPECT_TRUE(q->readingMode().isAutomatic());
        EXPECT_FALSE(q->isDocumentEdited());
    }
    EXPECT_TRUE(alerts->shown().isEmpty());
}

// Hexadecimal overrides the .rtf type with plain text and shows each byte as two uppercase digits
// separated by single spaces.
TEST_F(QuorvelDocumentControllerTest, HexadecimalForARichTextFileReadsItsBytes) {
    const QString path = writeFile(QStringLiteral("bytes.rtf"), "{\\rtf1}");
    openWithPanel({path}, QStringLiteral("Hexadecimal (read and edit bytes)"));
    QuorvelDocument* document = documentAt(path);
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->readingMode().isHex());
    EXPECT_EQ(document->fileType(), DocumentTypes::PlainText);
    EXPECT_EQ(document->contents()->toPlainText(), QStringLiteral("7B 5C 72 74 66 31 7D"));
    EXPECT_TRUE(controller->openingModes().isEmpty());

    // Edited hex text saves as the bytes it spells.
    QTextCursor cursor(document->contents());
    // " 0A" appended to the seven shown bytes saves as one more byte, the trailing newline in the
    // expected file.
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral(" 0A"));
    EXPECT_TRUE(document->isDocumentEdited());
    document->saveDocument();
    EXPECT_TRUE(alerts->shown().isEmpty());
    EXPECT_EQ(contentsOf(path), QByteArray("{\\rtf1}\n"));
    EXPECT_TRUE(document->readingMode().isHex());
}

// An empty .rtf still opens as rich text with no rich-text losses recorded, and the first typed
// characters take the 14-point size of a new document.
TEST_F(QuorvelDocumentControllerTest, AnEmptyRichTextFileOpensEmptyAndSavesAsRtf) {
    const QString path = writeFile(QStringLiteral("empty.rtf"), QByteArray());
    openWithPanel({path});
    EXPECT_TRUE(alerts->shown().isEmpty());
    QuorvelDocument* document = documentAt(path);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->fileType(), DocumentTypes::RichText);
    EXPECT_TRUE(document->contents()->isEmpty());
    EXPECT_TRUE(document->fields().richTextLosses.isEmpty());
    EXPECT_FALSE(document->isDocumentEdited());
    // Typed text takes the attributes of a new document's, and saving writes RTF.
    type(document, QStringLiteral("Hello"));
    QTextCursor cursor(document->contents());
    // Position 1 is after the first character, so charFormat reports the format of that typed
    // character.
    cursor.setPosition(1);
    EXPECT_EQ(cursor.charFormat().font().pointSizeF(), 14.0);
    document->saveDocument();
    EXPECT_TRUE(alerts->shown().isEmpty());
    const QByteArray saved = contentsOf(path);
    EXPECT_TRUE(saved.startsWith("{\\rtf")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("Hello"));
    EXPECT_FALSE(document->isDocumentEdited());
}

// Choosing Windows-1252 for an XML plist keeps the property list type and is recorded as the
// reading mode, yet the list is not treated as binary.
TEST_F(QuorvelDocumentControllerTest, AnEncodingForAPropertyListKeepsTheListBranchButIsRecorded) {
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<plist version=\"1.0\"><string>caf\xc3\xa9</string></plist>\n";
    const QString path = writeFile(QStringLiteral("settings.plist"), xml);
    const QString latin = titleOf(StringEncoding::WindowsCP1252);
    ASSERT_FALSE(latin.isEmpty());
    openWithPanel({path}, latin);
    QuorvelDocument* document = documentAt(path);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->fileType(), DocumentTypes::PropertyList);
    EXPECT_EQ(document->readingMode(), DocumentOpeningMode::text(StringEncoding::WindowsCP1252));
    EXPECT_FALSE(document->binaryPropertyList());
    // Text mode obeys the chosen encoding: the UTF-8 bytes read as Windows-1252.
    EXPECT_TRUE(document->contents()->toPlainText().contains(QStringLiteral("caf\u00C3\u00A9")));
    // The two UTF-8 bytes of é were decoded as two Windows-1252 characters, and that encoding
    // stays with the document.
    EXPECT_EQ(document->textEncoding().encoding, StringEncoding::WindowsCP1252);
}

// Choosing an open, edited file again with Hexadecimal leaves that document's mode, text and
// edited state alone, while the other file opens in hex, its bytes ab shown as 61 62.
TEST_F(QuorvelDocumentControllerTest, AModeChosenForAnOpenFileLeavesItUntouched) {
    const QString open = writeFile(QStringLiteral("open.txt"), "already open");
    const QString other = writeFile(QStringLiteral("other.txt"), "ab");
    openWithPanel({open});
    QuorvelDocument* document = documentAt(open);
    ASSERT_TRUE(document);
    type(document, QStringLiteral(" and edited"));

    // Choosing both files with Hexadecimal: the open one keeps its mode and
    // its text; the other opens in hex mode.
    openWithPanel({open, other}, QStringLiteral("Hexadecimal (read and edit bytes)"));
    // The same document pointer comes back, so no second document was made for the open file.
    EXPECT_EQ(documentAt(open), document);
    EXPECT_TRUE(document->readingMode().isAutomatic());
    EXPECT_EQ(document->contents()->toPlainText(), QStringLiteral("already open and edited"));
    EXPECT_TRUE(document->isDocumentEdited());
    ASSERT_TRUE(documentAt(other));
    EXPECT_TRUE(documentAt(other)->readingMode().isHex());
    EXPECT_EQ(documentAt(other)->contents()->toPlainText(), QStringLiteral("61 62"));
    EXPECT_TRUE(controller->openingModes().isEmpty());
    EXPECT_EQ(controller->documents().size(), 2);

    // A cancelled panel stores and opens nothing.
    const QString third = writeFile(QStringLiteral("third.txt"), "3");
    // third.txt exists, but the cancelled panel must neither open it nor leave a mode stored.
    panels->cancelOpenPanel();
    controller->openDocument();
    EXPECT_TRUE(controller->openingModes().isEmpty());
    EXPECT_EQ(controller->documents().size(), 2);
}

// openDocumentWithMode opens without a window, tab frame or alert. For a URL that is already open
// it returns the existing document and ignores the requested mode.
TEST_F(QuorvelDocumentControllerTest, OpenDocumentWithModeMakesNoWindowAndShowsNoError) {
    const QString path = writeFile(QStringLiteral("restore.bin"), QByteArray("\x89PNG\r\n", 6));
    QuorvelDocument* document =
        controller->openDocumentWithMode(url(path), DocumentOpeningMode::hex());
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->readingMode().isHex());
    EXPECT_TRUE(document->windowControllers().isEmpty());
    EXPECT_TRUE(TabFrame::tabFrames().isEmpty());
    EXPECT_TRUE(controller->openingModes().isEmpty());
    EXPECT_EQ(controller->documents(), QList<Document*>{document});
    // Open already: returned as it is, the mode ignored.
    EXPECT_EQ(controller->openDocumentWithMode(url(path), DocumentOpeningMode::automatic()),
              document);
    EXPECT_TRUE(document->readingMode().isHex());

    // Shown later through the ordinary open: the window is made then.
    controller->openDocumentWithContentsOfURL(url(path), true, {});
    // The ordinary open with display set creates the window for the document already open and
    // makes it the key window.
    EXPECT_EQ(document->windowControllers().size(), 1);
    EXPECT_EQ(TabFrame::keyWindow(), document->windowForSheet());

    // The same bytes in the automatic mode are refused, silently here.
    const QString png = writeFile(QStringLiteral("image.png"), QByteArray("\x89PNG\r\n", 6));
    // The bytes that hex mode accepted are refused in automatic mode, and a missing file also
    // returns null; neither shows an alert, stores a mode, or adds a document.
    EXPECT_EQ(controller->openDocumentWithMode(url(png), DocumentOpeningMode::automatic()),
              nullptr);
    EXPECT_EQ(controller->openDocumentWithMode(url(testHome() + QStringLiteral("/gone")),
                                               DocumentOpeningMode::hex()),
              nullptr);
    EXPECT_TRUE(controller->openingModes().isEmpty());
    EXPECT_TRUE(alerts->shown().isEmpty());
    EXPECT_EQ(controller->documents().size(), 1);
}

// A PNG read automatically fails as text, and a file one byte over 2 MiB (2 × 1024 × 1024 + 1
// bytes) fails in hex mode. Each alert names its file, and the order of the alerts follows the
// order of the opens.
TEST_F(QuorvelDocumentControllerTest, AnUnreadableFileShowsTheDocumentErrorAndOpensNothing) {
    const QString png =
        writeFile(QStringLiteral("picture.png"), QByteArray("\x89PNG\r\n\x1a\n", 8));
    QByteArray huge(2 * 1024 * 1024 + 1, '\x01');
    const QString big = writeFile(QStringLiteral("big.bin"), huge);
    openWithPanel({png});
    openWithPanel({big}, QStringLiteral("Hexadecimal (read and edit bytes)"));
    ASSERT_EQ(alerts->shown().size(), 2);
    // Both errors name their file.
    EXPECT_EQ(alerts->shown()[0].messageText,
              QStringLiteral("Quorvel+ could not read the file \u201Cpicture.png\u201D as text."));
    EXPECT_EQ(alerts->shown()[0].informativeText,
              QStringLiteral("Open binary files in an app designed for their format."));
    EXPECT_EQ(alerts->shown()[1].messageText,
              QStringLiteral("The file \u201C"
                             "big.bin\u201D couldn\u2019t be opened."));
    EXPECT_EQ(alerts->shown()[1].informativeText,
              QStringLiteral("The hexadecimal editor supports files up to 2 MiB."));
    EXPECT_TRUE(controller->documents().isEmpty());
    EXPECT_TRUE(TabFrame::tabFrames().isEmpty());
    EXPECT_TRUE(controller->openingModes().isEmpty());
}

TEST_F(QuorvelDocumentControllerTest, AFileRefusedAsTextOffersHexadecimalWithinItsLimit) {
    const QByteArray pngBytes("\x89PNG\r\n\x1a\n", 8);
    const QString png = writeFile(QStringLiteral("offer/picture.png"), pngBytes);
    // One byte over hexByteLimit, so this file cannot be offered as hex once it is refused as
    // text.
    QByteArray gzip(hexByteLimit + 1, 'x');
    gzip[0] = '\x1f';
    gzip[1] = '\x8b';
    const QString big = writeFile(QStringLiteral("offer/big.gz"), gzip);

    // Within the limit: the error offers hex, and choosing it opens the bytes.
    alerts->answer(QStringLiteral("Open as Hexadecimal"));
    // The queued answer selects the second button; the PNG then reopens in hex with its own
    // window.
    openWithPanel({png});
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_EQ(alerts->shown()[0].buttons,
              (QStringList{QStringLiteral("OK"), QStringLiteral("Open as Hexadecimal")}));
    QuorvelDocument* document = documentAt(png);
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->readingMode().isHex());
    EXPECT_EQ(document->contents()->toPlainText(), QStringLiteral("89 50 4E 47 0D 0A 1A 0A"));
    EXPECT_EQ(document->windowControllers().size(), 1);

    // Beyond it: the plain error, nothing offered, nothing opened.
    openWithPanel({big});
    // Past the limit the refusal has no buttons listed, and the controller still holds only the
    // PNG document.
    ASSERT_EQ(alerts->shown().size(), 2);
    EXPECT_TRUE(alerts->shown()[1].buttons.isEmpty());
    EXPECT_TRUE(alerts->shown()[1].messageText.contains(QStringLiteral("big.gz")));
    EXPECT_FALSE(documentAt(big));
    EXPECT_EQ(controller->documents().size(), 1);
}

// The file's byte E9 alone is not valid UTF-8, so the document starts as Windows-1252. Each step
// reopens with an encoding and checks whether the reopen happened, the resulting text and
// encoding, the edited state, and any alert.
TEST_F(QuorvelDocumentControllerTest, ReopenWithEncodingReadsTheFileAgainOrKeepsTheText) {
    const QString path = writeFile(QStringLiteral("reopen/latin.txt"), "caf\xE9\n");
    openWithPanel({path});
    QuorvelDocument* document = documentAt(path);
    ASSERT_TRUE(document);
    ASSERT_EQ(document->textEncoding().encoding, StringEncoding::WindowsCP1252);

    struct Step {
        StringEncoding::Id encoding;
        const char* answer; // to the question of an edited document; null: not edited
        bool reopened;
        QString text;
        StringEncoding::Id encodingAfter;
    };
    // The UTF-8 step fails and keeps everything. Latin-1 and Mac Roman reread the same byte as é
    // and È. In the edited steps the Reopen/Cancel question decides whether the typed edit
    // survives.
    const Step steps[] = {
        // Bytes that are not UTF-8: an error, the text and its encoding kept.
        {StringEncoding::UTF8, nullptr, false, QStringLiteral("caf\u00E9\n"),
         StringEncoding::WindowsCP1252},
        {StringEncoding::ISOLatin1, nullptr, true, QStringLiteral("caf\u00E9\n"),
         StringEncoding::ISOLatin1},
        {StringEncoding::MacOSRoman, nullptr, true, QStringLiteral("caf\u00C8\n"),
         StringEncoding::MacOSRoman},
        // Edited: Cancel keeps the edit, Reopen drops it.
        {StringEncoding::ISOLatin1, "Cancel", false, QStringLiteral("caf\u00C8\nedit"),
         StringEncoding::MacOSRoman},
        {StringEncoding::ISOLatin1, "Reopen", true, QStringLiteral("caf\u00E9\n"),
         StringEncoding::ISOLatin1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(titleOf(step.encoding).toStdString());
        // Alerts accumulate across steps, so the count before each step tells which alert belongs
        // to it.
        const qsizetype shownBefore = alerts->shown().size();
        if (step.answer) {
            type(document, QStringLiteral("edit"));
            ASSERT_TRUE(document->isDocumentEdited());
            alerts->answer(QString::fromLatin1(step.answer));
        }
        std::optional<bool> reopened;
        document->reopenWithEncoding(step.encoding, [&](bool ok) { reopened = ok; });
        ASSERT_TRUE(reopened.has_value());
        EXPECT_EQ(*reopened, step.reopened);
        EXPECT_EQ(document->contents()->toPlainText(), step.text);
        EXPECT_EQ(document->textEncoding().encoding, step.encodingAfter);
        // The document stays edited only when a question was asked and Cancel kept the edit.
        EXPECT_EQ(document->isDocumentEdited(), !step.reopened && step.answer);
        if (step.reopened) {
            EXPECT_EQ(document->readingMode(), DocumentOpeningMode::text(step.encoding));
        }
        if (step.answer) {
            EXPECT_EQ(alerts->shown().value(shownBefore).buttons,
                      (QStringList{QStringLiteral("Reopen"), QStringLiteral("Cancel")}));
        }
        // A reopen that fails without a question shows one error naming the file and the encoding,
        // and leaves the reading mode automatic.
        if (!step.answer && !step.reopened) {
            ASSERT_EQ(alerts->shown().size(), shownBefore + 1);
            EXPECT_EQ(alerts->shown().last().messageText,
                      QStringLiteral("The file \u201Clatin.txt\u201D couldn\u2019t be reopened "
                                     "as %1.")
                          .arg(titleOf(step.encoding)));
            EXPECT_TRUE(document->readingMode().isAutomatic());
        }
    }
    EXPECT_EQ(alerts->unansweredCount(), 0);
}

// Save As offers the document's current encoding, UTF-8 here. Picking Latin-1 writes é as a single
// byte to the new file, leaves the original file untouched, and makes Latin-1 the encoding for
// later saves.
TEST_F(QuorvelDocumentControllerTest, SaveAsOffersTheEncodingOfPlainText) {
    const QString path = writeFile(QStringLiteral("saveas/notes.txt"), "caf\xC3\xA9\n");
    openWithPanel({path});
    QuorvelDocument* document = documentAt(path);
    ASSERT_TRUE(document);
    const QString latin = testHome() + QStringLiteral("/saveas/latin.txt");
    QString offered;
    // The save location and the accessory callback are queued before saveDocumentAs shows the
    // panel.
    panels->chooseSaveLocation(url(latin), {}, [&](QWidget* accessory) {
        ASSERT_TRUE(accessory);
        auto* popUp = accessory->findChild<QComboBox*>();
        ASSERT_TRUE(popUp);
        offered = popUp->currentText();
        popUp->setCurrentIndex(popUp->findText(titleOf(StringEncoding::ISOLatin1)));
    });
    bool saved = false;
    document->saveDocumentAs([&](bool ok) { saved = ok; });
    EXPECT_TRUE(saved);
    EXPECT_EQ(offered, titleOf(StringEncoding::UTF8));
    EXPECT_EQ(contentsOf(latin), QByteArray("caf\xE9\n"));
    EXPECT_EQ(document->textEncoding().encoding, StringEncoding::ISOLatin1);
    EXPECT_EQ(contentsOf(path), QByteArray("caf\xC3\xA9\n"));

    // A cancelled panel changes nothing; the next Save keeps Latin-1.
    panels->cancelSavePanel();
    // The cancelled Save As leaves the document at latin.txt, so the plain Save that follows
    // appends x in Latin-1.
    document->saveDocumentAs();
    type(document, QStringLiteral("x"));
    document->saveDocument();
    EXPECT_EQ(contentsOf(latin), QByteArray("caf\xE9\nx"));

    // Rich text has no encoding to choose.
    controller->newDocument();
    // newDocument appends to documents(), so last() is the new rich text document.
    auto* rich = qobject_cast<QuorvelDocument*>(controller->documents().last());
    ASSERT_TRUE(rich);
    // Starts true so that a callback that never runs, or that receives no accessory, both leave a
    // checkable result.
    bool hadAccessory = true;
    panels->chooseSaveLocation(url(testHome() + QStringLiteral("/saveas/rich.rtf")), {},
                               [&](QWidget* accessory) { hadAccessory = accessory != nullptr; });
    rich->saveDocumentAs();
    EXPECT_FALSE(hadAccessory);
}

TEST_F(QuorvelDocumentControllerTest, AnUnrepresentableCharacterIsNamedAndUtf8Offered) {
    const QString path = writeFile(QStringLiteral("refuse/latin.txt"), "caf\xE9\r\nline two\r\n");
    openWithPanel({path});
    QuorvelDocument* document = documentAt(path);
    ASSERT_TRUE(document);
    type(document, QStringLiteral("x \u03C9 \U0001F600"));

    // Cancel: nothing written, the text and its encoding kept.
    bool saved = true;
    // The alert names the first character the encoding cannot hold, ω, not the later emoji.
    document->saveDocument([&](bool ok) { saved = ok; });
    EXPECT_FALSE(saved);
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_EQ(alerts->shown()[0].messageText,
              QStringLiteral("The encoding %1 cannot represent the character \u201C\u03C9\u201D "
                             "(U+03C9) on line 3.")
                  .arg(titleOf(StringEncoding::WindowsCP1252)));
    EXPECT_EQ(alerts->shown()[0].buttons,
              (QStringList{QStringLiteral("Cancel"), QStringLiteral("Save as UTF-8")}));
    EXPECT_EQ(contentsOf(path), QByteArray("caf\xE9\r\nline two\r\n"));
    EXPECT_EQ(document->textEncoding().encoding, StringEncoding::WindowsCP1252);
    EXPECT_TRUE(document->isDocumentEdited());

    // Save as UTF-8: written in UTF-8, line breaks as they were.
    alerts->answer(QStringLiteral("Save as UTF-8"));
    // This answer is the second button of the alert, which keeps the text and changes only the
    // encoding.
    document->saveDocument();
    EXPECT_EQ(contentsOf(path),
              QByteArray("caf\xC3\xA9\r\nline two\r\nx \xCF\x89 \xF0\x9F\x98\x80"));
    EXPECT_EQ(document->textEncoding(), defaultTextEncoding());
    EXPECT_FALSE(document->isDocumentEdited());
}

// A new document is rich text named Untitled in the key window. Typed text takes 14 points and
// either a fixed-pitch font or the default family.
TEST_F(QuorvelDocumentControllerTest, ANewDocumentIsRichTextAndSavesAsRtf) {
    controller->newDocument();
    ASSERT_EQ(controller->documents().size(), 1);
    auto* document = qobject_cast<QuorvelDocument*>(controller->documents().first());
    ASSERT_TRUE(document);
    EXPECT_EQ(document->fileType(), DocumentTypes::RichText);
    EXPECT_EQ(document->displayName(), QStringLiteral("Untitled"));
    ASSERT_EQ(TabFrame::tabFrames().size(), 1);
    EXPECT_EQ(TabFrame::keyWindow(), document->windowForSheet());
    type(document, QStringLiteral("Hello"));
    EXPECT_TRUE(document->isDocumentEdited());
    // Typed text takes the default attributes.
    QTextCursor cursor(document->contents());
    // Position 1 is after the first typed character, so its format is what the default attributes
    // gave it.
    cursor.setPosition(1);
    EXPECT_EQ(cursor.charFormat().font().pointSizeF(), 14.0);
    EXPECT_TRUE(cursor.charFormat().font().fixedPitch() ||
                cursor.charFormat().font().family() == defaultTextAttributes().font().family());

    // The chosen name has no extension, so the save adds .rtf from the selected first type, Rich
    // Text, and the window title follows the new name.
    const QString folder = testHome() + QStringLiteral("/saved");
    QDir().mkpath(folder);
    panels->chooseSaveLocation(url(folder + QStringLiteral("/hello")));
    document->saveDocument();
    ASSERT_EQ(panels->savePanelsShown().size(), 1);
    const SavePanelRequest& request = panels->savePanelsShown()[0];
    QStringList offered;
    for (const SavePanelFileType& t : request.fileTypes)
        offered.append(t.displayName);
    EXPECT_EQ(offered, (QStringList{QStringLiteral("Rich Text"), QStringLiteral("Plain Text"),
                                    QStringLiteral("Property List")}));
    // Index 0 selected means the panel preselects the document's own type, which is first in the
    // offered list.
    EXPECT_EQ(request.selectedFileType, 0);
    const QString saved = folder + QStringLiteral("/hello.rtf");
    const QByteArray bytes = contentsOf(saved);
    EXPECT_TRUE(bytes.startsWith("{\\rtf")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("Hello"));
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(document->fileURL(), url(saved));
    EXPECT_EQ(document->windowForSheet()->windowTitle(), QStringLiteral("hello.rtf[*]"));
}

// A typed extension that disagrees with the chosen type either raises a question or decides the
// type. A .py name with Rich Text chosen asks, and the queued answer saves plain text.
TEST_F(QuorvelDocumentControllerTest, SaveAsFollowsATypedExtensionOrAsks) {
    const QString folder = testHome() + QStringLiteral("/named");
    QDir().mkpath(folder);
    controller->newDocument();
    auto* document = qobject_cast<QuorvelDocument*>(controller->documents().value(0));
    ASSERT_TRUE(document);
    type(document, QStringLiteral("print(1)"));

    // Rich Text chosen for hello.py: which format is asked; plain text it is.
    alerts->answer(QStringLiteral("Save as Plain Text"));
    // The second argument is the file type selected in the panel, which the typed extension may
    // overrule.
    panels->chooseSaveLocation(url(folder + QStringLiteral("/hello.py")), DocumentTypes::RichText);
    document->saveDocumentAs();
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_EQ(alerts->shown()[0].buttons,
              (QStringList{QStringLiteral("Save as Plain Text"),
                           QStringLiteral("Save as Rich Text"), QStringLiteral("Cancel")}));
    EXPECT_EQ(contentsOf(folder + QStringLiteral("/hello.py")), QByteArray("print(1)"));
    EXPECT_EQ(document->fileType(), DocumentTypes::PlainText);

    // Plain Text chosen for notes.rtf: the extension decides, without a question.
    panels->chooseSaveLocation(url(folder + QStringLiteral("/notes.rtf")),
                               DocumentTypes::PlainText);
    // The .rtf extension with Plain Text chosen saves rich text with no new alert, so the alert
    // count stays at one.
    document->saveDocumentAs();
    EXPECT_EQ(alerts->shown().size(), 1);
    EXPECT_TRUE(contentsOf(folder + QStringLiteral("/notes.rtf")).startsWith("{\\rtf"));
    EXPECT_EQ(document->fileType(), DocumentTypes::RichText);

    // A file open in hex mode is written from its hex text whatever its name.
    const QString bytes = writeFile(QStringLiteral("named/bytes.bin"), "AB");
    // A hex document is saved from its hex text, so bytes.rtf receives the original two bytes and
    // the type stays plain text.
    openWithPanel({bytes}, QStringLiteral("Hexadecimal (read and edit bytes)"));
    QuorvelDocument* hex = documentAt(bytes);
    ASSERT_TRUE(hex);
    panels->chooseSaveLocation(url(folder + QStringLiteral("/bytes.rtf")),
                               DocumentTypes::PlainText);
    hex->saveDocumentAs();
    EXPECT_EQ(alerts->shown().size(), 1);
    EXPECT_EQ(contentsOf(folder + QStringLiteral("/bytes.rtf")), QByteArray("AB"));
    EXPECT_EQ(hex->fileType(), DocumentTypes::PlainText);
}

// keyClicks sends real key events into a fresh view. The cursor starts at the beginning, so "Ab"
// is prefixed, and the characters take defaultTextAttributes' font.
TEST_F(QuorvelDocumentControllerTest, TextTypedIntoAFreshWindowTakesTheDefaultAttributes) {
    const QString path = writeFile(QStringLiteral("typed.txt"), "Hello\nWorld\n");
    openWithPanel({path});
    QuorvelDocument* document = documentAt(path);
    ASSERT_TRUE(document);
    QTest::keyClicks(textViewOf(document), QStringLiteral("Ab"));
    EXPECT_EQ(document->contents()->toPlainText(), QStringLiteral("AbHello\nWorld\n"));
    QTextCursor cursor(document->contents());
    cursor.setPosition(1);
    EXPECT_EQ(cursor.charFormat().font(), defaultTextAttributes().font());
}

// Keeps a UTF-8 byte-order mark through editing and saving. Close answered Cancel keeps the
// document, checked through a QPointer that would become null if it were deleted. The later Save
// writes without another alert, and Undo past the save point marks the document edited again.
TEST_F(QuorvelDocumentControllerTest, EditSaveAndCloseKeepTheBytesAndTheText) {
    // A UTF-8 file with a byte-order mark is written back with it.
    const QString path = writeFile(QStringLiteral("edit/notes.txt"), "\xEF\xBB\xBFline one\n");
    openWithPanel({path});
    QuorvelDocument* document = documentAt(path);
    ASSERT_TRUE(document);
    // QPointer becomes null if the document is deleted, which is how the Cancel answer is shown to
    // keep it.
    QPointer<QuorvelDocument> alive(document);
    type(document, QStringLiteral("line two \u20AC\n"));

    // Close → Cancel keeps the text and the document.
    alerts->answer(QStringLiteral("Cancel"));
    ResponderChain::attached(document->windowForSheet())
        ->performNamed(QStringLiteral("performClose:"), nullptr);
    settle();
    ASSERT_TRUE(alive);
    EXPECT_EQ(document->contents()->toPlainText(), QStringLiteral("line one\nline two \u20AC\n"));
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_EQ(contentsOf(path), QByteArray("\xEF\xBB\xBFline one\n"));

    // Save → the bytes on disk, with the mark, nothing else asked.
    QFile held(path);
    // The handle opened before the save keeps reading the old bytes afterwards, so the save must
    // not truncate the file held open.
    ASSERT_TRUE(held.open(QIODevice::ReadOnly));
    ResponderChain::attached(document->windowForSheet())
        ->performNamed(QStringLiteral("saveDocument:"), nullptr);
    EXPECT_EQ(alerts->shown().size(), 1);
    EXPECT_EQ(contentsOf(path), QByteArray("\xEF\xBB\xBFline one\nline two \xE2\x82\xAC\n"));
    EXPECT_EQ(held.readAll(), QByteArray("\xEF\xBB\xBFline one\n")); // replaced, never truncated
    EXPECT_FALSE(document->isDocumentEdited());

    // Undo back past the save point marks the document edited again.
    textViewOf(document)->undo();
    // The undo goes back past the state just saved, so the document no longer matches the file.
    EXPECT_TRUE(document->isDocumentEdited());
}

// A failed save must leave the old file and the edited document, and show its alert on the
// document's own window. Here the failure is a read-only folder; later, text the Windows-1252
// encoding cannot hold gives the same kind of refusal.
TEST_F(QuorvelDocumentControllerTest, ASaveThatFailsLeavesTheOldFileAndTheEditedDocument) {
    const QString folder = testHome() + QStringLiteral("/locked");
    // The file itself is made writable by everyone, so only the folder's permission can block the
    // save.
    const QString path = writeFile(QStringLiteral("locked/doc.txt"), "original\n");
    ::chmod(QFile::encodeName(path).constData(), 0666);
    // The saver's own file: a file of another user would be written in place.
    if (geteuid() == 0) {
        // Under root the file's owner is changed, and the save then runs inside the AsOrdinaryUser
        // scope so the folder's permission applies.
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    }
    openWithPanel({path});
    QuorvelDocument* document = documentAt(path);
    ASSERT_TRUE(document);
    type(document, QStringLiteral("changed\n"));
    ::chmod(QFile::encodeName(folder).constData(), 0555);
    // Starts true so that a save that reports failure is what turns it false.
    bool saved = true;
    {
        AsOrdinaryUser user;
        document->saveDocument([&](bool ok) { saved = ok; });
    }
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    // The folder was made writable again before these checks, so a failing assertion does not
    // leave it read-only.
    EXPECT_FALSE(saved);
    EXPECT_EQ(contentsOf(path), QByteArray("original\n"));
    EXPECT_TRUE(document->isDocumentEdited());
    ASSERT_EQ(alerts->shown().size(), 1);
    EXPECT_TRUE(alerts->shown()[0].messageText.contains(QStringLiteral("permission")));
    // The alert is shown on the window of the document that failed to save.
    EXPECT_EQ(alerts->shown()[0].window, document->windowForSheet());

    // Text the file's encoding cannot hold is refused the same way.
    const QString latin = writeFile(QStringLiteral("latin.txt"), "caf\xE9\n");
    // Typing ω into this Windows-1252 document fails the save the same way: a second alert, the
    // file unchanged, the document still edited.
    openWithPanel({latin});
    QuorvelDocument* western = documentAt(latin);
    ASSERT_TRUE(western);
    EXPECT_EQ(western->textEncoding().encoding, StringEncoding::WindowsCP1252);
    type(western, QStringLiteral("\u03C9"));
    western->saveDocument();
    ASSERT_EQ(alerts->shown().size(), 2);
    EXPECT_TRUE(alerts->shown()[1].messageText.contains(QStringLiteral("cannot represent")));
    EXPECT_EQ(contentsOf(latin), QByteArray("caf\xE9\n"));
    EXPECT_TRUE(western->isDocumentEdited());
}

// Revert, answered through the queued alert, reloads into the same QTextDocument that the view
// shows, clears the undo history and emits contentsReloaded exactly once.
TEST_F(QuorvelDocumentControllerTest, RevertReadsTheFileAgainIntoTheSameText) {
    const QString path = writeFile(QStringLiteral("rev.txt"), "disk\n");
    openWithPanel({path});
    QuorvelDocument* document = documentAt(path);
    ASSERT_TRUE(document);
    QTextDocument* text = document->contents();
    type(document, QStringLiteral("typed"));
    int reloaded = 0;
    // The counter tracks contentsReloaded, which the revert must emit exactly once.
    QObject::connect(document, &QuorvelDocument::contentsReloaded, [&] { ++reloaded; });
    alerts->answer(QStringLiteral("Revert"));
    document->revertDocumentToSaved();
    EXPECT_EQ(document->contents(), text);
    EXPECT_EQ(textViewOf(document)->document(), text);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("disk\n"));
    EXPECT_FALSE(document->isDocumentEdited());
    // Undo is cleared so the reverted text cannot be undone back to the typed edit.
    EXPECT_FALSE(text->isUndoAvailable());
    EXPECT_EQ(reloaded, 1);
}

// setWindowControllerFactory decides which controller newDocument builds, and it is called exactly
// once.
TEST_F(QuorvelDocumentControllerTest, TheWindowFactoryDecidesWhatThePageIs) {
    int made = 0;
    QuorvelDocument::setWindowControllerFactory([&](QuorvelDocument* document) {
        ++made;
        return new TextPageController(document);
    });
    controller->newDocument();
    // The factory is cleared right after use so that later cases build their default pages.
    QuorvelDocument::setWindowControllerFactory({});
    EXPECT_EQ(made, 1);
    ASSERT_EQ(controller->documents().size(), 1);
    EXPECT_EQ(controller->documents().first()->windowControllers().size(), 1);
}

// Hostile binaries opened from disk show an alert that names the file, with the parser's format
// message and the cause (depth or expanded size) in the informative text, and no document is
// opened.
TEST_F(QuorvelDocumentControllerTest, HostilePropertyListsAreRefusedAndBadTextIsNotSaved) {
    const QString deep =
        writeFile(QStringLiteral("deep.plist"), HostilePropertyLists::nestedArrays(50000));
    const QString shared =
        writeFile(QStringLiteral("shared.plist"), HostilePropertyLists::sharedExpansion(6, 14));
    openWithPanel({deep, shared});
    ASSERT_EQ(alerts->shown().size(), 2);
    // The message names the file; the reason and its cause come under it.
    EXPECT_EQ(alerts->shown()[0].messageText,
              QStringLiteral("The file “deep.plist” couldn’t be opened."));
    EXPECT_EQ(alerts->shown()[1].messageText,
              QStringLiteral("The file “shared.plist” couldn’t be opened."));
    for (const auto& alert : alerts->shown())
        EXPECT_TRUE(alert.informativeText.contains(
            QStringLiteral("The data couldn’t be read because it isn’t in the correct format.")))
            << alert.informativeText.toStdString();
    EXPECT_TRUE(alerts->shown()[0].informativeText.contains(QStringLiteral("levels deep")));
    EXPECT_TRUE(alerts->shown()[1].informativeText.contains(QStringLiteral("longer as text")));
    EXPECT_TRUE(controller->documents().isEmpty());

    // A list that opens, edited into text that is not a property list.
    const QByteArray original = HostilePropertyLists::sharedExpansion(2, 3);
    // sharedExpansion(2, 3) stays within the bounds, so this list opens as an editable binary
    // property list.
    const QString list = writeFile(QStringLiteral("list.plist"), original);
    openWithPanel({list});
    ASSERT_EQ(controller->documents().size(), 1);
    auto* document = qobject_cast<QuorvelDocument*>(controller->documents().first());
    ASSERT_TRUE(document && document->binaryPropertyList());
    QTextCursor cursor = document->contents()->find(QStringLiteral("<string>lol</string>"));
    ASSERT_FALSE(cursor.isNull());
    // The first shared string is replaced with an integer element that cannot be parsed. The save
    // must then fail with the line and cause, leave the file's bytes as written, and keep the
    // document edited.
    cursor.insertText(QStringLiteral("<integer>six</integer>"));
    document->saveDocument();
    ASSERT_EQ(alerts->shown().size(), 3);
    EXPECT_EQ(alerts->shown()[2].messageText,
              QStringLiteral("Fix the property list syntax before saving."));
    EXPECT_EQ(alerts->shown()[2].informativeText,
              QStringLiteral("Line 6: “six” is not an integer."));
    EXPECT_EQ(contentsOf(list), original);
    EXPECT_TRUE(document->isDocumentEdited());
}

} // namespace
