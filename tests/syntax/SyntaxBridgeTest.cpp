// The script engine with scripted resources: a stand-in library and bridge
// whose answers are chosen by the highlighter id, so each conversion rule and
// each way of failing can be shown on its own.
#include "support/TestEnvironment.h"

#include "platform/SerialQueue.h"
#include "syntax/SyntaxBridge.h"
#include "themes/EditorPalette.h"

#include <ostream>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// Stands in for highlight.min.js: proves it ran first and with its own URL.
const char* scriptedLibrary = R"JS(
var scriptedLibraryURL = new Error().sourceURL;
)JS";

// Stands in for SyntaxBridge.js. quorvelSyntax answers answers[id](text); an
// id without an answer echoes its arguments: start = text.length, length = the
// last UTF-16 unit of the text, role = the id.
const char* scriptedBridge = R"JS(
if (typeof scriptedLibraryURL !== "string")
    throw new Error("the library was not loaded first");
var bridgeURL = new Error().sourceURL;
var calls = 0;
// The answer of a run of checks: a comment span, then a string span at the
// number of each check that failed (answer.check(number, ok)).
function checksAnswer() {
    var answer = [{ start: 0, length: 1, role: "comment" }];
    Object.defineProperty(answer, "check", {
        value: function (number, ok) {
            if (!ok)
                answer.push({ start: number, length: 1, role: "string" });
        }
    });
    return answer;
}
function throws(type, f) {
    try { f(); } catch (e) { return e instanceof type; }
    return false;
}
var answers = {
    keyword: function () { return [{ start: 0, length: 4, role: "keyword" }]; },
    title: function () { return [{ start: 0, length: 4, role: "title" }]; },
    roles: function () {
        return [
            { start: 0, length: 1, role: "comment" },
            { start: 1, length: 2, role: "string" },
            { start: 3, length: 3, role: "number" },
            { start: 6, length: 4, role: "keyword" },
            { start: 10, length: 5, role: "" },
            { start: 15, length: 6, role: "Comment" },
            { start: 21, length: 7, role: "string " },
            { start: 28, length: 8, role: "meta" }
        ];
    },
    // Every element but the first and the last is malformed in one property.
    skipped: function () {
        return [
            { start: 1, length: 2, role: "string" },
            { start: 2.5, length: 1, role: "string" },
            { start: 0, length: 0.1, role: "string" },
            { length: 3, role: "string" },
            { start: 0, role: "string" },
            { start: 0, length: 3 },
            { start: "3", length: 1, role: "string" },
            { start: 0, length: true, role: "string" },
            { start: null, length: 1, role: "string" },
            { start: NaN, length: 1, role: "string" },
            { start: Infinity, length: 1, role: "string" },
            { start: 1e300, length: 1, role: "string" },
            { start: new Number(4), length: 1, role: "string" },
            { start: 0, length: 1, role: 7 },
            { start: 0, length: 1, role: new String("comment") },
            { start: 0, length: 1, role: null },
            { start: 5, length: 6, role: "comment", extra: "ignored" }
        ];
    },
    // Integral values need not look like integers, and the conversion does not
    // judge ranges: that is for whoever applies the spans.
    integral: function () {
        return [
            { start: 4.0, length: 1e3, role: "number" },
            { start: -0, length: 0, role: "string" },
            { start: -3, length: -1, role: "comment" },
            { start: 9007199254740992, length: 1, role: "comment" }
        ];
    },
    inherited: function () {
        var proto = { start: 7, length: 2, role: "string" };
        return [Object.create(proto)];
    },
    numberElement: function () { return [{ start: 0, length: 4, role: "keyword" }, 5]; },
    nullElement: function () { return [null, { start: 0, length: 4, role: "keyword" }]; },
    stringElement: function () { return [{ start: 0, length: 4, role: "keyword" }, "x"]; },
    arrayElement: function () { return [[0, 4, "keyword"]]; },
    undefinedElement: function () { return [{ start: 0, length: 4, role: "keyword" }, undefined]; },
    hole: function () { var a = [{ start: 0, length: 4, role: "keyword" }]; a[2] = a[0]; return a; },
    functionElement: function () { var f = function () {}; f.start = 0; f.length = 1; f.role = "comment"; return [f]; },
    nullAnswer: function () { return null; },
    undefinedAnswer: function () { },
    objectAnswer: function () { return { start: 0, length: 4, role: "keyword" }; },
    arrayLike: function () { return { length: 1, 0: { start: 0, length: 4, role: "keyword" } }; },
    stringAnswer: function () { return "[{\"start\":0,\"length\":4,\"role\":\"keyword\"}]"; },
    numberAnswer: function () { return 42; },
    throws: function () { throw new Error("no colours for this text"); },
    throwsValue: function () { throw null; },
    endless: function () { for (;;) {} },
    endlessCatching: function () { for (;;) { try { for (;;) {} } catch (e) {} } },
    throwingGetter: function () {
        var element = { length: 1, role: "keyword" };
        Object.defineProperty(element, "start", { get: function () { throw new Error("getter"); } });
        return [{ start: 0, length: 4, role: "keyword" }, element];
    },
    getters: function () {
        var element = {};
        Object.defineProperty(element, "start", { get: function () { return 2; } });
        Object.defineProperty(element, "length", { get: function () { return 3; } });
        Object.defineProperty(element, "role", { get: function () { return "number"; } });
        return [element];
    },
    proxy: function () {
        return new Proxy([{ start: 1, length: 1, role: "comment" }], {});
    },
    sparseHuge: function () { var a = []; a.length = 4294967295; return a; },
    denseHuge: function (text) {
        var a = new Array(300000);
        for (var i = 0; i < a.length; i++)
            a[i] = { start: i, length: 1, role: i % 2 ? "comment" : "number" };
        return a;
    },
    urls: function (text) {
        var ok = scriptedLibraryURL === text.split("\n")[0] && bridgeURL === text.split("\n")[1];
        return [{ start: 0, length: 1, role: ok ? "comment" : "string" }];
    },
    count: function () { calls += 1; return [{ start: calls, length: 1, role: "number" }]; },
    // Checks Object.assign as the engine provides it.
    assign: function () {
        var answer = checksAnswer();
        var check = answer.check;
        // Onto an array: own enumerable string keys in property order, then
        // own enumerable symbols; each set goes through the target's setters.
        var symbol = Symbol("s"), hiddenSymbol = Symbol("h");
        var source = { b: 1, a: 2 };
        source[2] = "two";
        source[1] = "one";
        source[symbol] = "sym";
        Object.defineProperty(source, "hidden", { value: 1, enumerable: false });
        Object.defineProperty(source, hiddenSymbol, { value: 1, enumerable: false });
        var log = [];
        var target = [];
        ["1", "2", "b", "a", symbol].forEach(function (key) {
            Object.defineProperty(target, key, {
                set: function (v) { log.push(String(key === symbol ? "sym" : key) + "=" + v); }
            });
        });
        check(1, Object.assign(target, source) === target);
        check(2, log.join() === "1=one,2=two,b=1,a=2,sym=sym");
        check(3, !target.hasOwnProperty("hidden") && !target.hasOwnProperty(hiddenSymbol));
        // Inherited keys are not copied.
        Object.prototype.inheritedKey = 1;
        var copy = Object.assign([], { own: 1 });
        delete Object.prototype.inheritedKey;
        check(4, copy.own === 1 && !copy.hasOwnProperty("inheritedKey"));
        // Each getter runs once, in order; a key deleted or hidden by an
        // earlier getter is skipped.
        var reads = [];
        var changing = {};
        Object.defineProperty(changing, "x", {
            enumerable: true, configurable: true,
            get: function () {
                reads.push("x");
                delete changing.y;
                Object.defineProperty(changing, "z", { enumerable: false });
                return 1;
            }
        });
        changing.y = 2;
        changing.z = 3;
        Object.defineProperty(changing, "w", {
            enumerable: true, get: function () { reads.push("w"); return 4; }
        });
        var changed = Object.assign([], changing);
        check(5, changed.x === 1 && !("y" in changed) && !("z" in changed) && changed.w === 4);
        check(6, reads.join() === "x,w");
        // Sets are strict, and "length" is the array's length.
        var readOnly = [];
        Object.defineProperty(readOnly, "r", { value: 0, writable: false });
        check(7, throws(TypeError, function () { Object.assign(readOnly, { r: 1 }); }));
        check(8, Object.assign([1, 2, 3], { length: 1 }).length === 1);
        check(9, throws(RangeError, function () { Object.assign([], { length: -1 }); }));
        check(10, throws(SyntaxError, function () {
            Object.assign([], { get bad() { throw new SyntaxError("getter"); } });
        }));
        // Every other call.
        var merged = Object.assign({ a: 1 }, { b: 2 }, null, undefined, { c: 3 });
        check(11, merged.a === 1 && merged.b === 2 && merged.c === 3);
        check(12, throws(TypeError, function () { Object.assign(null, {}); }));
        check(13, Object.assign([], Object.create(null, { k: { value: 1, enumerable: true } })).k === 1);
        check(14, Object.assign("ab", { x: 1 }).x === 1 && Object.assign([], [5])[0] === 5);
        var twoSources = Object.assign([], { a: 1 }, { a: 2, b: 3 });
        check(15, twoSources.a === 2 && twoSources.b === 3 && Object.assign([]).length === 0);
        // It looks like the built-in from outside, but it is the engine's own.
        var descriptor = Object.getOwnPropertyDescriptor(Object, "assign");
        check(16, Object.assign.length === 2 && Object.assign.name === "assign" &&
                  !descriptor.enumerable && descriptor.writable && descriptor.configurable);
        check(17, Function.prototype.toString.call(Object.assign).indexOf("[native code]") < 0);
        return answer;
    },
    // The same for String.prototype.toLowerCase.
    lowerCase: function () {
        var answer = checksAnswer();
        var check = answer.check;
        var lower = String.prototype.toLowerCase;
        // Asked twice: the second answer comes from what was kept.
        check(1, "SELECT".toLowerCase() === "select" && "SELECT".toLowerCase() === "select" &&
                  "Select".toLowerCase() === "select" && "Select".toLowerCase() === "select");
        check(2, "select".toLowerCase() === "select" && "".toLowerCase() === "");
        // Whole-string rules: a dotted capital I becomes two units, and a
        // final sigma its final form.
        check(3, "\u0130X".toLowerCase() === "i\u0307x" && "\u039F\u03A3".toLowerCase() === "\u03BF\u03C2");
        var long = new Array(101).join("AB");
        check(4, long.toLowerCase() === new Array(101).join("ab"));
        // Asked again, and after thousands of other words, the answer holds.
        for (var i = 0; i < 10000; i++) {
            if (("W" + i).toLowerCase() !== "w" + i) {
                check(5, false);
                break;
            }
        }
        check(6, "SELECT".toLowerCase() === "select" && "W17".toLowerCase() === "w17");
        // Other receivers.
        check(7, lower.call(123) === "123" && lower.call(true) === "true");
        check(8, lower.call({ toString: function () { return "OBJ"; } }) === "obj");
        check(9, lower.call(new String("BOXED")) === "boxed");
        check(10, throws(TypeError, function () { lower.call(null); }));
        var descriptor = Object.getOwnPropertyDescriptor(String.prototype, "toLowerCase");
        check(11, lower.length === 0 && lower.name === "toLowerCase" && !descriptor.enumerable &&
                  descriptor.writable && descriptor.configurable);
        check(12, Function.prototype.toString.call(lower).indexOf("[native code]") < 0);
        return answer;
    },
    replaceGlobal: function () {
        quorvelSyntax = 5;
        return [{ start: 0, length: 1, role: "comment" }];
    }
};
function quorvelSyntax(text, id) {
    if (Object.prototype.hasOwnProperty.call(answers, id))
        return answers[id](text);
    return [{ start: text.length, length: text.charCodeAt(text.length - 1), role: id }];
}
)JS";

} // namespace

// For googletest's failure messages: a failed EXPECT_EQ on spans prints each ExtendedSpan as
// {location, length, label}, with the role shown through roleLabel, instead of raw bytes.
inline void PrintTo(const ExtendedSpan& span, std::ostream* out) {
    *out << "{" << span.location << ", " << span.length << ", "
         << roleLabel(span.role).toStdString() << "}";
}

namespace {

// Each test gets its own fixture and so its own empty temporary folder, into which it writes the
// two script files the bridge reads. QTemporaryDir deletes the folder with the fixture, so no test
// sees another's files.
class SyntaxBridgeTest : public QuorvelTest {
protected:
    // The base SetUp runs first. A folder that could not be made stops the test here, before any
    // helper writes into it.
    void SetUp() override {
        QuorvelTest::SetUp();
        ASSERT_TRUE(folder.isValid());
    }

    // Names are Latin-1 file names relative to the temporary folder; "SyntaxBridge.js", for
    // example, becomes that name inside folder.path().
    QString path(const char* name) const { return folder.filePath(QString::fromLatin1(name)); }

    // Truncate makes a rewrite of an existing file replace its whole content, which the repair
    // steps rely on. A failed ASSERT here returns from this helper only; the calling test goes on,
    // and its later expectations show the effect.
    void write(const char* name, const QByteArray& bytes) const {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // Writes the working pair under the names the bridge loads. The scripted bridge throws if
    // scriptedLibrary has not run before it in the same context, so a successful load also shows
    // the loading order.
    void writeScripted() const {
        write("highlight.min.js", scriptedLibrary);
        write("SyntaxBridge.js", scriptedBridge);
    }

    // Usable only when isValid(), which SetUp checks; every path() and write() resolves against
    // it.
    QTemporaryDir folder;
};

// One row of the conversion table: id picks the script's answer through quorvelSyntax, and
// expected is what spans() must return for it, an empty vector meaning no colours.
struct ConversionCase {
    const char* id;
    std::vector<ExtendedSpan> expected;
};

// Converting a script answer: each element must be an object whose start and length, own or
// inherited, are integral numbers and whose role is a primitive string. The table covers each rule
// and each way of getting nothing.
TEST_F(SyntaxBridgeTest, ConvertsAnswersByTheRules) {
    writeScripted();
    SyntaxBridge bridge(folder.path());
    // Loading first, and asserting that it worked, makes every later failure in the table a
    // conversion failure rather than a loading one.
    ASSERT_TRUE(bridge.load());

    // Worked numbers: "integral" turns 4.0 into 4, 1e3 into 1000 and -0 into 0, and keeps -3 and
    // 2^53 as they are. In "skipped" only the first element and the last survive, and the extra
    // property of the last is ignored. "functionElement" gives length 0 because a function's
    // length is its arity, and the script's assignment of 1 does not change it.
    const ConversionCase cases[] = {
        {"keyword", {{0, 4, Role::keyword}}},
        // Any role other than the three named ones is the keyword role.
        {"title", {{0, 4, Role::keyword}}},
        {"roles",
         {{0, 1, Role::comment},
          {1, 2, Role::string},
          {3, 3, Role::number},
          {6, 4, Role::keyword},
          {10, 5, Role::keyword},
          {15, 6, Role::keyword},
          {21, 7, Role::keyword},
          {28, 8, Role::keyword}}},
        // One bad property skips its element only.
        {"skipped", {{1, 2, Role::string}, {5, 6, Role::comment}}},
        {"integral",
         {{4, 1000, Role::number},
          {0, 0, Role::string},
          {-3, -1, Role::comment},
          {9007199254740992LL, 1, Role::comment}}},
        {"inherited", {{7, 2, Role::string}}},
        {"getters", {{2, 3, Role::number}}},
        // A function is an object too (its "length" is its own, the arity).
        {"functionElement", {{0, 0, Role::comment}}},
        // One element that is not an object discards the whole answer.
        {"numberElement", {}},
        {"nullElement", {}},
        {"stringElement", {}},
        {"arrayElement", {}},
        {"undefinedElement", {}},
        {"hole", {}},
        // Answers that are not arrays give nothing.
        {"nullAnswer", {}},
        {"undefinedAnswer", {}},
        {"objectAnswer", {}},
        {"arrayLike", {}},
        {"proxy", {}},
        {"stringAnswer", {}},
        {"numberAnswer", {}},
        // Exceptions during the call or while reading the answer give nothing.
        {"throws", {}},
        {"throwsValue", {}},
        {"throwingGetter", {}},
        {"sparseHuge", {}},
    };
    // Every id in the table has its own entry in answers, none of which reads the text, so the
    // echo fallback never runs. SCOPED_TRACE puts the id in any failure message.
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(bridge.spans(QStringLiteral("some text"), QString::fromLatin1(c.id)), c.expected);
    }
}

TEST_F(SyntaxBridgeTest, BuiltInShortcutsKeepTheirMeaning) {
    // The engine makes some calls of Object.assign and toLowerCase itself (see
    // SyntaxBridge.cpp); every check of the script must hold.
    writeScripted();
    // There is no load() here: the first spans() call loads the resources itself, as the later
    // tests that never call load() also show.
    SyntaxBridge bridge(folder.path());
    // Each id answers with checksAnswer(): one comment span {0, 1}, plus a string span at the
    // number of each failed check. The expected single comment span therefore means every check
    // passed; an extra {5, 1, string} in the failure output would point at check 5 of that
    // function.
    for (const char* id : {"assign", "lowerCase"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(bridge.spans(QStringLiteral("x"), QString::fromLatin1(id)),
                  (std::vector<ExtendedSpan>{{0, 1, Role::comment}}));
    }
}

// The ids "comment", "string" and "number" have no entry in answers, so the script echoes: start
// is text.length and length is the last UTF-16 unit. The units that arrived thus show up in the
// numbers.
TEST_F(SyntaxBridgeTest, PassesTextAndIdInUTF16Units) {
    writeScripted();
    SyntaxBridge bridge(folder.path());
    // "a", a character outside the BMP (two units), then U+00E9.
    const QString text = QStringLiteral("a\U0001F600\u00E9");
    // QString also counts the emoji as two UTF-16 units, so the script's text.length must be 4 and
    // its last unit 0xE9, giving {4, 0xE9}.
    ASSERT_EQ(text.size(), 4);
    EXPECT_EQ(bridge.spans(text, QStringLiteral("comment")),
              (std::vector<ExtendedSpan>{{4, 0xE9, Role::comment}}));
    // Two units, the last being 7, give {2, 7}.
    EXPECT_EQ(bridge.spans(QStringLiteral("x\u0007"), QStringLiteral("string")),
              (std::vector<ExtendedSpan>{{2, 7, Role::string}}));
    // A lone surrogate reaches the script as it is.
    const QString lone = QString(QChar(0xD83D));
    // One unit, kept as 0xD83D rather than replaced, gives {1, 0xD83D}.
    EXPECT_EQ(bridge.spans(lone, QStringLiteral("number")),
              (std::vector<ExtendedSpan>{{1, 0xD83D, Role::number}}));
    // An empty text is still a call; the script decides what it means.
    EXPECT_EQ(bridge.spans(QString(), QStringLiteral("keyword")),
              (std::vector<ExtendedSpan>{{0, 4, Role::keyword}}));
}

// Each script stores new Error().sourceURL while it runs. The "urls" answer compares those to the
// two lines of the text and answers comment only if both match, string otherwise.
TEST_F(SyntaxBridgeTest, LoadsTheLibraryThenTheBridgeWithTheirFileURLs) {
    writeScripted();
    SyntaxBridge bridge(folder.path());
    // The expected values are the file URLs of the two files in the temporary folder, joined by
    // the newline the script splits on.
    const QString urls = QUrl::fromLocalFile(path("highlight.min.js")).toString() + u'\n' +
                         QUrl::fromLocalFile(path("SyntaxBridge.js")).toString();
    EXPECT_EQ(bridge.spans(urls, QStringLiteral("urls")),
              (std::vector<ExtendedSpan>{{0, 1, Role::comment}}));
}

// The script's calls counter lives in the context, so the second "count" answer of 2 shows that
// the two failing calls in between neither reset the context nor replaced it.
TEST_F(SyntaxBridgeTest, AThrowingCallDoesNotDisableLaterCalls) {
    writeScripted();
    SyntaxBridge bridge(folder.path());
    const QString text = QStringLiteral("text");
    EXPECT_EQ(bridge.spans(text, QStringLiteral("count")),
              (std::vector<ExtendedSpan>{{1, 1, Role::number}}));
    EXPECT_TRUE(bridge.spans(text, QStringLiteral("throws")).empty());
    // throwingGetter raises only while the bridge reads the second element, after a valid first
    // one, and still gives nothing at all.
    EXPECT_TRUE(bridge.spans(text, QStringLiteral("throwingGetter")).empty());
    // The context and its state are the same as before the failures.
    EXPECT_EQ(bridge.spans(text, QStringLiteral("count")),
              (std::vector<ExtendedSpan>{{2, 1, Role::number}}));
}

// The second constructor argument is the per-call time limit. endlessCatching wraps its inner loop
// in try/catch and loops again, so that call ends only if stopping it cannot be caught by the
// script.
TEST_F(SyntaxBridgeTest, ACallThatRunsTooLongIsStoppedAndLaterCallsWork) {
    writeScripted();
    SyntaxBridge bridge(folder.path(), 0.2);
    const QString text = QStringLiteral("text");
    for (const char* id : {"endless", "endlessCatching"}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(bridge.spans(text, QString::fromLatin1(id)).empty());
        // After each stopped call the same bridge must still answer, so stopping a call must leave
        // the context usable.
        EXPECT_EQ(bridge.spans(text, QStringLiteral("keyword")),
                  (std::vector<ExtendedSpan>{{0, 4, Role::keyword}}));
    }
}

// replaceGlobal overwrites the global quorvelSyntax with 5 and still answers. The later keyword
// answer shows that calls go through the function kept at load, not through a new lookup of the
// global.
TEST_F(SyntaxBridgeTest, KeepsTheFunctionTakenAtLoading) {
    writeScripted();
    SyntaxBridge bridge(folder.path());
    const QString text = QStringLiteral("text");
    EXPECT_EQ(bridge.spans(text, QStringLiteral("replaceGlobal")),
              (std::vector<ExtendedSpan>{{0, 1, Role::comment}}));
    EXPECT_EQ(bridge.spans(text, QStringLiteral("keyword")),
              (std::vector<ExtendedSpan>{{0, 4, Role::keyword}}));
}

// denseHuge builds 300000 elements that alternate by index parity: index 0 is even, so number, and
// 299999 is odd, so comment. The size check shows that no element is dropped.
TEST_F(SyntaxBridgeTest, HugeAnswerIsConvertedWhole) {
    writeScripted();
    SyntaxBridge bridge(folder.path());
    const std::vector<ExtendedSpan> spans =
        bridge.spans(QStringLiteral("short"), QStringLiteral("denseHuge"));
    ASSERT_EQ(spans.size(), 300000u);
    EXPECT_EQ(spans.front(), (ExtendedSpan{0, 1, Role::number}));
    EXPECT_EQ(spans.back(), (ExtendedSpan{299999, 1, Role::comment}));
}

// spans() is called before load() so that the first loading attempt is made by spans() itself;
// load() afterwards only reports the result.
TEST_F(SyntaxBridgeTest, UnusableResourcesGiveNoColoursAndAreNotRetried) {
    // Each case leaves the folder broken in one way; the bridge then fails
    // silently, and keeps failing after the folder is repaired.
    const std::vector<std::pair<const char*, std::function<void()>>> cases{
        {"no library", [&] { write("SyntaxBridge.js", scriptedBridge); }},
        {"no bridge", [&] { write("highlight.min.js", scriptedLibrary); }},
        {"empty folder", [] {}},
        {"library throws",
         [&] {
             // The library's own code still runs before the appended throw, so the failure comes
             // from the throw alone.
             write("highlight.min.js", QByteArray(scriptedLibrary) + "throw new Error('x');");
             write("SyntaxBridge.js", scriptedBridge);
         }},
        {"bridge has a syntax error",
         [&] {
             write("highlight.min.js", scriptedLibrary);
             // The valid bridge text is followed by an unfinished function declaration, so the
             // whole file fails to parse and none of it runs.
             write("SyntaxBridge.js", QByteArray(scriptedBridge) + "\nfunction (");
         }},
        {"bridge is not UTF-8",
         [&] {
             write("highlight.min.js", scriptedLibrary);
             // 0xC3 starts a two-byte UTF-8 sequence but 0x28 cannot continue one, so the file is
             // not valid UTF-8 even though the bad bytes sit inside a comment.
             write("SyntaxBridge.js", QByteArray(scriptedBridge) + "\n// \xC3\x28\n");
         }},
        {"bridge ends in a cut UTF-8 sequence",
         [&] {
             write("highlight.min.js", scriptedLibrary);
             // A three-byte lead is followed by only one continuation byte and then the end of the
             // file.
             write("SyntaxBridge.js", QByteArray(scriptedBridge) + "\n// \xE2\x82");
         }},
        {"bridge is a folder",
         [&] {
             write("highlight.min.js", scriptedLibrary);
             // A directory takes the bridge's file name, so opening that name as a file fails.
             QDir(folder.path()).mkdir(QStringLiteral("SyntaxBridge.js"));
         }},
        {"no quorvelSyntax",
         [&] {
             write("highlight.min.js", scriptedLibrary);
             // The file runs without error, but the context then has no quorvelSyntax.
             write("SyntaxBridge.js", "var other = function () { return []; };");
         }},
        {"quorvelSyntax is not callable",
         [&] {
             write("highlight.min.js", scriptedLibrary);
             // quorvelSyntax exists but is an array, so there is nothing to call.
             write("SyntaxBridge.js", "var quorvelSyntax = [{start: 0, length: 1, role: 'x'}];");
         }},
        {"library never finishes",
         [&] {
             // The library never returns, so only the bridge's time limit can end the load.
             write("highlight.min.js", "for (;;) {}");
             write("SyntaxBridge.js", scriptedBridge);
         }},
        {"library is loaded after the bridge",
         [&] {
             // The scripted bridge refuses to load without the library before it.
             write("highlight.min.js", "");
             // An empty library leaves scriptedLibraryURL undefined, so the scripted bridge throws
             // its "not loaded first" error.
             write("SyntaxBridge.js", scriptedBridge);
         }},
    };
    // Cleanup before each case removes what the previous one left, including a folder named
    // SyntaxBridge.js that QFile::remove cannot delete. Removing a file that is not there only
    // returns false.
    for (const auto& [what, prepare] : cases) {
        SCOPED_TRACE(what);
        QDir(path("SyntaxBridge.js")).removeRecursively();
        QFile::remove(path("SyntaxBridge.js"));
        QFile::remove(path("highlight.min.js"));
        prepare();
        // The limit of 0.5 lets the "library never finishes" case end as a failed load instead of
        // hanging the test.
        SyntaxBridge bridge(folder.path(), 0.5);
        EXPECT_TRUE(bridge.spans(QStringLiteral("text"), QStringLiteral("keyword")).empty());
        EXPECT_FALSE(bridge.load());

        // The directory made by "bridge is a folder" has to go first, or writeScripted could not
        // create a file under that name.
        QDir(path("SyntaxBridge.js")).removeRecursively();
        writeScripted();
        // The folder now holds the working pair, yet the same bridge still reports failure: a
        // failed load is remembered, not retried.
        EXPECT_FALSE(bridge.load());
        EXPECT_TRUE(bridge.spans(QStringLiteral("text"), QStringLiteral("keyword")).empty());
        // A new context on the repaired folder works: the failure was the folder's.
        SyntaxBridge fresh(folder.path());
        EXPECT_EQ(fresh.spans(QStringLiteral("text"), QStringLiteral("keyword")),
                  (std::vector<ExtendedSpan>{{0, 4, Role::keyword}}));
    }
}

// Once loaded, the context needs neither file: both are deleted and the keyword answer is
// unchanged.
TEST_F(SyntaxBridgeTest, ContextOutlivesChangesToItsFiles) {
    writeScripted();
    SyntaxBridge bridge(folder.path());
    ASSERT_TRUE(bridge.load());
    QFile::remove(path("SyntaxBridge.js"));
    QFile::remove(path("highlight.min.js"));
    EXPECT_EQ(bridge.spans(QStringLiteral("text"), QStringLiteral("keyword")),
              (std::vector<ExtendedSpan>{{0, 4, Role::keyword}}));
}

TEST_F(SyntaxBridgeTest, ProcessContextUsesTheChosenFolderOnTheSyntaxQueue) {
    // The process's context is made once per process: ctest runs every test in
    // a process of its own, and this is the only test here that makes it.
    writeScripted();
    // The folder must be set before the first call that makes the process's context, because the
    // context reads it only then.
    setSyntaxResourceFolder(folder.path());
    EXPECT_EQ(syntaxResourceFolder(), folder.path());
    EXPECT_EQ(syntaxQueue().label(), QStringLiteral("ved.evorodazevi.Quorvel.syntax"));
    // This is the first call in this process, so count answers 1; every later call below shares
    // the same context and counter.
    EXPECT_EQ(extendedHighlightSpans(QStringLiteral("text"), QStringLiteral("count")),
              (std::vector<ExtendedSpan>{{1, 1, Role::number}}));
    // Called on the queue itself it runs there at once; the state is shared.
    std::vector<ExtendedSpan> onQueue;
    // The block calls extendedHighlightSpans from the queue itself. Had that call queued its work
    // and waited, sync would never return. Count reaches 2.
    syntaxQueue().sync(
        [&] { onQueue = extendedHighlightSpans(QStringLiteral("text"), QStringLiteral("count")); });
    EXPECT_EQ(onQueue, (std::vector<ExtendedSpan>{{2, 1, Role::number}}));
    // A throwing call through the process context gives nothing, and the next count of 3 shows it
    // did not replace the context.
    EXPECT_TRUE(extendedHighlightSpans(QStringLiteral("text"), QStringLiteral("throws")).empty());
    EXPECT_EQ(extendedHighlightSpans(QStringLiteral("text"), QStringLiteral("count")),
              (std::vector<ExtendedSpan>{{3, 1, Role::number}}));
    // Each role, in a palette: the colour the span is drawn in.
    EditorPalette palette;
    // The palette has colours for comment and keyword only. number has none, so colorForRole gives
    // black for it, QColor(0, 0, 0).
    palette.colors = {{Role::comment, 0x112233}, {Role::keyword, 0xABCDEF}};
    const std::vector<ExtendedSpan> coloured =
        extendedHighlightSpans(QStringLiteral("text"), QStringLiteral("roles"));
    ASSERT_EQ(coloured.size(), 8u);
    EXPECT_EQ(coloured[0], (ExtendedSpan{0, 1, Role::comment}));
    // 0x112233 splits into red 0x11, green 0x22 and blue 0x33.
    EXPECT_EQ(colorForRole(palette, coloured[0].role), QColor(0x11, 0x22, 0x33));
    EXPECT_EQ(coloured[2], (ExtendedSpan{3, 3, Role::number}));
    EXPECT_EQ(colorForRole(palette, coloured[2].role), QColor(0, 0, 0));
    EXPECT_EQ(coloured[7], (ExtendedSpan{28, 8, Role::keyword}));
    EXPECT_EQ(colorForRole(palette, coloured[7].role), QColor(0xAB, 0xCD, 0xEF));
    // The folder is read once, when the context is made.
    setSyntaxResourceFolder(QStringLiteral("/nonexistent"));
    EXPECT_EQ(extendedHighlightSpans(QStringLiteral("text"), QStringLiteral("count")),
              (std::vector<ExtendedSpan>{{4, 1, Role::number}}));
    // Sets the folder back to an empty text before the test ends.
    setSyntaxResourceFolder(QString());
}

} // namespace
