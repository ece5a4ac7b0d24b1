// quorvel-syntax-worker RESOURCE-FOLDER: the editor's script highlighter in a
// process of its own (see SyntaxWorker). The editor starts it with its end of a
// socket as descriptor 3.
#include "syntax/SyntaxWorker.h"

#include <QString>

#include <cstdio>

#include <sys/socket.h>
#include <sys/stat.h>

int main(int argc, char* argv[]) {
    struct stat socketStatus {};
    if (argc != 2 || ::fstat(3, &socketStatus) != 0 || !S_ISSOCK(socketStatus.st_mode)) {
        std::fprintf(stderr, "usage: quorvel-syntax-worker RESOURCE-FOLDER\n"
                             "Run by the editor, with a socket as descriptor 3.\n");
        return 2;
    }
    return serveSyntaxCalls(QString::fromLocal8Bit(argv[1]), 3);
}
