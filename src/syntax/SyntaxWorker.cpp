#include "SyntaxWorker.h"

#include "platform/Bundle.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// The conversation on the socket, in the host's byte order:
//   worker, once: one byte, 1 when its bridge loaded, 0 when not (then it ends);
//   call: uint32 units of the id, uint32 units of the text, the id and the text
//         in UTF-16;
//   answer: uint64 number of spans, then per span int64 location, int64 length
//           and int64 role (1 comment, 2 string, 3 number, 4 keyword).

namespace {

using Clock = std::chrono::steady_clock;

// The worker's descriptor for its end of the socket.
constexpr int workerSocket = 3;
// Larger calls are refused (they are never made: the editor sends at most
// 160,000 units).
constexpr uint32_t maximumUnits = 1u << 28;
// How many calls that ran over their limit are remembered.
constexpr size_t rememberedTimeOuts = 8;

// Blocking transfers for the worker; false when the socket closed or failed.
bool readFully(int fd, void* data, size_t size) {
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::read(fd, bytes, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        size -= size_t(got);
    }
    return true;
}

bool writeFully(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t sent = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes += sent;
        size -= size_t(sent);
    }
    return true;
}

enum class Transfer { done, timedOut, failed };

// Waits until `fd` is ready for `events` or the deadline passes.
Transfer waitFor(int fd, short events, Clock::time_point deadline) {
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return Transfer::timedOut;
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, int(std::min<long long>(left, 60000)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return Transfer::failed;
        if (ready > 0)
            return Transfer::done;
    }
}

// Transfers on the client's non-blocking end, each within the deadline.
Transfer sendWithin(int fd, const char* bytes, size_t size, Clock::time_point deadline) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (sent > 0) {
            bytes += sent;
            size -= size_t(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const Transfer waited = waitFor(fd, POLLOUT, deadline);
            if (waited != Transfer::done)
                return waited;
            continue;
        }
        return Transfer::failed;
    }
    return Transfer::done;
}

Transfer receiveWithin(int fd, char* bytes, size_t size, Clock::time_point deadline) {
    while (size > 0) {
        const ssize_t got = ::recv(fd, bytes, size, 0);
        if (got > 0) {
            bytes += got;
            size -= size_t(got);
            continue;
        }
        if (got == 0)
            return Transfer::failed; // the worker is gone
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            const Transfer waited = waitFor(fd, POLLIN, deadline);
            if (waited != Transfer::done)
                return waited;
            continue;
        }
        return Transfer::failed;
    }
    return Transfer::done;
}

Clock::time_point after(double seconds) {
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

int64_t roleCode(Role role) {
    switch (role) {
    case Role::comment:
        return 1;
    case Role::string:
        return 2;
    case Role::number:
        return 3;
    default:
        return 4;
    }
}

Role roleOfCode(int64_t code) {
    return code == 1   ? Role::comment
           : code == 2 ? Role::string
           : code == 3 ? Role::number
                       : Role::keyword;
}

} // namespace

SyntaxWorker::SyntaxWorker(QString program, QString resourceFolder, double callLimit)
    : program_(std::move(program))
    , folder_(std::move(resourceFolder))
    , callLimit_(callLimit) {
}

SyntaxWorker::~SyntaxWorker() {
    stopWorker();
}

pid_t SyntaxWorker::workerProcess() const {
    std::lock_guard lock(mutex_);
    return pid_;
}

void SyntaxWorker::shutDown() {
    std::lock_guard lock(mutex_);
    shutDown_ = true;
    // Not reaped yet (stopWorker clears pid_ first, under this lock), so the
    // number is still the worker's.
    if (pid_ > 0)
        ::kill(pid_, SIGKILL);
}

bool SyntaxWorker::start() {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    // Everything the child needs is made before the fork: after it, only calls
    // that are safe in a copy of a threaded process are made.
    const QByteArray program = QFile::encodeName(program_);
    const QByteArray folder = QFile::encodeName(folder_);
    char* const arguments[] = {const_cast<char*>(program.constData()),
                               const_cast<char*>(folder.constData()), nullptr};
    const pid_t parent = ::getpid();
    std::unique_lock lock(mutex_);
    if (shutDown_) {
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // The worker goes when the thread that started it goes.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        if (ends[1] == workerSocket)
            ::fcntl(workerSocket, F_SETFD, 0);
        else if (::dup2(ends[1], workerSocket) < 0)
            ::_exit(127);
        ::execv(arguments[0], arguments);
        ::_exit(127);
    }
    ::close(ends[1]);
    if (child < 0) {
        ::close(ends[0]);
        return false;
    }
    pid_ = child;
    socket_ = ends[0];
    lock.unlock();
    ::fcntl(socket_, F_SETFL, ::fcntl(socket_, F_GETFL) | O_NONBLOCK);
    char ready = 0;
    if (receiveWithin(socket_, &ready, 1, after(startLimit)) != Transfer::done || ready != 1) {
        stopWorker();
        return false;
    }
    return true;
}

void SyntaxWorker::stopWorker() {
    pid_t pid;
    {
        std::lock_guard lock(mutex_);
        pid = pid_;
        pid_ = -1;
    }
    if (socket_ >= 0) {
        ::close(socket_);
        socket_ = -1;
    }
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

bool SyntaxWorker::timedOutBefore(const QString& text, const QString& id) const {
    const size_t hash = qHash(text);
    for (const TimedOutCall& call : timedOut_) {
        if (call.hash == hash && call.length == text.size() && call.id == id)
            return true;
    }
    return false;
}

SyntaxWorker::Answer SyntaxWorker::spans(const QString& text, const QString& id) {
    {
        std::lock_guard lock(mutex_);
        if (shutDown_)
            return {};
    }
    if (failed_)
        return {};
    if (timedOutBefore(text, id))
        return {Outcome::timedOut, {}};
    if (text.size() > qsizetype(maximumUnits) || id.size() > qsizetype(maximumUnits))
        return {};
    if (socket_ < 0 && !start()) {
        // A worker that cannot get ready is not tried again.
        std::lock_guard lock(mutex_);
        failed_ = !shutDown_;
        return {};
    }

    const Clock::time_point deadline = after(callLimit_);
    const uint32_t header[2] = {uint32_t(id.size()), uint32_t(text.size())};
    uint64_t count = 0;
    Transfer transfer =
        sendWithin(socket_, reinterpret_cast<const char*>(header), sizeof header, deadline);
    if (transfer == Transfer::done)
        transfer = sendWithin(socket_, reinterpret_cast<const char*>(id.utf16()),
                              size_t(id.size()) * 2, deadline);
    if (transfer == Transfer::done)
        transfer = sendWithin(socket_, reinterpret_cast<const char*>(text.utf16()),
                              size_t(text.size()) * 2, deadline);
    if (transfer == Transfer::done)
        transfer = receiveWithin(socket_, reinterpret_cast<char*>(&count), sizeof count, deadline);
    std::vector<int64_t> values;
    if (transfer == Transfer::done) {
        if (count > maximumUnits * uint64_t(4)) {
            transfer = Transfer::failed;
        } else {
            values.resize(size_t(count) * 3);
            transfer = receiveWithin(socket_, reinterpret_cast<char*>(values.data()),
                                     values.size() * sizeof(int64_t), deadline);
        }
    }
    if (transfer != Transfer::done) {
        stopWorker();
        if (transfer != Transfer::timedOut)
            return {};
        if (timedOut_.size() == rememberedTimeOuts)
            timedOut_.erase(timedOut_.begin());
        timedOut_.push_back({qHash(text), text.size(), id});
        return {Outcome::timedOut, {}};
    }
    Answer answer{Outcome::answered, {}};
    answer.spans.reserve(size_t(count));
    for (size_t i = 0; i < size_t(count); ++i)
        answer.spans.push_back({values[3 * i], values[3 * i + 1], roleOfCode(values[3 * i + 2])});
    return answer;
}

int serveSyntaxCalls(const QString& resourceFolder, int socket) {
    SyntaxBridge bridge(resourceFolder);
    const char ready = bridge.load() ? 1 : 0;
    if (!writeFully(socket, &ready, 1) || !ready)
        return ready ? 1 : 0;
    while (true) {
        uint32_t header[2];
        if (!readFully(socket, header, sizeof header))
            return 0; // the editor is done with us
        if (header[0] > maximumUnits || header[1] > maximumUnits)
            return 1;
        QString id(qsizetype(header[0]), Qt::Uninitialized);
        QString text(qsizetype(header[1]), Qt::Uninitialized);
        if (!readFully(socket, id.data(), size_t(id.size()) * 2) ||
            !readFully(socket, text.data(), size_t(text.size()) * 2))
            return 1;
        const std::vector<ExtendedSpan> spans = bridge.spans(text, id);
        std::vector<int64_t> answer;
        answer.reserve(1 + 3 * spans.size());
        answer.push_back(int64_t(spans.size()));
        for (const ExtendedSpan& span : spans) {
            answer.push_back(span.location);
            answer.push_back(span.length);
            answer.push_back(roleCode(span.role));
        }
        if (!writeFully(socket, answer.data(), answer.size() * sizeof(int64_t)))
            return 1;
    }
}

QString syntaxWorkerProgram() {
    return Bundle::helperProgram(QStringLiteral("quorvel-syntax-worker"));
}
