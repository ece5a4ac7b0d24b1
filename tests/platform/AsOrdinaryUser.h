#pragma once

#include <unistd.h>

// Runs the enclosed code as an ordinary user when the tests run as root, so
// that file permissions apply. The saved user stays root to switch back.
class AsOrdinaryUser {
public:
    AsOrdinaryUser() {
        if (geteuid() != 0)
            return;
        active_ = setresgid(65534, 65534, 0) == 0 && setresuid(65534, 65534, 0) == 0;
    }
    ~AsOrdinaryUser() {
        if (!active_)
            return;
        [[maybe_unused]] int u = setresuid(0, 0, 0);
        [[maybe_unused]] int g = setresgid(0, 0, 0);
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

private:
    bool active_ = false;
};
