// The extended highlighter with the real resources of the build tree:
// highlight.js with the 73 grammars and our SyntaxBridge.js.
#include "support/TestEnvironment.h"

#include "platform/SerialQueue.h"
#include "syntax/LanguageCatalog.h"
#include "syntax/SyntaxBridge.h"

#include "SyntaxTestSupport.h"

#include <ostream>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <optional>

namespace {

const QString buildResources = QStringLiteral(QUORVEL_BINARY_DIR "/resources/SyntaxResources");

QString sample(const char* name) {
    return syntaxSample(QStringLiteral("bridge/") + QString::fromLatin1(name));
}

// The one real context of this test program (loading all grammars is not free).
SyntaxBridge& realBridge() {
    static SyntaxBridge bridge(buildResources);
    return bridge;
}

// The role of the span that covers the whole of the `occurrence`-th `needle`,
// nothing when no span covers it.
std::optional<Role> roleOf(const std::vector<ExtendedSpan>& spans, const QString& text,
                           const QString& needle, int occurrence = 0) {
    qsizetype at = -1;
    for (int i = 0; i <= occurrence; ++i) {
        at = text.indexOf(needle, at + 1);
        if (at < 0) {
            ADD_FAILURE() << "not in the sample: " << needle.toStdString();
            return std::nullopt;
        }
    }
    for (const ExtendedSpan& span : spans) {
        if (span.location <= at && span.location + span.length >= at + needle.size())
            return span.role;
    }
    return std::nullopt;
}

// Ranges in text order, not overlapping, not empty, inside the text.
void expectWellFormed(const std::vector<ExtendedSpan>& spans, const QString& text) {
    qint64 end = 0;
    for (const ExtendedSpan& span : spans) {
        EXPECT_GE(span.location, end);
        EXPECT_GT(span.length, 0);
        end = span.location + span.length;
        EXPECT_LE(end, text.size());
    }
}

struct RoleCase {
    const char* needle;
    std::optional<Role> role;
    int occurrence = 0;
};

struct SampleCase {
    const char* id;
    const char* file;
    std::vector<RoleCase> roles;
};

class ExtendedHighlightTest : public QuorvelTest {};

} // namespace

inline void PrintTo(const ExtendedSpan& span, std::ostream* out) {
    *out << "{" << span.location << ", " << span.length << ", "
         << roleLabel(span.role).toStdString() << "}";
}

namespace {

TEST_F(ExtendedHighlightTest, SamplesGetSensibleRoles) {
    const std::optional<Role> none;
    const SampleCase samples[] = {
        {"go",
         "sample.go",
         {
             {"// Package inventory keeps track of items on shelves.", Role::comment},
             {"/* ErrNotFound is returned", Role::comment},
             {"compare with errors.Is. */", Role::comment},
             {"\"inventory: item not found\"", Role::string},
             {"`json:\"name\"`", Role::string},
             {"'x'", Role::string},
             {"package", Role::keyword},
             {"func", Role::keyword},
             {"float64", Role::keyword},
             {"make", Role::keyword},
             {"1.0e0", Role::number},
             {"0xFF", Role::number},
             {"nil", Role::number},
             {"true", Role::number},
             {"NewShelf(limit int)", none},
             {"Quantity", none},
             {"strings.ToLower", none},
         }},
        {"sql",
         "sample.sql",
         {
             {"-- Orders placed in the last quarter", Role::comment},
             {"only customers with more than 3 orders. */", Role::comment},
             {"SELECT", Role::keyword},
             {"LEFT", Role::keyword},
             {"GROUP", Role::keyword},
             {"VARCHAR", Role::keyword},
             {"'none'", Role::string},
             {"'O''Brien'", Role::string},
             {"'Zo\u00EB'", Role::string},
             {"1.2", Role::number},
             {"200", Role::number},
             {"TRUE", Role::number},
             {"customer_id", none},
             {"order_count", none},
         }},
        {"yaml",
         "sample.yaml",
         {
             {"# Deployment settings for the staging cluster.", Role::comment},
             {"# trailing comment", Role::comment},
             {"\"web-frontend\"", Role::string},
             {"'frontend'", Role::string},
             {"registry.example.com/web:1.4.2", Role::string},
             {"\"--port=8080\"", Role::string},
             {"Hello from the", Role::string},
             {"replicas:", Role::keyword},
             {"containerPort:", Role::keyword},
             {"0.75", Role::number},
             {"false", Role::number},
             {"8080", Role::number},
             {"2024-03-01", Role::number},
         }},
    };
    for (const SampleCase& sampleCase : samples) {
        SCOPED_TRACE(sampleCase.id);
        const QString text = sample(sampleCase.file);
        ASSERT_FALSE(text.isEmpty());
        const std::vector<ExtendedSpan> spans =
            realBridge().spans(text, QString::fromLatin1(sampleCase.id));
        expectWellFormed(spans, text);
        for (const RoleCase& c : sampleCase.roles) {
            SCOPED_TRACE(c.needle);
            EXPECT_EQ(roleOf(spans, text, QString::fromUtf8(c.needle), c.occurrence), c.role);
        }
    }
}

TEST_F(ExtendedHighlightTest, NestedScopesTakeTheInnermostRole) {
    struct NestedCase {
        const char* id;
        const char* text;
        std::vector<RoleCase> roles;
    };
    const std::optional<Role> none;
    const NestedCase cases[] = {
        // A doc tag inside a comment stays a comment.
        {"java",
         "/** Adds.\n * @param x the value */\nint y = 0;",
         {{"/** Adds.\n * @param x the value */", Role::comment}}},
        // Interpolated code inside a string is code, and the string resumes after it.
        {"ruby",
         "puts \"sum #{total + 1} done\"",
         {{"\"sum ", Role::string},
          {"total", none},
          {"1", Role::number},
          {" done\"", Role::string}}},
        {"csharp",
         "var s = $\"n {count + 2} ok\";",
         {{"$\"n ", Role::string}, {"count", none}, {"2", Role::number}}},
        // A string inside an annotation is a string, the rest of it a keyword.
        {"csharp",
         "[Obsolete(\"old\")]\nclass A {}",
         {{"\"old\"", Role::string}, {"Obsolete(", Role::keyword}}},
        // Escapes stay inside their string.
        {"go", "s := \"a\\tb\"", {{"\"a\\tb\"", Role::string}}},
        // Embedded markup in a template: tags and strings keep their roles.
        {"twig", "<p class=\"x\">{{ name }}</p>", {{"\"x\"", Role::string}, {"{{", Role::keyword}}},
        // Timestamps, whole, in their forms.
        {"yaml",
         "a: 2024-01-02T10:20:30.5 +01:00\nb: 2001-12-14 21:59:43.10 -5\nc: 2024-01\n",
         {{"2024-01-02T10:20:30.5 +01:00", Role::number},
          {"2001-12-14 21:59:43.10 -5", Role::number},
          {"2024-01", Role::number}}},
        // Comments of prose stay one comment, doc tags and all.
        {"sql",
         "-- TODO: it is so that we'd rather not do this in here\nSELECT 1;",
         {{"-- TODO: it is so that we'd rather not do this in here", Role::comment}}},
        // Function names of SQL, among them one that begins another.
        {"sql",
         "SELECT ceiling(x), ceil (y), Abs(1), nope(2) FROM t;",
         {{"ceiling", Role::keyword},
          {"ceil", Role::keyword, 1},
          {"Abs", Role::keyword},
          {"nope", none}}},
        // Lines of a diff.
        {"diff",
         "--- a/x\n+++ b/x\n@@ -1 +1 @@\n-old\n+new\n",
         {{"-old", Role::keyword}, {"+new", Role::string}, {"--- a/x", Role::comment}}},
    };
    for (const NestedCase& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        const std::vector<ExtendedSpan> spans = realBridge().spans(text, QString::fromLatin1(c.id));
        expectWellFormed(spans, text);
        for (const RoleCase& r : c.roles) {
            SCOPED_TRACE(r.needle);
            EXPECT_EQ(roleOf(spans, text, QString::fromUtf8(r.needle)), r.role);
        }
    }
}

TEST_F(ExtendedHighlightTest, RangesCountUTF16Units) {
    // Two characters outside the BMP (two units each) before the string and the comment.
    const QString text = QStringLiteral("s := \"\U0001F600\U0001F600\" // ok \U0001F600\nx := 1\n");
    const std::vector<ExtendedSpan> spans = realBridge().spans(text, QStringLiteral("go"));
    const qsizetype string = text.indexOf(u'"');
    const qsizetype comment = text.indexOf(QStringLiteral("//"));
    const qsizetype number = text.lastIndexOf(u'1');
    EXPECT_EQ(spans, (std::vector<ExtendedSpan>{
                         {string, 6, Role::string},
                         {comment, text.indexOf(u'\n') - comment, Role::comment},
                         {number, 1, Role::number},
                     }));
}

TEST_F(ExtendedHighlightTest, UnknownIdsAndEmptyTextGiveNothing) {
    const QString text = sample("sample.go");
    for (const char* id : {"nosuch", "", " go", "go ", "plaintext-x", "__proto__", "toString"}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(realBridge().spans(text, QString::fromLatin1(id)).empty());
    }
    EXPECT_TRUE(realBridge().spans(QString(), QStringLiteral("go")).empty());
    // The context is still usable.
    EXPECT_FALSE(realBridge().spans(text, QStringLiteral("go")).empty());
}

TEST_F(ExtendedHighlightTest, EveryHighlighterIdIsKnown) {
    // The highlighter ids of the language catalog; the build assembles their grammars.
    ASSERT_EQ(extendedLanguages().size(), 73u);
    // Something in this text is coloured by every grammar; an unknown id gives nothing.
    const QString text =
        QStringLiteral("x = \"text\" 42\n+added\n\\section{x} {{ y }}\n== Title\n");
    for (const ExtendedLanguage& language : extendedLanguages()) {
        SCOPED_TRACE(language.highlighterID.toStdString());
        const std::vector<ExtendedSpan> spans = realBridge().spans(text, language.highlighterID);
        EXPECT_FALSE(spans.empty());
        expectWellFormed(spans, text);
    }
}

TEST_F(ExtendedHighlightTest, GrammarAdjustmentsChangeNoColour) {
    // The bridge adjusts the grammars for speed; a context that keeps them as
    // highlight.js made them must colour every sample alike in every language.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile library(buildResources + QStringLiteral("/highlight.min.js"));
    ASSERT_TRUE(library.open(QIODevice::ReadOnly));
    QFile kept(folder.filePath(QStringLiteral("highlight.min.js")));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write(library.readAll() + "\n;var quorvelKeepGrammars = true;\n");
    kept.close();
    ASSERT_TRUE(QFile::copy(buildResources + QStringLiteral("/SyntaxBridge.js"),
                            folder.filePath(QStringLiteral("SyntaxBridge.js"))));
    SyntaxBridge original(folder.path());

    QStringList texts{sample("sample.go"), sample("sample.sql"), sample("sample.yaml")};
    texts.append(QStringLiteral(
        "// This is a comment about the code here TODO: fix it\n"
        "# And this is another one in here, with words: it is so\n"
        "-- some more words in a row, we'd they're let's no-way\n"
        "; yet another comment with Capitalized Words in it\n"
        "/* block comment with TODO: fix it please @param x the value */\n"
        "(* ocaml comment with words in it *) {- haskell words in here -}\n"
        "% words in a comment are here ' vb words in a comment are here\n"
        "REM batch words in comment are here <!-- xml words in a comment -->\n"
        "x = \"text\" 42 # trailing words in a comment here\n"
        "t: 2024-01-02T10:20:30.5 +01:00 2001-12-14 21:59:43.10 -5 2024-01 1234-56-78-90\n"
        "SELECT ceiling(x), ceil (y), Abs(1), stddev_pop(z), nope(2), substring_regex(a)\n"));
    // Numbers of many shapes, callbacks that compare what opened a construct
    // with what closes it, and constructs coloured part by part.
    texts.append(QStringLiteral(
        "n := 0x1p-2 + 0X_1F.8p+3i - 1_000.5e+3i * 0o17 / 0b1010 % .5e-3 + 07 + 1e9 + 0.5L + 10n\n"
        "let r = r#\"raw \" text\"#; s = R\"delim(raw )\" text)delim\"; q = %q{x} + `sh $x`\n"
        "$t = <<<EOT\nheredoc {$x} text\nEOT;\nx = [==[ long ]] string ]==] .. [[ y ]]\n"
        "cat <<~EOS\n  ruby heredoc #{x}\nEOS\ndef foo(a, b) -> int: return a\n"
        "class A extends B implements C { fn main() -> i32 { 0 } }\n"
        "@decorator(1) function f<T>(x: T): void {} #define X(a) (a+1)\n"
        "```js\nconst x = 1;\n```\n<div class=\"a\">{{ v | f }}</div>\n"));
    for (const ExtendedLanguage& language : extendedLanguages()) {
        SCOPED_TRACE(language.highlighterID.toStdString());
        for (const QString& text : texts) {
            EXPECT_EQ(realBridge().spans(text, language.highlighterID),
                      original.spans(text, language.highlighterID));
        }
    }
}

TEST_F(ExtendedHighlightTest, ColoursALongTextToItsEnd) {
    // 160,000 units of Go, cut in the middle of a line: the last whole comment
    // before the cut is still a comment.
    const QString unit = sample("sample.go");
    QString text;
    while (text.size() < 160000)
        text += unit;
    text.truncate(160000);
    const std::vector<ExtendedSpan> spans = realBridge().spans(text, QStringLiteral("go"));
    expectWellFormed(spans, text);
    const qsizetype last = text.lastIndexOf(QStringLiteral("// NewShelf"));
    ASSERT_GT(last, 150000);
    bool found = false;
    for (const ExtendedSpan& span : spans)
        found |= span.location == last && span.role == Role::comment;
    EXPECT_TRUE(found);
}

TEST_F(ExtendedHighlightTest, ResourcesAreFoundInTheBuildTree) {
    // The test program is in the build tree, with no installed resources beside it.
    EXPECT_EQ(syntaxResourceFolder(), QDir::cleanPath(buildResources));
    EXPECT_TRUE(QFile::exists(buildResources + QStringLiteral("/highlight.min.js")));
    EXPECT_TRUE(QFile::exists(buildResources + QStringLiteral("/SyntaxBridge.js")));
}

} // namespace

namespace {

TEST_F(ExtendedHighlightTest, IdleSyntaxQueueSurvivesTimedCollections) {
    // The engine schedules garbage collections on the event loop of the thread
    // that uses it; they must run there without harm while the queue idles.
    const QString unit = sample("sample.go");
    QString text;
    while (text.size() < 160000)
        text += unit;
    SyntaxBridge* bridge = nullptr;
    syntaxQueue().sync([&] { bridge = new SyntaxBridge(buildResources); });
    for (int round = 0; round < 3; ++round) {
        std::vector<ExtendedSpan> spans;
        syntaxQueue().sync([&] {
            for (int i = 0; i < 4; ++i)
                spans = bridge->spans(text, QStringLiteral("go"));
        });
        EXPECT_FALSE(spans.empty());
        // Let the queue's event loop run its timers.
        QThread::msleep(2000);
    }
    syntaxQueue().sync([&] { delete bridge; });
}

} // namespace
