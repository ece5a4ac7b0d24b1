/*
 * Tests DesktopFileViewer, which reveals files by asking a file manager over D-Bus and otherwise
 * opens the containing folder through a callback. FakeFileManager exports a ShowItems slot that
 * records the URIs it is asked to show. PrivateBus starts a dbus-daemon from a generated config
 * that listens in a temporary directory, and takes the bus address from the daemon's first output
 * line. The tests check the fallback on an unusable connection, then on the private bus check the
 * fallback while the name is unowned and the call reaching the registered fake.
 */
#include "support/TestEnvironment.h"

#include "platform/FileViewer.h"

#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Stands in for a file manager on a private bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Each call appends the list of URIs it was given.
    QList<QStringList> shown;
public Q_SLOTS:
    // The second argument is ignored.
    void ShowItems(const QStringList& uris, const QString&) { shown.append(uris); }
};

// A message bus of the test's own: no service on it is started on demand,
// so no real file manager can answer.
class PrivateBus {
public:
    PrivateBus() {
        const QString config = dir_.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        // If the config cannot be written, the address stays empty, which the test asserts
        // against.
        if (!file.open(QIODevice::WriteOnly))
            return;
        // The policy lets any connection own any name and send anywhere, so the test's service
        // connection can claim the file manager's name.
        file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration "
                   "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig><type>session</type><listen>unix:dir=" +
                   QFile::encodeName(dir_.path()) +
                   "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                   "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                   "<allow own=\"*\"/></policy></busconfig>\n");
        file.close();
        // --nofork keeps the daemon a child process that kill can stop, and --print-address=1
        // writes the bus address to standard output.
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
        // Waits up to five seconds for the address line; on timeout the address stays empty.
        if (!daemon_.waitForStarted() || !daemon_.waitForReadyRead(5000))
            return;
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    }
    // Kills and reaps the daemon so none outlives the test.
    ~PrivateBus() {
        daemon_.kill();
        daemon_.waitForFinished();
    }
    QString address() const { return address_; }

private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
};

class FileViewerTest : public QuorvelTest {};

TEST_F(FileViewerTest, WithoutABusTheContainingFolderOpens) {
    QList<QUrl> opened;
    // A connection name that was never connected gives an unusable connection, so the viewer falls
    // back straight to the folder.
    DesktopFileViewer viewer(QDBusConnection(QStringLiteral("quorvel-no-such-bus")),
                             [&](const QUrl& url) {
                                 opened.append(url);
                                 return true;
                             });
    viewer.showItems({QUrl::fromLocalFile(QStringLiteral("/srv/projects/app/main.c"))});
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/srv/projects/app"))});
}

TEST_F(FileViewerTest, AsksTheFileManagerOnTheBusAndFallsBackWhenNoneAnswers) {
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    QDBusConnection client =
        QDBusConnection::connectToBus(bus.address(), QStringLiteral("quorvel-viewer-client"));
    ASSERT_TRUE(client.isConnected());
    QList<QUrl> opened;
    DesktopFileViewer viewer(client, [&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    // The space in the path checks that the URI sent over the bus is percent-encoded.
    const QUrl item = QUrl::fromLocalFile(QStringLiteral("/srv/projects/my app/main.c"));

    // Nobody owns the file manager's name: the folder opens instead.
    viewer.showItems({item});
    // The fallback runs only after the bus request fails, which happens asynchronously, so the
    // test polls.
    ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/srv/projects/my app"))});

    // A file manager on the bus is asked to show the item selected.
    QDBusConnection service =
        QDBusConnection::connectToBus(bus.address(), QStringLiteral("quorvel-viewer-service"));
    FakeFileManager manager;
    // Exports the fake at the object path and claims the service name so calls to the file manager
    // reach it.
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                       QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    opened.clear();
    viewer.showItems({item});
    ASSERT_TRUE(waitUntil([&] { return !manager.shown.isEmpty(); }));
    // The fake receives the item in fully encoded form, so the space arrives as "%20".
    EXPECT_EQ(manager.shown.first(), QStringList{item.toString(QUrl::FullyEncoded)});
    // A short pause gives any late fallback a chance to fire; none may.
    QTest::qWait(50);
    EXPECT_TRUE(opened.isEmpty());

    // Named connections are dropped so their names are free for later tests.
    QDBusConnection::disconnectFromBus(QStringLiteral("quorvel-viewer-service"));
    QDBusConnection::disconnectFromBus(QStringLiteral("quorvel-viewer-client"));
}

} // namespace

#include "FileViewerTest.moc"
