#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QLocalServer;
class QLocalSocket;

// One running instance per user and display. The first launch listens on a
// local socket in $XDG_RUNTIME_DIR (owner-only); a later launch hands its
// files (and the desktop's activation token) to it over that socket and ends.
// A socket left behind by a crashed instance answers nobody: it is replaced.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // What a later launch asks the running instance to do.
    struct Request {
        QStringList files; // absolute paths; none means "come to the front"
        QString activationToken;
        bool operator==(const Request&) const = default;
    };

    // The socket for the current user and display:
    // $XDG_RUNTIME_DIR/Quorvel+-<display>.socket.
    static QString defaultSocketPath();

    explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Role {
        Primary,   // this process listens: it is the running instance
        Secondary, // another instance answers on the socket
        Failed,    // neither (the socket cannot be made); run alone
    };
    Role start();
    QString socketPath() const { return socketPath_; }

    // Hands `request` to the instance listening at `socketPath`; true once it
    // acknowledged the request.
    static bool sendRequest(const QString& socketPath, const Request& request,
                            int timeoutMs = 5000);

    // The wire format: "QVIN", a version byte, a big-endian u32 length, then
    // that many bytes of UTF-8 JSON {"files": [...], "activationToken": "..."}.
    static QByteArray encodeRequest(const Request& request);
    // Decodes one whole message; nothing for bytes that are not one (wrong
    // magic or version, cut short, trailing bytes, too long, bad JSON shape).
    static std::optional<Request> decodeRequest(const QByteArray& message);
    // Bytes a message may hold at most, header included.
    static constexpr int MaximumMessageSize = 1 << 20;

Q_SIGNALS:
    void requestReceived(const SingleInstance::Request& request);

private:
    void acceptConnections();
    void readFrom(QLocalSocket* socket);

    QString socketPath_;
    QLocalServer* server_ = nullptr;
};
