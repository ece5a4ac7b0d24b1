#pragma once

#include "themes/Role.h"

#include <QString>

#include <memory>
#include <vector>

class SerialQueue;

// The extended highlighter: highlight.js and our SyntaxBridge.js running in one
// JavaScriptCore context. The bridge script defines the global function
// quorvelSyntax(text, id), which answers an array of {start, length, role}
// objects with ranges in UTF-16 code units of `text`.

// A range that the script coloured, in UTF-16 code units of the text it was
// given. `role` is comment, string, number or keyword.
struct ExtendedSpan {
    qint64 location = 0;
    qint64 length = 0;
    Role role = Role::keyword;

    bool operator==(const ExtendedSpan&) const = default;
};

// The file names of the two resources, loaded in this order.
inline constexpr const char* highlightLibraryResource = "highlight.min.js";
inline constexpr const char* syntaxBridgeResource = "SyntaxBridge.js";

// The serial queue of all script work ("ved.evorodazevi.Quorvel.syntax"), created on
// first use and kept for the life of the process.
SerialQueue& syntaxQueue();

// The folder the process's context loads its resources from: the first of
// <executable>/../share/quorvel/SyntaxResources, <executable>/SyntaxResources
// and the build tree's resources that holds highlight.min.js (the first one when
// none does), unless a folder was set with setSyntaxResourceFolder.
QString syntaxResourceFolder();
// Makes the process's context load its resources from `folder` (tests). Only
// a context that has not been created yet is affected.
void setSyntaxResourceFolder(const QString& folder);

// The spans of `text` in the language with this highlighter id, in the order
// of the script's answer; empty when the context could not be created, the
// answer is unusable or the call ran over its limit. Runs on syntaxQueue():
// called from another thread it waits there for its turn. The context is the
// process's SyntaxWorker (a process of its own, with syntaxResourceFolder()),
// started by the first call; one that could not start is not tried again while
// the process runs. Each call is given SyntaxWorker::defaultCallLimit seconds.
std::vector<ExtendedSpan> extendedHighlightSpans(const QString& text, const QString& id);
// Ends all script work before the application goes (call it on the main thread
// once its event loop has returned): a call in progress is stopped, work still
// queued never runs, and later work is dropped.
void shutDownSyntaxQueue();

// One script context with the two resources of a folder. Not thread-safe: use
// one instance from one thread at a time (the editor's instance lives in its
// SyntaxWorker process). The context is created by the first load() or spans() and
// kept; when that fails the instance stays unusable, even if the files are
// repaired later.
class SyntaxBridge {
public:
    // Any one evaluation or call that runs longer than `timeLimit` seconds is
    // stopped (for a call: no spans); the context stays usable.
    explicit SyntaxBridge(QString resourceFolder, double timeLimit = defaultTimeLimit);
    static constexpr double defaultTimeLimit = 10;
    ~SyntaxBridge();
    SyntaxBridge(const SyntaxBridge&) = delete;
    SyntaxBridge& operator=(const SyntaxBridge&) = delete;

    // Creates the context on the first call; true when it is usable.
    bool load();
    const QString& resourceFolder() const { return folder_; }

    // Calls quorvelSyntax(text, id) and converts its answer:
    // - no answer, a thrown exception or an answer that is not an array: empty;
    // - an element that is not an object (or is an array): empty, the whole
    //   answer is discarded;
    // - an element whose "start" or "length" is missing or not an integral
    //   number, or whose "role" is not a string: that element is skipped;
    // - role "comment", "string", "number" as such, any other text: keyword.
    std::vector<ExtendedSpan> spans(const QString& text, const QString& id);

private:
    struct Context;
    QString folder_;
    double timeLimit_;
    bool attempted_ = false;
    std::unique_ptr<Context> context_;
};
