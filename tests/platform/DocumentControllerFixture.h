#pragma once

// The fixture of tests that drive a document controller with real frames:
// scripted prompts and panels, a home other users can reach, and every frame
// gone after each test.

#include "support/TestEnvironment.h"

#include "platform/Document.h"
#include "support/ScriptedAlerts.h"
#include "support/ScriptedPanels.h"
#include "platform/TabFrame.h"

#include <QCoreApplication>
#include <QFile>
#include <QUrl>

#include <sys/stat.h>

#include <memory>

template <typename Controller> class DocumentControllerFixture : public QuorvelTest {
protected:
    void SetUp() override {
        QuorvelTest::SetUp();
        // Another user must be able to reach the files made here.
        ::chmod(QFile::encodeName(testHome()).constData(), 0755);
        alerts = std::make_unique<ScriptedAlerts>();
        panels = std::make_unique<ScriptedPanels>();
        controller = std::make_unique<Controller>();
        Document::setMaximumReadSize(0);
    }
    void TearDown() override {
        controller.reset();
        for (TabFrame* frame : TabFrame::tabFrames())
            delete frame;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        panels.reset();
        alerts.reset();
        Document::setMaximumReadSize(0);
        QuorvelTest::TearDown();
    }

    static QUrl url(const QString& path) { return QUrl::fromLocalFile(path); }
    static QByteArray contentsOf(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    // Lets deferred deletions happen.
    static void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    std::unique_ptr<ScriptedAlerts> alerts;
    std::unique_ptr<ScriptedPanels> panels;
    std::unique_ptr<Controller> controller;
};
