/*
 * Exercises the layer that turns file bytes into a QTextDocument and back. readDocument chooses a
 * reader from the bytes, the declared type and the opening mode, fills the document and returns
 * DocumentFields; writeDocument takes those same fields to write the form the file was read in. A
 * failed read must leave the document as it was and report a Cocoa-domain code.
 * setDocumentPlainText, documentPlainText and the text copiers must agree on every line break
 * kind. The last test pins the list of readable and writable types.
 */
#include <gtest/gtest.h>

#include "documents/DocumentReading.h"
#include "documents/DocumentTypes.h"
#include "documents/DocumentWriting.h"
#include "documents/HexText.h"
#include "documents/PropertyListText.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <plist/plist.h>

namespace {

using E = StringEncoding;
namespace T = DocumentTypes;

// QByteArray::fromHex turns each pair of hex digits into one byte, so the tables below can spell
// exact file contents.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}
// Builds test text from UTF-16 literals, so non-ASCII characters reach the QString without any
// narrow-string encoding step.
QString u(const char16_t* text) {
    return QStringView(text).toString();
}

// Sixteen bytes that the automatic reader refuses as text; in hex mode they show as sixteen
// space-separated pairs.
const QByteArray pngHeader = hex("89504e470d0a1a0a0000000d49484452");
// An XML property list with one key, used where a property list must stay text and be written back
// byte for byte.
const QByteArray xmlList("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n"
                         "<dict>\n\t<key>k</key>\n\t<string>v</string>\n</dict>\n</plist>\n");

// Each call converts xmlList to the binary form anew; if the conversion fails it returns an empty
// array instead of a value.
QByteArray binaryList() {
    const auto binary = propertyListTextToBinary(QString::fromUtf8(xmlList));
    return binary.ok() ? binary.value() : QByteArray();
}

// Each row gives the bytes, the declared type and the opening mode, and expects either the text
// and fields of a successful read or the error code of a refusal. Hex mode beats the property-list
// type, RTF is parsed under the rich-text type even in text mode, and only the marker in the
// corrupt row counts as a binary property list, so "bplist01" is read as plain text.
TEST(ReadDocument, TakesTheBranchForModeAndType) {
    const struct {
        const char* name;
        QByteArray bytes;
        QString type;
        DocumentOpeningMode mode;
        std::optional<QString> text; // nothing: the read fails with `code`
        // Expected error code; it is only checked on rows without text.
        int code;
        // Expected on success: an encoding paired with the byte-order mark found, whether the file
        // was a binary property list, and the mode the file was opened in.
        DocumentFields fields;
    } cases[] = {
        {"PNG refused as text", pngHeader, T::PlainText, {}, {}, 261, {}},
        {"PNG opens in hex",
         pngHeader,
         T::PlainText,
         DocumentOpeningMode::hex(),
         "89 50 4E 47 0D 0A 1A 0A 00 00 00 0D 49 48 44 52",
         0,
         {defaultTextEncoding(), false, DocumentOpeningMode::hex()}},
        {"hex wins over the property-list type",
         binaryList().first(4),
         T::PropertyList,
         DocumentOpeningMode::hex(),
         "62 70 6C 69",
         0,
         {defaultTextEncoding(), false, DocumentOpeningMode::hex()}},
        {"hex above 2 MiB",
         QByteArray(hexByteLimit + 1, 'a'),
         T::PlainText,
         DocumentOpeningMode::hex(),
         {},
         263,
         {}},
        {"binary property list as XML",
         binaryList(),
         T::PropertyList,
         {},
         binaryPropertyListToText(binaryList()).value(),
         0,
         {defaultTextEncoding(), true, {}}},
        {"binary property list in text mode still converts",
         binaryList(),
         T::PropertyList,
         DocumentOpeningMode::text(E::WindowsCP1252),
         binaryPropertyListToText(binaryList()).value(),
         0,
         {defaultTextEncoding(), true, DocumentOpeningMode::text(E::WindowsCP1252)}},
        {"XML property list is text",
         xmlList,
         T::PropertyList,
         {},
         QString::fromUtf8(xmlList),
         0,
         {defaultTextEncoding(), false, {}}},
        {"bplist01 goes to the text reader",
         QByteArray("bplist01 text"),
         T::PropertyList,
         {},
         "bplist01 text",
         0,
         {defaultTextEncoding(), false, {}}},
        {"corrupt binary property list",
         QByteArray("bplist00\x01\x02", 10),
         T::PropertyList,
         {},
         {},
         3840,
         {}},
        {"binary property list with a plain-text type",
         binaryList(),
         T::PlainText,
         {},
         {},
         261,
         {}},
        {"Latin-1 text",
         hex("636166e9"),
         T::PlainText,
         {},
         u(u"café"),
         0,
         {{E::WindowsCP1252, {}}, false, {}}},
        {"bell in automatic mode", hex("4107"), T::PlainText, {}, {}, 261, {}},
        {"bell in UTF-8 text mode",
         hex("4107"),
         T::PlainText,
         DocumentOpeningMode::text(E::UTF8),
         u(u"A\a"),
         0,
         {defaultTextEncoding(), false, DocumentOpeningMode::text(E::UTF8)}},
        {"RTF",
         QByteArray("{\\rtf1\\ansi Hello \\b bold\\b0}"),
         T::RichText,
         {},
         "Hello bold",
         0,
         {defaultTextEncoding(), false, {}}},
        {"RTF in text mode is still RTF",
         QByteArray("{\\rtf1\\ansi caf\\'e9}"),
         T::RichText,
         DocumentOpeningMode::text(E::UTF8),
         u(u"café"),
         0,
         {defaultTextEncoding(), false, DocumentOpeningMode::text(E::UTF8)}},
        {"not RTF under the rich-text type",
         QByteArray("plain words"),
         T::RichText,
         {},
         {},
         259,
         {}},
        {"RTF source under the plain-text type",
         QByteArray("{\\rtf1 x}"),
         T::PlainText,
         {},
         "{\\rtf1 x}",
         0,
         {defaultTextEncoding(), false, {}}},
        {"other type names read as text",
         hex("efbbbf41"),
         QStringLiteral("public.data"),
         {},
         "A",
         0,
         {{E::UTF8, hex("efbbbf")}, false, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        // Seeds the document, so a refused read can be shown to have left it alone.
        setDocumentPlainText(document, u"previous text");
        const auto read = readDocument(c.bytes, c.type, c.mode, document);
        if (!c.text) {
            ASSERT_FALSE(read.ok());
            EXPECT_EQ(read.error().code(), c.code);
            EXPECT_EQ(read.error().domain(), Error::CocoaDomain);
            EXPECT_EQ(documentPlainText(document), "previous text"); // nothing half read
            continue;
        }
        ASSERT_TRUE(read.ok()) << read.error().localizedDescription().toStdString();
        // Trimming both sides means a row fails only on its characters, not on leading or trailing
        // white space left by RTF import or property-list conversion.
        EXPECT_EQ(documentPlainText(document).trimmed().toStdString(),
                  c.text->trimmed().toStdString());
        // The whole DocumentFields must match, so a wrong encoding, mark, binary flag or mode
        // fails the row.
        EXPECT_EQ(read.value(), c.fields);
    }
}

TEST(ReadDocument, AnEmptyRichTextFileIsAnEmptyRichDocument) {
    // Nothing, or nothing but white space and a byte-order mark: the text of a
    // new document, which saves as RTF and reads back empty.
    for (const QByteArray& bytes :
         {QByteArray(), QByteArray("\n"), QByteArray(" \r\n\t"), QByteArray("\xEF\xBB\xBF")}) {
        // The hex form names the row in the failure output, since some rows hold only white space.
        SCOPED_TRACE(bytes.toHex().toStdString());
        QTextDocument document;
        setDocumentPlainText(document, u"previous text");
        const auto read = readDocument(bytes, T::RichText, {}, document);
        ASSERT_TRUE(read.ok()) << read.error().recoverySuggestion().toStdString();
        // An empty rich text file yields default fields: no mark, no binary flag, no mode.
        EXPECT_EQ(read.value(), DocumentFields());
        EXPECT_TRUE(document.isEmpty());
        // Even empty, the document's cursor format must carry the 14-point default, so typed text
        // gets it.
        EXPECT_DOUBLE_EQ(QTextCursor(&document).charFormat().font().pointSizeF(), 14.0);
        // Round trip: the empty document must still write as RTF and read back as empty.
        const auto rtf = writeDocument(document, T::RichText, read.value());
        ASSERT_TRUE(rtf.ok());
        EXPECT_TRUE(rtf->startsWith("{\\rtf1")) << rtf->toStdString();
        QTextDocument again;
        ASSERT_TRUE(readDocument(rtf.value(), T::RichText, {}, again).ok());
        EXPECT_TRUE(again.isEmpty());
    }
}

// A refusal carries both a description and a recovery suggestion; the second read shows that the
// too-large hex case has its own description.
TEST(ReadDocument, RefusalCarriesBothMessages) {
    QTextDocument document;
    const auto read = readDocument(pngHeader, T::PlainText, {}, document);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().localizedDescription(), "Quorvel+ could not read this file as text.");
    EXPECT_EQ(read.error().recoverySuggestion(),
              "Open binary files in an app designed for their format.");
    QTextDocument large;
    // One byte over hexByteLimit is enough to refuse the file in hex mode.
    const auto tooLarge = readDocument(QByteArray(hexByteLimit + 1, 0), T::PlainText,
                                       DocumentOpeningMode::hex(), large);
    ASSERT_FALSE(tooLarge.ok());
    EXPECT_EQ(tooLarge.error().localizedDescription(),
              "The hexadecimal editor supports files up to 2 MiB.");
}

// A line longer than the limit is refused before anything is read into the
// document; a line of exactly the limit, or many short lines, are read.
TEST(ReadDocument, RefusesALineTooLongToShow) {
    struct Case {
        QByteArray bytes;
        qsizetype longest; // 0: read
    };
    // A line of exactly the limit, which must be read.
    const QByteArray limit(longestLineLimit, 'a');
    // The second row shows that neither LF nor CR LF counts toward a line's length. The fourth row
    // shows that the refusal reports the longest line's length, limit plus two. The last row,
    // 300000 short lines, shows that only line length is limited, not the total size.
    const Case cases[] = {
        {limit, 0},
        {"x\n" + limit + "\r\n" + limit, 0},
        {limit + "a", longestLineLimit + 1},
        {"short\r\n" + limit + "ab\nshort", longestLineLimit + 2},
        {QByteArray("line\n").repeated(300000), 0},
    };
    for (const Case& c : cases) {
        QTextDocument document;
        setDocumentPlainText(document, u"previous text");
        const auto read = readDocument(c.bytes, T::PlainText, {}, document);
        // A read fails exactly when the row expects a longest length.
        EXPECT_EQ(!read.ok(), c.longest > 0) << c.bytes.size();
        if (read.ok())
            continue;
        EXPECT_EQ(read.error().code(), 263);
        // %L1 formats the count with the locale's digit grouping, so the expected message is built
        // the same way the reader builds it.
        EXPECT_EQ(read.error().localizedDescription(),
                  QStringLiteral("The text has a line of %L1 characters, too long to show.")
                      .arg(c.longest));
        // The length check happens before the document is touched.
        EXPECT_EQ(documentPlainText(document), "previous text");
    }
}

// Every fragment read from plain text must have the system fixed-width family, 14 points and
// normal weight.
TEST(ReadDocument, PlainTextGetsTheDefaultAttributes) {
    QTextDocument document;
    ASSERT_TRUE(readDocument("one\ntwo", T::PlainText, {}, document).ok());
    const QFont expected = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QFont font = it.fragment().charFormat().font();
            EXPECT_EQ(font.family(), expected.family());
            EXPECT_DOUBLE_EQ(font.pointSizeF(), 14.0);
            EXPECT_EQ(font.weight(), QFont::Normal);
        }
    }
    // Typing at the end of an empty document uses them too.
    QTextDocument empty;
    // Reading an empty file still sets the cursor format, not only the formats of inserted
    // fragments.
    ASSERT_TRUE(readDocument(QByteArray(), T::PlainText, {}, empty).ok());
    EXPECT_DOUBLE_EQ(QTextCursor(&empty).charFormat().font().pointSizeF(), 14.0);
}

// Each text must survive setDocumentPlainText and documentPlainText unchanged, including mixed CR,
// LF and CR LF, the Unicode line and paragraph separators, and characters QTextDocument handles
// specially.
TEST(DocumentPlainText, KeepsEveryLineBreakAndSpecialSpace) {
    const QString texts[] = {
        u(u"a\r\nb\rc\nd\u2029e\u2028f\u00a0g\r\n"),
        u(u"\r\n\r\n"),
        u(u"a\r\nb\r\nc\r\nd\ne\rf\rg\r\n\r\n\n\u2029\u2029h"), // runs of one kind
        u(u"x\uFDD0y\uFDD1z\uFFFC\v"), // characters QTextDocument treats specially
        u(u"\n"),
        u(u"\r"),
        QString(),
        u(u"only one line"),
        u(u"tab\tand\fform feed\n\nblank lines\n"),
    };
    for (const QString& text : texts) {
        QTextDocument document;
        setDocumentPlainText(document, text);
        // Exact equality, with no trimming, so a lost or changed break fails.
        EXPECT_EQ(documentPlainText(document), text) << text.toStdString();
    }
}

// A block added by the editor must take the CR LF of the block before it, not a default break.
TEST(DocumentPlainText, NewLinesTakeTheBreakOfTheirNeighbour) {
    QTextDocument document;
    setDocumentPlainText(document, u"a\r\nb");
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    // Adds a block at the end, after "b".
    cursor.insertBlock(); // what Return does in the editor
    cursor.insertText(QStringLiteral("c"));
    EXPECT_EQ(documentPlainText(document), u(u"a\r\nb\r\nc"));
}

// The copy taken in two steps gives what documentPlainText gives, edits included.
TEST(DocumentPlainText, TheTwoStepCopyGivesTheSameCharacters) {
    const QString texts[] = {
        u(u"a\r\nb\rc\nd\u2029e\u2028f\u00a0g\r\n"),
        u(u"\r\n\r\n"),
        u(u"x\uFDD0y\uFDD1z\uFFFC\v"),
        u(u"\n"),
        u(u"\r"),
        QString(),
        u(u"only one line"),
        u(u"one\ntwo\r\nthree\rfour\n"),
        u(u"pair \U0001F600\r\nend\r"),
    };
    for (const QString& text : texts) {
        QTextDocument document;
        setDocumentPlainText(document, text);
        // copyDocumentText is the one-call form of the two-step copy.
        EXPECT_EQ(copyDocumentText(document).plainText(), text) << text.toStdString();
        // Any range of the raw text, read block by block.
        const QString raw = document.toRawText();
        for (int from = 0; from <= raw.size(); ++from)
            for (int to = from; to <= raw.size(); ++to)
                ASSERT_EQ(documentRawText(document, from, to), raw.mid(from, to - from))
                    << from << ' ' << to << ' ' << text.toStdString();
        // A slice at a time, slices ending anywhere (inside a pair of surrogates too).
        for (int slice : {1, 2, 3}) {
            // copyMore returns false while text remains, so the empty loop body drives it to the
            // end in slices of 1, 2 or 3.
            DocumentTextCopier copier(document);
            while (!copier.copyMore(slice)) {
            }
            EXPECT_EQ(copier.take().plainText(), text) << slice << ' ' << text.toStdString();
        }
        // Edits after loading, at both ends, check that the copy still follows documentPlainText
        // for blocks the loader never made.
        QTextCursor cursor(&document);
        cursor.movePosition(QTextCursor::End);
        cursor.insertBlock();
        cursor.insertText(QStringLiteral("new"));
        cursor.setPosition(0);
        cursor.insertText(QStringLiteral("first "));
        EXPECT_EQ(copyDocumentText(document).plainText(), documentPlainText(document))
            << text.toStdString();
    }
}

// Reads `file` as plain text in automatic mode, applies `edit`, and writes it back.
Result<QByteArray> readEditWrite(const QByteArray& file,
                                 const std::function<void(QTextCursor&)>& edit,
                                 const QString& type = T::PlainText,
                                 const DocumentOpeningMode& mode = {}) {
    QTextDocument document;
    const auto read = readDocument(file, type, mode, document);
    // A failed read is passed on as the error of the Result, and nothing is written.
    if (!read.ok())
        return read.error();
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    // An empty std::function means no edit, so the file is written back as read.
    if (edit)
        edit(cursor);
    // The fields from the read choose the encoding, mark, binary flag and mode for the write.
    return writeDocument(document, type, read.value());
}

// Each row reads a file, optionally appends text at the end, writes it under the same type and
// mode, and expects either the exact bytes or a refusal code. A character that the file's encoding
// cannot hold is refused, not replaced. In hex mode, white space and line breaks between pairs are
// ignored, while an odd digit or more than the size limit is refused.
TEST(WriteDocument, WritesTheFormItWasReadIn) {
    // Makes an edit that inserts text at the cursor, which readEditWrite places at the end of the
    // document.
    const auto append = [](const QString& text) {
        return [text](QTextCursor& cursor) { cursor.insertText(text); };
    };
    const struct {
        const char* name;
        QByteArray file;
        std::function<void(QTextCursor&)> edit;
        QString type;
        DocumentOpeningMode mode;
        std::optional<QByteArray> written; // nothing: refused with `code`
        // Expected code; it is only checked on refused rows.
        int code;
    } cases[] = {
        {"UTF-8 with mark", hex("efbbbf610d0a62"), {}, T::PlainText, {}, hex("efbbbf610d0a62"), 0},
        {"UTF-8 without mark", hex("610d0a62"), {}, T::PlainText, {}, hex("610d0a62"), 0},
        {"UTF-16LE guessed, no mark",
         hex("410042004300"),
         append("D"),
         T::PlainText,
         {},
         hex("4100420043004400"),
         0},
        {"UTF-32LE mark kept",
         hex("fffe000041000000"),
         {},
         T::PlainText,
         {},
         hex("fffe000041000000"),
         0},
        {"Windows-1252 euro",
         hex("636166e9"),
         append(u(u"€")),
         T::PlainText,
         {},
         hex("636166e980"),
         0},
        {"Windows-1252 omega", hex("636166e9"), append(u(u"ω")), T::PlainText, {}, {}, 517},
        {"ISO Latin-1 euro",
         hex("41"),
         append(u(u"€")),
         T::PlainText,
         DocumentOpeningMode::text(E::ISOLatin1),
         {},
         517},
        {"ASCII refuses non-ASCII",
         hex("41"),
         append(u(u"é")),
         T::PlainText,
         DocumentOpeningMode::text(E::ASCII),
         {},
         517},
        {"XML property list stays text", xmlList, {}, T::PropertyList, {}, xmlList, 0},
        {"hex text saved as bytes", hex("00ff10"), append(" 7e\r\n41"), T::PlainText,
         DocumentOpeningMode::hex(), hex("00ff107e41"), 0},
        {"broken hex text",
         hex("00ff"),
         append(" 7"),
         T::PlainText,
         DocumentOpeningMode::hex(),
         {},
         517},
        {"hex text beyond 2 MiB",
         QByteArray(hexByteLimit, 0),
         append(" 00"),
         T::PlainText,
         DocumentOpeningMode::hex(),
         {},
         517},
        {"no-break space survives", hex("41c2a042"), {}, T::PlainText, {}, hex("41c2a042"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto written = readEditWrite(c.file, c.edit, c.type, c.mode);
        if (c.written) {
            ASSERT_TRUE(written.ok()) << written.error().localizedDescription().toStdString();
            // Comparing hex strings makes a mismatch readable in the failure output.
            EXPECT_EQ(written.value().toHex(), c.written->toHex());
        } else {
            ASSERT_FALSE(written.ok());
            EXPECT_EQ(written.error().code(), c.code);
        }
    }
}

// The binary flag from the read makes writeDocument rebuild binary output only when the type is
// the property-list type. Under the plain-text type the XML text is written as it is shown.
TEST(WriteDocument, BinaryPropertyListIsRebuiltOnlyUnderItsType) {
    const QByteArray binary = binaryList();
    QTextDocument document;
    const auto read = readDocument(binary, T::PropertyList, {}, document);
    ASSERT_TRUE(read.ok());
    ASSERT_TRUE(read->binaryPropertyList);

    const auto asList = writeDocument(document, T::PropertyList, read.value());
    ASSERT_TRUE(asList.ok());
    EXPECT_TRUE(hasBinaryPropertyListMarker(asList.value()));
    // Binary outputs are compared through their text forms, so equal content passes.
    EXPECT_EQ(binaryPropertyListToText(asList.value()).value(),
              binaryPropertyListToText(binary).value());

    const auto asText = writeDocument(document, T::PlainText, read.value());
    ASSERT_TRUE(asText.ok());
    EXPECT_TRUE(asText->startsWith("<?xml"));

    QTextCursor cursor = document.find(QStringLiteral("</dict>"));
    ASSERT_FALSE(cursor.isNull());
    // Removing the closing tag leaves text that cannot be parsed, so the binary rebuild must fail.
    cursor.removeSelectedText(); // the dictionary is never closed
    const auto broken = writeDocument(document, T::PropertyList, read.value());
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error().localizedDescription(), "Fix the property list syntax before saving.");
    // The refusal keeps the parser's error as its underlying error.
    ASSERT_NE(broken.error().underlyingError(), nullptr);
}

TEST(WriteDocument, BinaryPropertyListSavesTheAsciiFormItsTextWasRewrittenIn) {
    QTextDocument document;
    const auto read = readDocument(binaryList(), T::PropertyList, {}, document);
    ASSERT_TRUE(read.ok());
    // Replaces the XML with the older ASCII property-list syntax. Saving must still parse it and
    // write binary.
    setDocumentPlainText(document, u"{ Name = Quorvel; Count = 3; Data = <0fbd>; }");
    const auto saved = writeDocument(document, T::PropertyList, read.value());
    ASSERT_TRUE(saved.ok()) << saved.error().recoverySuggestion().toStdString();
    ASSERT_TRUE(hasBinaryPropertyListMarker(saved.value()));
    // The values are read back from the saved bytes, so the check covers the data, not the text.
    const QVariantMap values = readPropertyListFile(saved.value())->toVariant().toMap();
    EXPECT_EQ(values.value("Name").toString(), "Quorvel");
    EXPECT_EQ(values.value("Count").toString(), "3");
    EXPECT_EQ(values.value("Data").toByteArray(), hex("0fbd"));
}

TEST(WriteDocument, RichTextKeepsAttributesAndPlainTextDropsThem) {
    QTextDocument document;
    // RTF with a plain word followed by a bold one.
    ASSERT_TRUE(readDocument("{\\rtf1\\ansi plain \\b bold\\b0}", T::RichText, {}, document).ok());
    const auto rtf = writeDocument(document, T::RichText, {});
    ASSERT_TRUE(rtf.ok());
    EXPECT_TRUE(rtf->startsWith("{\\rtf"));

    QTextDocument again;
    ASSERT_TRUE(readDocument(rtf.value(), T::RichText, {}, again).ok());
    EXPECT_EQ(documentPlainText(again), "plain bold");
    QTextCursor cursor(&again);
    cursor.movePosition(QTextCursor::End);
    // The cursor at the end takes the format of the last character, which is bold. Just after the
    // first character it is not.
    EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::NextCharacter);
    EXPECT_NE(cursor.charFormat().fontWeight(), QFont::Bold);

    // Under the plain-text type only the characters are written, without the formatting.
    const auto plain = writeDocument(again, T::PlainText, {});
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(plain.value(), "plain bold");
}

// Both lists must hold these three types in this order, and both autosave flags must be off.
TEST(DocumentTypes, ReadableAndWritableListsMatch) {
    const QStringList expected{"public.rtf", "public.plain-text", "application/x-plist"};
    EXPECT_EQ(readableDocumentTypes(), expected);
    EXPECT_EQ(writableDocumentTypes(), expected);
    EXPECT_FALSE(documentAutosavesInPlace);
    EXPECT_FALSE(documentAutosavesDrafts);
}

} // namespace
