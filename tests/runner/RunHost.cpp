// quorvel-run-host FOLDER COMMAND: starts COMMAND in FOLDER as a console
// would (a RunProcess whose output is read and dropped), prints "started" and
// runs until it is killed. The runner tests kill it with SIGKILL to stand for
// an editor that dies while a run goes on.
#include "runner/RunProcess.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: quorvel-run-host FOLDER COMMAND\n");
        return 2;
    }
    auto feed = std::make_shared<OutputFeed>(300000);
    RunProcess::Handlers handlers;
    handlers.outputReady = [feed] {
        feed->take();
        feed->finishedTaking();
    };
    auto started =
        RunProcess::start(QString::fromLocal8Bit(argv[2]), QStringLiteral("/dev/null"),
                          QString::fromLocal8Bit(argv[1]), feed, std::move(handlers), {});
    if (!started) {
        std::fprintf(stderr, "%s\n", qPrintable(started.error().localizedDescription()));
        return 1;
    }
    std::printf("started\n");
    std::fflush(stdout);
    return app.exec();
}
