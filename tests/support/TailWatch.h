#pragma once

#include <QObject>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <string>
#include <utility>

// Watches a document whose tail is coming in: every change must add blocks
// (the text is only ever appended), and whether its modified state changed
// at all is remembered (what comes in is never an edit).
class TailWatch {
public:
    TailWatch(QTextDocument& document, std::string name)
        : name_(std::move(name))
        , blocks_(document.blockCount()) {
        QObject::connect(&document, &QTextDocument::contentsChange, &context_, [this, &document] {
            EXPECT_GT(document.blockCount(), blocks_) << name_; // only ever appended
            blocks_ = document.blockCount();
        });
        QObject::connect(&document, &QTextDocument::modificationChanged, &context_,
                         [this] { modified_ = true; });
    }
    bool modified() const { return modified_; }

private:
    QObject context_; // the connections end with the watch
    std::string name_;
    int blocks_;
    bool modified_ = false;
};
