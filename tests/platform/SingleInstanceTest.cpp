/*
 * Checks the single-instance socket. The first SingleInstance to start listens on a Unix socket as
 * Primary, and a later one on the same path becomes Secondary. Messages sent to the Primary arrive
 * as requestReceived signals carrying file paths and a token. Clients run in forked child
 * processes while the parent keeps its event loop going. The tests cover stale socket files,
 * foreign or cut bytes and other users, and check that decodeRequest accepts only whole,
 * well-formed frames.
 */
#include "support/TestEnvironment.h"

#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace {

using Request = SingleInstance::Request;

// Sends `bytes` to the socket from a child process (as user `uid` when not
// -1) and returns the child's verdict: 0 acknowledged, 1 no answer, 2 could
// not connect. The parent keeps its event loop running meanwhile.
int sendFromChild(const QString& path, const QByteArray& bytes, int uid = -1) {
    const QByteArray socketPath = QFile::encodeName(path);
    // fork rather than a thread, so the client is a separate peer process and can change user.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group is changed before the user, because after setresuid a non-root process could
        // no longer change its group. Exit code 3 reports that the switch failed.
        if (uid >= 0 && (::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0))
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // strncpy leaves the last byte of the zero-initialised address as the terminator.
        std::strncpy(address.sun_path, socketPath.constData(), sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(2);
        if (::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
            ::_exit(1);
        // Waits up to three seconds for a four-byte reply equal to QVOK; anything else counts as
        // no answer.
        pollfd wait{fd, POLLIN, 0};
        char reply[4] = {};
        if (::poll(&wait, 1, 3000) == 1 && ::read(fd, reply, 4) == 4 &&
            std::memcmp(reply, "QVOK", 4) == 0)
            ::_exit(0);
        ::_exit(1);
    }
    int status = -1;
    QDeadlineTimer deadline(10000);
    // Events are processed in 10 ms slices while polling the child, so the listener in this
    // process can accept and answer. The loop gives up after ten seconds.
    while (::waitpid(child, &status, WNOHANG) != child && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // A child not reaped in time leaves status at -1, and that case and a child killed by a signal
    // both give -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SingleInstanceTest : public QuorvelTest {
protected:
    // Each test gets a fresh temporary folder, so sockets never clash between tests.
    QString socketPath() const { return folder.path() + QStringLiteral("/instance.socket"); }
    QTemporaryDir folder;
};

TEST_F(SingleInstanceTest, TheFirstListensAndTheNextHandsItsFilesOver) {
    SingleInstance first(socketPath());
    ASSERT_EQ(first.start(), SingleInstance::Role::Primary);
    // The socket must have no read or write bits for group or others.
    EXPECT_EQ(QFile::permissions(socketPath()) &
                  (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
              QFile::Permissions());
    SingleInstance second(socketPath());
    EXPECT_EQ(second.start(), SingleInstance::Role::Secondary);

    QSignalSpy received(&first, &SingleInstance::requestReceived);
    const Request request{{QStringLiteral("/home/ann/a b.txt"), QStringLiteral("/tmp/ü.c")},
                          QStringLiteral("token-1")};
    EXPECT_EQ(sendFromChild(socketPath(), SingleInstance::encodeRequest(request)), 0);
    // The test expects the signal to have arrived by the time the child has its acknowledgement.
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0][0].value<Request>(), request);
}

TEST_F(SingleInstanceTest, ASocketLeftByACrashIsReplaced) {
    // A bound socket file that nobody listens on any more.
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, QFile::encodeName(socketPath()).constData(),
                     sizeof address.sun_path - 1);
        // Binding creates the socket file, and closing without listen leaves a file nobody accepts
        // on.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    ASSERT_TRUE(QFile::exists(socketPath()));
    SingleInstance instance(socketPath());
    ASSERT_EQ(instance.start(), SingleInstance::Role::Primary);
    QSignalSpy received(&instance, &SingleInstance::requestReceived);
    // An empty request is still acknowledged once the stale file has been replaced.
    EXPECT_EQ(sendFromChild(socketPath(), SingleInstance::encodeRequest({})), 0);
    EXPECT_EQ(received.size(), 1);
}

TEST_F(SingleInstanceTest, MessagesThatAreNotOursAndOtherUsersAreRefused) {
    SingleInstance instance(socketPath());
    ASSERT_EQ(instance.start(), SingleInstance::Role::Primary);
    QSignalSpy received(&instance, &SingleInstance::requestReceived);
    const QByteArray good = SingleInstance::encodeRequest({{QStringLiteral("/a")}, {}});
    // Foreign bytes and a message missing its last two bytes get no acknowledgement and raise no
    // signal.
    EXPECT_EQ(sendFromChild(socketPath(), "GET / HTTP/1.0\r\n\r\n"), 1);
    EXPECT_EQ(sendFromChild(socketPath(), good.left(good.size() - 2)), 1); // cut short
    EXPECT_EQ(received.size(), 0);

    // Only root can run the child as another user, so this part runs only then.
    if (::geteuid() == 0) {
        // Open the socket to everybody: the peer's credentials still refuse
        // another user.
        ASSERT_TRUE(QFile::setPermissions(socketPath(), QFile::Permissions(0x7777)));
        QFile::setPermissions(folder.path(), QFile::Permissions(0x7777));
        EXPECT_EQ(sendFromChild(socketPath(), good, 65534), 1);
        EXPECT_EQ(received.size(), 0);
    }
    EXPECT_EQ(sendFromChild(socketPath(), good), 0);
    EXPECT_EQ(received.size(), 1);
}

TEST(SingleInstanceMessageTest, DecodesOnlyWholeWellFormedMessages) {
    const Request request{{QStringLiteral("/x/y.txt")}, QStringLiteral("t")};
    const QByteArray message = SingleInstance::encodeRequest(request);
    EXPECT_EQ(SingleInstance::decodeRequest(message), request);

    // Builds a frame by hand: five header bytes, the JSON length as four big-endian bytes, then
    // the JSON. For {"files":[]} the length is 12, written 00 00 00 0C.
    auto framed = [](const QByteArray& json) -> QByteArray {
        QByteArray header("QVIN\x01", 5);
        const quint32 n = quint32(json.size());
        header += char(n >> 24);
        header += char(n >> 16);
        header += char(n >> 8);
        header += char(n);
        return header + json;
    };
    // An empty files list with no token is still a valid request.
    EXPECT_TRUE(SingleInstance::decodeRequest(framed(R"({"files":[]})")));
    // Each bad frame differs in one way: it is empty, cut inside the length, one byte long or
    // short, has its fifth header byte changed, holds JSON that is not an object, has files that
    // are not an array of strings, has a relative path, has a token that is not a string, or holds
    // broken JSON.
    const QByteArray bad[] = {
        QByteArray(),
        message.left(8),
        message + "x",
        message.left(message.size() - 1),
        QByteArray("QVIN\x02", 5) + message.mid(5),
        framed("[]"),
        framed(R"({"files":"/a"})"),
        framed(R"({"files":[1]})"),
        framed(R"({"files":["relative/path"]})"),
        framed(R"({"files":[],"activationToken":7})"),
        framed("{"),
    };
    for (const QByteArray& bytes : bad)
        EXPECT_FALSE(SingleInstance::decodeRequest(bytes)) << bytes.toHex().constData();
}

} // namespace
