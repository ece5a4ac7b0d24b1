#pragma once

// Helpers of the project workspace tests: folders under the test home, the
// stored bookmarks, and a count of the workspace's change notifications.

#include "support/TestEnvironment.h"

#include "platform/Bookmark.h"
#include "platform/Defaults.h"
#include "projects/ProjectWorkspace.h"

#include <QDir>
#include <QObject>
#include <QUrl>

#include <memory>

class ProjectsTest : public QuorvelTest {
protected:
    void SetUp() override {
        QuorvelTest::SetUp();
        // The test home's data folder outlives single tests.
        QDir(qEnvironmentVariable("XDG_DATA_HOME") + u"/Quorvel+").removeRecursively();
        ProjectWorkspace::resetShared();
    }
    void TearDown() override {
        workspace_.reset();
        ProjectWorkspace::resetShared();
        QuorvelTest::TearDown();
    }

    static Defaults& defaults() { return Defaults::standard(); }
    // A folder under the test home (made when missing).
    static QString folder(const QString& relative) {
        const QString path = testHome() + u'/' + relative;
        QDir().mkpath(path);
        return path;
    }
    static QUrl url(const QString& path) { return QUrl::fromLocalFile(path); }
    static QString defaultFolderPath() {
        return qEnvironmentVariable("XDG_DATA_HOME") + u"/Quorvel+/Projects";
    }
    static QByteArray bookmark(const QString& path) { return Bookmark::dataForPath(path); }
    static QList<QByteArray> storedBookmarks() {
        QList<QByteArray> out;
        for (const QVariant& v : defaults().arrayForKey(ProjectWorkspace::BookmarksKey))
            out.append(v.toByteArray());
        return out;
    }
    static void storeBookmarks(const QList<QByteArray>& list) {
        QVariantList values;
        for (const QByteArray& data : list)
            values.append(data);
        defaults().setObject(ProjectWorkspace::BookmarksKey, values);
    }
    static QStringList pathsOf(const QList<QUrl>& urls) {
        QStringList paths;
        for (const QUrl& u : urls)
            paths.append(u.toLocalFile());
        return paths;
    }

    // Loads a fresh workspace from the stored defaults and counts its notifications.
    ProjectWorkspace& load() {
        observer_ = std::make_unique<QObject>();
        workspace_ = std::make_unique<ProjectWorkspace>(defaults());
        changes = 0;
        workspace_->observeChanges(observer_.get(), [this] { ++changes; });
        return *workspace_;
    }

    int changes = 0;

private:
    std::unique_ptr<QObject> observer_;
    std::unique_ptr<ProjectWorkspace> workspace_;
};
