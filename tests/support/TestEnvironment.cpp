/*
 * Gives each test a fresh start. SetUp and TearDown clear the standard defaults, and SetUp also
 * empties the test home except for entries whose names begin with .xdg-, which hold the XDG
 * folders. waitUntil polls a predicate while running the event loop, and writeFile puts bytes
 * under the home.
 */
#include "TestEnvironment.h"

#include "platform/Defaults.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <functional>

QString testHome() {
    return qEnvironmentVariable("HOME");
}

void QuorvelTest::SetUp() {
    Defaults::standard().removeAll();
    // Everything but the XDG folders (and the defaults inside them) starts empty.
    QDir home(testHome());
    for (const QFileInfo& entry :
         home.entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden)) {
        if (entry.fileName().startsWith(u".xdg-"))
            continue;
        // A symlink to a folder is removed as a link, so nothing outside the home is deleted
        // through it.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

void QuorvelTest::TearDown() {
    Defaults::standard().removeAll();
}

bool QuorvelTest::waitUntil(const std::function<bool()>& predicate, int ms) {
    QDeadlineTimer deadline(ms);
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(1);
    }
    return true;
}

QString QuorvelTest::writeFile(const QString& relativePath, const QByteArray& bytes) {
    const QString path = testHome() + u'/' + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // An empty path means the file could not be opened.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(bytes);
    return path;
}
