/*
 * Implements the single-instance handshake over a local socket. start() chooses the role while
 * holding a lock file: if a probe connects, another instance is listening; if not, any stale
 * socket file is removed and a QLocalServer takes the path. The listener accepts only peers with
 * the same uid and gives each a timeout. It peeks at the header before reading one framed message.
 * A decoded request is acknowledged with "QVOK", the connection is closed and requestReceived is
 * emitted. sendRequest is the client side: it writes one encoded message and succeeds only on that
 * acknowledgement.
 */
#include "SingleInstance.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr char Magic[4] = {'Q', 'V', 'I', 'N'};
constexpr quint8 Version = 1;
// The header is 9 bytes: magic at 0–3, version at 4 and the big-endian body length at 5–8; the
// JSON body starts at offset 9.
constexpr int HeaderSize = 4 + 1 + 4;
const QByteArray Acknowledgement = QByteArrayLiteral("QVOK");
// A peer that sends nothing complete within this time is dropped.
constexpr int PeerTimeoutMs = 5000;

const QString FilesKey = QStringLiteral("files");
const QString TokenKey = QStringLiteral("activationToken");

// Whether the process at the other end of `socket` runs as this user.
bool peerIsThisUser(const QLocalSocket* socket) {
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0)
        return false;
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // A failed call or a short result counts as a different user, so the connection is refused.
    if (::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials)
        return false;
    return credentials.uid == ::getuid();
}

QString displayName() {
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty())
        display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty())
        display = QStringLiteral("none");
    // Only characters that are safe in a file name.
    for (QChar& c : display)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'.' && c != u'-' && c != u'_')
            c = u'_';
    // WAYLAND_DISPLAY is preferred; for example, DISPLAY ":1" becomes "_1", and the result is cut
    // to 40 characters.
    return display.left(40);
}

} // namespace

QString SingleInstance::defaultSocketPath() {
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Qt's runtime location is used when the variable is unset or is not a directory.
    if (runtime.isEmpty() || !QFileInfo(runtime).isDir())
        runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime + QStringLiteral("/Quorvel+-") + displayName() + QStringLiteral(".socket");
}

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent)
    , socketPath_(std::move(socketPath)) {
}

SingleInstance::~SingleInstance() {
    if (server_)
        server_->close(); // removes the socket file
}

SingleInstance::Role SingleInstance::start() {
    if (server_)
        return Role::Primary;
    // Two launches at the same moment take turns here, so only one listens.
    QLockFile lock(socketPath_ + QStringLiteral(".lock"));
    // A lock file older than 10 s may be taken over as stale; tryLock waits up to 3 s and then
    // reports Failed.
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(3000))
        return Role::Failed;

    QLocalSocket probe;
    probe.connectToServer(socketPath_);
    // The probe sends nothing, so the primary drops it without a request.
    if (probe.waitForConnected(1000)) {
        probe.disconnectFromServer();
        return Role::Secondary;
    }
    // Nobody answers: a socket file left by a crash, or none at all.
    QLocalServer::removeServer(socketPath_);
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // The lock is held until this function returns, so a launch that gets the lock next finds this
    // server already listening.
    if (!server->listen(socketPath_)) {
        delete server;
        return Role::Failed;
    }
    server_ = server;
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return Role::Primary;
}

void SingleInstance::acceptConnections() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // The socket is deleted later on disconnection, however the exchange ends.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        QPointer<QLocalSocket> guard(socket);
        // After 5 s the connection is aborted whether or not a message came; the socket as context
        // cancels the timer if it is destroyed first.
        QTimer::singleShot(PeerTimeoutMs, socket, [guard] {
            if (guard)
                guard->abort();
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Bytes that arrived before readyRead was connected would not raise it again, so they are
        // read now.
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket* socket) {
    // Wait for the header, then for the whole message; never buffer more than
    // one message may hold.
    if (socket->bytesAvailable() < HeaderSize)
        return;
    // peek leaves the header buffered, so a later readyRead checks it again once the whole message
    // is there.
    const QByteArray header = socket->peek(HeaderSize);
    if (std::memcmp(header.constData(), Magic, 4) != 0 || quint8(header[4]) != Version) {
        socket->abort();
        return;
    }
    const quint32 length = qFromBigEndian<quint32>(header.constData() + 5);
    // For example, a length of 1,048,576 exceeds 1,048,567 (1 MiB less the 9-byte header) and is
    // refused before anything is buffered.
    if (length > quint32(MaximumMessageSize - HeaderSize)) {
        socket->abort();
        return;
    }
    if (socket->bytesAvailable() < HeaderSize + qint64(length))
        return;
    // Exactly one message is read; any bytes after it stay unread, because the connection is
    // closed after the reply.
    const QByteArray message = socket->read(HeaderSize + qint64(length));
    const std::optional<Request> request = decodeRequest(message);
    if (!request) {
        socket->abort();
        return;
    }
    // The reply is flushed before disconnecting so the sender sees it; the signal goes out only
    // after the socket is done with.
    socket->write(Acknowledgement);
    socket->flush();
    socket->disconnectFromServer();
    Q_EMIT requestReceived(*request);
}

bool SingleInstance::sendRequest(const QString& socketPath, const Request& request, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    // The connection, the write and each wait for the reply get timeoutMs separately, so one call
    // can take several timeouts.
    if (!socket.waitForConnected(timeoutMs))
        return false;
    const QByteArray message = encodeRequest(request);
    // An encoding over the size limit comes back empty and is never sent.
    if (message.isEmpty())
        return false;
    socket.write(message);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    QByteArray reply;
    // The 4-byte reply may arrive in pieces; reading stops once 4 bytes are in or a wait times
    // out.
    while (reply.size() < Acknowledgement.size()) {
        if (!socket.waitForReadyRead(timeoutMs))
            break;
        reply += socket.readAll();
    }
    return reply.startsWith(Acknowledgement);
}

QByteArray SingleInstance::encodeRequest(const Request& request) {
    const QJsonObject object{
        {FilesKey, QJsonArray::fromStringList(request.files)},
        {TokenKey, request.activationToken},
    };
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // Limited to the body size decodeRequest accepts, at most 1,048,567 bytes of JSON, so every
    // message produced here decodes on the receiver.
    if (json.size() > MaximumMessageSize - HeaderSize)
        return {};
    QByteArray message(HeaderSize, Qt::Uninitialized);
    std::memcpy(message.data(), Magic, 4);
    message[4] = char(Version);
    qToBigEndian<quint32>(quint32(json.size()), message.data() + 5);
    return message + json;
}

std::optional<SingleInstance::Request> SingleInstance::decodeRequest(const QByteArray& message) {
    if (message.size() < HeaderSize || message.size() > MaximumMessageSize ||
        std::memcmp(message.constData(), Magic, 4) != 0 || quint8(message[4]) != Version)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(message.constData() + 5);
    // The header length must equal the bytes present, so both truncated and trailing data are
    // refused.
    if (qint64(length) != message.size() - HeaderSize)
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(message.mid(HeaderSize), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue files = object.value(FilesKey);
    const QJsonValue token = object.value(TokenKey);
    // activationToken may be absent (it decodes as an empty string) but not of another type; files
    // must be an array, which may be empty.
    if (!files.isArray() || !(token.isString() || token.isUndefined()))
        return std::nullopt;
    Request request;
    request.activationToken = token.toString();
    for (const QJsonValue& file : files.toArray()) {
        // Only absolute paths: the sender resolved them in its own folder.
        if (!file.isString() || !QDir::isAbsolutePath(file.toString()) ||
            file.toString().contains(QChar(0)))
            return std::nullopt;
        // Reached only for entries that passed every check; a single failing entry rejects the
        // whole request, not just that entry.
        request.files.append(file.toString());
    }
    return request;
}
