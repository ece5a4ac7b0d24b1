#include "SyntaxBridge.h"
#include "SyntaxWorker.h"

#include "platform/SerialQueue.h"

#include <JavaScriptCore/JavaScript.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStringDecoder>
#include <QUrl>

#include <dlfcn.h>

#include <mutex>
#include <optional>

#ifndef QUORVEL_BUILD_SYNTAX_RESOURCES
#define QUORVEL_BUILD_SYNTAX_RESOURCES ""
#endif

namespace {

// Turns the answer of quorvelSyntax, an array, into a Float64Array
// [count, start, length, role, start, length, role, ...] with role 1 comment,
// 2 string, 3 number, 4 keyword; null when an element is not an object (or is
// an array), which discards the whole answer. An element whose "start" or
// "length" is not an integral number (within +-2^53, where doubles are exact)
// or whose "role" is not a string is skipped. Reading the properties may run
// getters; what they throw reaches the caller. Done in the engine because
// reading tens of thousands of properties one call at a time through the C
// interface costs several times as much.
constexpr const char* answerConverterSource = R"JS((function () {
    "use strict";
    var isArray = Array.isArray, isInteger = Number.isInteger, Doubles = Float64Array;
    var LIMIT = 9007199254740992;
    function integral(v) {
        return typeof v === "number" && isInteger(v) && v <= LIMIT && v >= -LIMIT;
    }
    return function (answer) {
        var count = answer.length;
        var out = new Doubles(1 + 3 * (count < 4096 ? count : 4096));
        var used = 1;
        for (var i = 0; i < count; i++) {
            var e = answer[i];
            if (e === null || (typeof e !== "object" && typeof e !== "function") || isArray(e))
                return null;
            var start = e.start, length = e.length, role = e.role;
            if (!integral(start) || !integral(length) || typeof role !== "string")
                continue;
            if (used + 3 > out.length) {
                var bigger = new Doubles(out.length * 2);
                for (var j = 0; j < used; j++)
                    bigger[j] = out[j];
                out = bigger;
            }
            out[used] = start;
            out[used + 1] = length;
            out[used + 2] = role === "comment" ? 1 : role === "string" ? 2 : role === "number" ? 3 : 4;
            used += 3;
        }
        out[0] = (used - 1) / 3;
        return out;
    };
})())JS";

// highlight.js labels every match of a mode's expression with
// Object.assign(match, rule), and JavaScriptCore's built-in takes a slow,
// uncached path when the target is an array: a fifth of a call's time in some
// grammars. For that case, one plain-object source onto an array, the same
// copy is made in script, where the engine caches it: each own enumerable
// string key in property order (for-in gives that order and, like the
// built-in, looks at each key only when its turn comes, so keys deleted or
// hidden by an earlier getter are skipped; hasOwnProperty leaves out inherited
// ones), then each own enumerable symbol, with the same gets and strict sets.
// Every other call goes to the built-in. (A proxy source would see one step
// the built-in does not take: being asked for its prototype.)
constexpr const char* objectAssignSource = R"JS((function () {
    "use strict";
    var builtIn = Object.assign, apply = Reflect.apply, isArray = Array.isArray;
    var prototypeOf = Object.getPrototypeOf, objectPrototype = Object.prototype;
    var hasOwn = objectPrototype.hasOwnProperty, isEnumerable = objectPrototype.propertyIsEnumerable;
    var symbolsOf = Object.getOwnPropertySymbols;
    function assign(target, source) {
        if (arguments.length !== 2 || !isArray(target) || source === null ||
                typeof source !== "object" || prototypeOf(source) !== objectPrototype)
            return apply(builtIn, Object, arguments);
        for (var key in source) {
            if (hasOwn.call(source, key))
                target[key] = source[key];
        }
        var symbols = symbolsOf(source);
        for (var i = 0; i < symbols.length; i++) {
            if (isEnumerable.call(source, symbols[i]))
                target[symbols[i]] = source[symbols[i]];
        }
        return target;
    }
    Object.defineProperty(Object, "assign",
                          { value: assign, writable: true, enumerable: false, configurable: true });
})())JS";

// highlight.js lower-cases every word of a case-insensitive language before
// looking it up, and a fresh lower-case string is hashed again by every lookup
// that follows. Short strings keep their lower-case form here (the cache is
// emptied when it holds 4,096), so a word seen before gives back a string the
// engine has already hashed. Other receivers go to the built-in.
constexpr const char* lowerCaseSource = R"JS((function () {
    "use strict";
    var builtIn = String.prototype.toLowerCase, apply = Reflect.apply;
    var cache = new Map();
    function toLowerCase() {
        if (typeof this !== "string" || this.length > 64)
            return apply(builtIn, this, []);
        var lower = cache.get(this);
        if (lower === undefined) {
            lower = apply(builtIn, this, []);
            if (cache.size >= 4096)
                cache.clear();
            cache.set(this, lower);
        }
        return lower;
    }
    Object.defineProperty(String.prototype, "toLowerCase",
                          { value: toLowerCase, writable: true, enumerable: false, configurable: true });
})())JS";

JSStringRef makeString(const QString& text) {
    return JSStringCreateWithCharacters(reinterpret_cast<const JSChar*>(text.utf16()),
                                        size_t(text.size()));
}

// A JavaScript string that releases itself.
class ScriptString {
public:
    explicit ScriptString(const char* text)
        : ref_(JSStringCreateWithUTF8CString(text)) {}
    explicit ScriptString(const QString& text)
        : ref_(makeString(text)) {}
    ~ScriptString() { JSStringRelease(ref_); }
    ScriptString(const ScriptString&) = delete;
    ScriptString& operator=(const ScriptString&) = delete;
    JSStringRef get() const { return ref_; }

private:
    JSStringRef ref_;
};

// The UTF-8 text of a file, or nothing when it cannot be read or is not UTF-8.
std::optional<QString> readUTF8(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString executableFolder() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
}

// The engine's garbage collector, when a timed collection runs, reaches for the
// run loop of WebKit's "main thread" (its memory-pressure handler lives there).
// Only WTF::initializeMainThread creates that run loop, and the C API never
// calls it: without it the first timed collection on an idle syntax queue
// dereferences a null run loop. So the thread that makes the first context is
// declared the engine's main thread, once per process. The function is looked
// up at run time: should a later engine drop it, there is nothing to do.
void prepareEngineThread() {
    static std::once_flag once;
    std::call_once(once, [] {
        using Initialize = void (*)();
        if (auto initialize = reinterpret_cast<Initialize>(
                dlsym(RTLD_DEFAULT, "_ZN3WTF20initializeMainThreadEv")))
            initialize();
    });
}

// Stops a script that runs longer than `seconds` (counted from each entry into
// the engine) with an uncatchable exception; the context stays usable. Part of
// the engine's exported interface, but not of its installed headers, so it is
// looked up at run time; without it scripts run unbounded.
void limitScriptTime(JSGlobalContextRef context, double seconds) {
    using Limit = void (*)(JSContextGroupRef, double, void*, void*);
    static const auto limit =
        reinterpret_cast<Limit>(dlsym(RTLD_DEFAULT, "JSContextGroupSetExecutionTimeLimit"));
    if (limit && seconds > 0)
        limit(JSContextGetGroup(context), seconds, nullptr, nullptr);
}

QMutex folderMutex;
QString folderOverride;

} // namespace

struct SyntaxBridge::Context {
    JSGlobalContextRef context = nullptr;
    JSObjectRef function = nullptr;
    JSObjectRef converter = nullptr;

    explicit Context(double timeLimit)
        : context((prepareEngineThread(), JSGlobalContextCreate(nullptr))) {
        limitScriptTime(context, timeLimit);
        // The shortcuts for two built-ins and the answer converter are made
        // before any resource runs, so no script can change the built-ins
        // they hold, and no script can reach the converter.
        for (const char* shortcut : {objectAssignSource, lowerCaseSource}) {
            ScriptString source(shortcut);
            JSEvaluateScript(context, source.get(), nullptr, nullptr, 1, nullptr);
        }
        ScriptString source(answerConverterSource);
        JSValueRef value = JSEvaluateScript(context, source.get(), nullptr, nullptr, 1, nullptr);
        if (value && JSValueIsObject(context, value)) {
            converter = JSValueToObject(context, value, nullptr);
            JSValueProtect(context, converter);
        }
    }

    ~Context() {
        if (function)
            JSValueUnprotect(context, function);
        if (converter)
            JSValueUnprotect(context, converter);
        JSGlobalContextRelease(context);
    }

    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // Evaluates the script of a file with the file's URL as its source URL.
    bool evaluateFile(const QString& path) {
        if (!QFileInfo(path).isFile())
            return false;
        const std::optional<QString> source = readUTF8(path);
        if (!source)
            return false;
        ScriptString script(*source);
        ScriptString url(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString());
        JSValueRef exception = nullptr;
        JSEvaluateScript(context, script.get(), nullptr, url.get(), 1, &exception);
        return exception == nullptr;
    }

    // The global quorvelSyntax, kept alive by the context.
    bool takeFunction() {
        ScriptString name("quorvelSyntax");
        JSValueRef exception = nullptr;
        JSValueRef value =
            JSObjectGetProperty(context, JSContextGetGlobalObject(context), name.get(), &exception);
        if (exception || !JSValueIsObject(context, value))
            return false;
        JSObjectRef object = JSValueToObject(context, value, nullptr);
        if (!object || !JSObjectIsFunction(context, object) || !converter)
            return false;
        function = object;
        JSValueProtect(context, function);
        return true;
    }

    std::vector<ExtendedSpan> call(const QString& text, const QString& id) {
        ScriptString textString(text);
        ScriptString idString(id);
        JSValueRef arguments[] = {JSValueMakeString(context, textString.get()),
                                  JSValueMakeString(context, idString.get())};
        JSValueRef exception = nullptr;
        JSValueRef answer =
            JSObjectCallAsFunction(context, function, nullptr, 2, arguments, &exception);
        if (exception || !answer || !JSValueIsArray(context, answer))
            return {};
        JSValueRef packed =
            JSObjectCallAsFunction(context, converter, nullptr, 1, &answer, &exception);
        if (exception || !packed ||
            JSValueGetTypedArrayType(context, packed, nullptr) != kJSTypedArrayTypeFloat64Array)
            return {};
        JSObjectRef array = JSValueToObject(context, packed, nullptr);
        const size_t size = JSObjectGetTypedArrayLength(context, array, nullptr);
        const auto* values =
            static_cast<const double*>(JSObjectGetTypedArrayBytesPtr(context, array, nullptr));
        if (!values || size == 0)
            return {};
        const auto count = size_t(values[0]);
        if (count > (size - 1) / 3)
            return {};
        std::vector<ExtendedSpan> spans;
        spans.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            const double* span = values + 1 + 3 * i;
            const int role = int(span[2]);
            spans.push_back({qint64(span[0]), qint64(span[1]),
                             role == 1   ? Role::comment
                             : role == 2 ? Role::string
                             : role == 3 ? Role::number
                                         : Role::keyword});
        }
        return spans;
    }
};

SyntaxBridge::SyntaxBridge(QString resourceFolder, double timeLimit)
    : folder_(std::move(resourceFolder))
    , timeLimit_(timeLimit) {
}

SyntaxBridge::~SyntaxBridge() = default;

bool SyntaxBridge::load() {
    if (attempted_)
        return context_ != nullptr;
    attempted_ = true;
    auto context = std::make_unique<Context>(timeLimit_);
    const QDir folder(folder_);
    for (const char* resource : {highlightLibraryResource, syntaxBridgeResource}) {
        if (folder_.isEmpty() ||
            !context->evaluateFile(folder.filePath(QString::fromLatin1(resource))))
            return false;
    }
    if (!context->takeFunction())
        return false;
    context_ = std::move(context);
    return true;
}

std::vector<ExtendedSpan> SyntaxBridge::spans(const QString& text, const QString& id) {
    if (!load())
        return {};
    return context_->call(text, id);
}

SerialQueue& syntaxQueue() {
    return SerialQueue::named(QStringLiteral("ved.evorodazevi.Quorvel.syntax"));
}

QString syntaxResourceFolder() {
    {
        QMutexLocker lock(&folderMutex);
        if (!folderOverride.isEmpty())
            return folderOverride;
    }
    const QString executable = executableFolder();
    QStringList candidates{executable + QStringLiteral("/../share/quorvel/SyntaxResources"),
                           executable + QStringLiteral("/SyntaxResources")};
    const QString buildTree = QStringLiteral(QUORVEL_BUILD_SYNTAX_RESOURCES);
    if (!buildTree.isEmpty())
        candidates.append(buildTree);
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate + u'/' + QLatin1String(highlightLibraryResource)).isFile())
            return QDir::cleanPath(candidate);
    }
    return QDir::cleanPath(candidates.first());
}

void setSyntaxResourceFolder(const QString& folder) {
    QMutexLocker lock(&folderMutex);
    folderOverride = folder;
}

namespace {

// The process's worker, once made, and whether the queue has been shut down.
std::mutex processWorkerMutex;
SyntaxWorker* processWorker = nullptr;
bool syntaxShutDown = false;

SyntaxWorker& makeProcessWorker() {
    auto* worker = new SyntaxWorker(syntaxWorkerProgram(), syntaxResourceFolder());
    std::lock_guard lock(processWorkerMutex);
    processWorker = worker;
    if (syntaxShutDown)
        worker->shutDown();
    return *worker;
}

} // namespace

std::vector<ExtendedSpan> extendedHighlightSpans(const QString& text, const QString& id) {
    std::vector<ExtendedSpan> spans;
    auto work = [&] {
        // Made on the syntax queue and used only there; never destroyed, so it
        // is not torn down under a call at exit (shutDownSyntaxQueue stops it).
        static SyntaxWorker& worker = makeProcessWorker();
        spans = worker.spans(text, id).spans;
    };
    SerialQueue& queue = syntaxQueue();
    if (queue.isCurrent())
        work();
    else
        queue.sync(work);
    return spans;
}

void shutDownSyntaxQueue() {
    {
        std::lock_guard lock(processWorkerMutex);
        syntaxShutDown = true;
        // A call in progress ends at once.
        if (processWorker)
            processWorker->shutDown();
    }
    syntaxQueue().shutDown();
}
