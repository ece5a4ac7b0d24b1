// quorvel-run-guard EXECUTABLE [ARGUMENT...]: runs a run's shell for the
// editor and ends everything the run started when asked to or when the editor
// is gone (see RunGuard). The editor starts it with its end of a socket as
// descriptor 3.
#include "runner/RunGuard.h"

#include <cstdio>

#include <sys/stat.h>

int main(int argc, char* argv[]) {
    struct stat socketStatus {};
    if (argc < 2 || ::fstat(RunGuard::SocketDescriptor, &socketStatus) != 0 ||
        !S_ISSOCK(socketStatus.st_mode)) {
        std::fprintf(stderr, "usage: quorvel-run-guard EXECUTABLE [ARGUMENT...]\n"
                             "Run by the editor, with a socket as descriptor 3.\n");
        return 2;
    }
    return RunGuard::guard(RunGuard::SocketDescriptor, argv + 1);
}
