#pragma once

#include <cstdint>

// The process between the editor and a run's shell (quorvel-run-guard), so
// that nothing a run starts outlives the run's stop or the editor, even one
// killed outright.
//
// The editor starts the guard with the run's input, output, folder and
// environment, and with its end of a socket as descriptor 3. The guard
// becomes a child subreaper (processes whose parents end are handed to it
// rather than to init, setsid or not), starts the shell as the leader of a
// process group of its own and reports its pid, then waits:
//  - Terminate from the editor: SIGTERM to the shell's group and to every
//    other process descended from the guard;
//  - Kill from the editor: SIGKILL to all of them, again until none is left;
//  - the socket's end (the editor is gone, however it ended), or SIGTERM,
//    SIGINT, SIGHUP or SIGQUIT to the guard: Terminate, then Kill a second
//    later.
// When the shell has exited, the guard reports its status (the exit code, or
// the number of the signal that ended it) and whether processes it left are
// still running; it exits once none is. Plain C++ without Qt: it starts
// quickly and does little.
namespace RunGuard {

inline constexpr const char* ProgramName = "quorvel-run-guard";
inline constexpr int SocketDescriptor = 3;

// What the editor sends, one byte each.
inline constexpr char Terminate = 'T';
inline constexpr char Kill = 'K';

// What the guard sends.
struct Report {
    enum Kind : std::int32_t {
        Started = 1,     // value: the shell's pid
        StartFailed = 2, // value: the errno of the failed start
        Ended = 3,       // value: the shell's status; lingering: processes are left
    };
    std::int32_t kind = 0;
    std::int32_t value = 0;
    std::int32_t lingering = 0;
};

// The guard's side: runs `command` (the executable's path, then its
// arguments, null-terminated) as described above, talking on `socket`.
// Returns the guard's exit status.
int guard(int socket, char* const command[]);

} // namespace RunGuard
