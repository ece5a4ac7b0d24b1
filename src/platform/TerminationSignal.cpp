/*
 * Installs handlers for SIGTERM, SIGINT and SIGHUP that write the signal number as one byte into
 * one end of a socket pair. A QSocketNotifier watches the other end in the event loop, reads the
 * bytes and emits received once for each. The pair is process-wide, so only the first instance
 * sets anything up.
 */
#include "TerminationSignal.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int signalPipe[2] = {-1, -1};
constexpr int HandledSignals[] = {SIGTERM, SIGINT, SIGHUP};

void onSignal(int number) {
    // The handler saves and restores errno because write may change it under whatever code the
    // signal interrupted.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
    errno = saved;
}
} // namespace

TerminationSignal::TerminationSignal(QObject* parent)
    : QObject(parent) {
    // A pair that already exists means an earlier instance made it; this one then installs
    // nothing, and its notifier stays null.
    if (signalPipe[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    ::fcntl(signalPipe[0], F_SETFL, ::fcntl(signalPipe[0], F_GETFL) | O_NONBLOCK);
    notifier_ = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        // The read end is non-blocking, so the loop drains every pending byte and stops when read
        // finds none left.
        while (::read(signalPipe[1], &byte, 1) == 1)
            Q_EMIT received(int(byte));
    });
    ::fcntl(signalPipe[1], F_SETFL, ::fcntl(signalPipe[1], F_GETFL) | O_NONBLOCK);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : HandledSignals)
        ::sigaction(number, &action, nullptr);
}

TerminationSignal::~TerminationSignal() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int number : HandledSignals)
        ::sigaction(number, &action, nullptr);
}
