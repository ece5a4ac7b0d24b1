#include "SyntaxBridge.h"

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

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

#ifndef QUORVEL_BUILD_SYNTAX_RESOURCES
#define QUORVEL_BUILD_SYNTAX_RESOURCES ""
#endif

namespace {

// Integers a double holds exactly; beyond them "integral" means nothing.
constexpr double largestExactInteger = 9007199254740992.0; // 2^53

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

QMutex folderMutex;
QString folderOverride;

} // namespace

struct SyntaxBridge::Context {
    JSGlobalContextRef context = nullptr;
    JSObjectRef function = nullptr;
    JSStringRef startName = JSStringCreateWithUTF8CString("start");
    JSStringRef lengthName = JSStringCreateWithUTF8CString("length");
    JSStringRef roleName = JSStringCreateWithUTF8CString("role");
    JSValueRef commentRole = nullptr;
    JSValueRef stringRole = nullptr;
    JSValueRef numberRole = nullptr;

    Context()
        : context((prepareEngineThread(), JSGlobalContextCreate(nullptr))) {
        commentRole = protectedString("comment");
        stringRole = protectedString("string");
        numberRole = protectedString("number");
    }

    ~Context() {
        for (JSValueRef value : {commentRole, stringRole, numberRole})
            JSValueUnprotect(context, value);
        if (function)
            JSValueUnprotect(context, function);
        JSStringRelease(startName);
        JSStringRelease(lengthName);
        JSStringRelease(roleName);
        JSGlobalContextRelease(context);
    }

    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    JSValueRef protectedString(const char* text) {
        ScriptString string(text);
        JSValueRef value = JSValueMakeString(context, string.get());
        JSValueProtect(context, value);
        return value;
    }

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
        if (!object || !JSObjectIsFunction(context, object))
            return false;
        function = object;
        JSValueProtect(context, function);
        return true;
    }

    // A property that is an integral number, or nothing (also when reading it throws:
    // `failed` is then set).
    std::optional<qint64> integerProperty(JSObjectRef object, JSStringRef name, bool& failed) {
        JSValueRef exception = nullptr;
        JSValueRef value = JSObjectGetProperty(context, object, name, &exception);
        if (exception) {
            failed = true;
            return std::nullopt;
        }
        if (!JSValueIsNumber(context, value))
            return std::nullopt;
        const double number = JSValueToNumber(context, value, nullptr);
        if (!std::isfinite(number) || std::trunc(number) != number ||
            std::fabs(number) > largestExactInteger)
            return std::nullopt;
        return qint64(number);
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
        JSObjectRef array = JSValueToObject(context, answer, nullptr);
        if (!array)
            return {};
        JSValueRef lengthValue = JSObjectGetProperty(context, array, lengthName, &exception);
        if (exception)
            return {};
        const double count = JSValueToNumber(context, lengthValue, &exception);
        if (exception || !std::isfinite(count) || count < 0)
            return {};

        std::vector<ExtendedSpan> spans;
        // Never trust the claimed length for the allocation: a sparse array can
        // claim four billion elements.
        spans.reserve(size_t(std::min(count, double(text.size()) + 1)));
        const auto elements = quint32(std::min(count, 4294967295.0));
        for (quint32 index = 0; index < elements; ++index) {
            JSValueRef element = JSObjectGetPropertyAtIndex(context, array, index, &exception);
            if (exception || !JSValueIsObject(context, element) || JSValueIsArray(context, element))
                return {};
            JSObjectRef object = JSValueToObject(context, element, nullptr);
            bool failed = false;
            const std::optional<qint64> start = integerProperty(object, startName, failed);
            const std::optional<qint64> length = integerProperty(object, lengthName, failed);
            JSValueRef role = JSObjectGetProperty(context, object, roleName, &exception);
            if (failed || exception)
                return {};
            if (!start || !length || !JSValueIsString(context, role))
                continue;
            Role mapped = Role::keyword;
            if (JSValueIsStrictEqual(context, role, commentRole))
                mapped = Role::comment;
            else if (JSValueIsStrictEqual(context, role, stringRole))
                mapped = Role::string;
            else if (JSValueIsStrictEqual(context, role, numberRole))
                mapped = Role::number;
            spans.push_back({*start, *length, mapped});
        }
        return spans;
    }
};

SyntaxBridge::SyntaxBridge(QString resourceFolder)
    : folder_(std::move(resourceFolder)) {
}

SyntaxBridge::~SyntaxBridge() = default;

bool SyntaxBridge::load() {
    if (attempted_)
        return context_ != nullptr;
    attempted_ = true;
    auto context = std::make_unique<Context>();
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
    return SerialQueue::named(QStringLiteral("roz.irizazuzide.rozive"));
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

std::vector<ExtendedSpan> extendedHighlightSpans(const QString& text, const QString& id) {
    std::vector<ExtendedSpan> spans;
    auto work = [&] {
        // Lives for the whole process, on the syntax queue; never destroyed, so
        // the context is not torn down by another thread at exit.
        static SyntaxBridge* bridge = new SyntaxBridge(syntaxResourceFolder());
        spans = bridge->spans(text, id);
    };
    SerialQueue& queue = syntaxQueue();
    if (queue.isCurrent())
        work();
    else
        queue.sync(work);
    return spans;
}
