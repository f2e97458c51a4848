// A full disk for the writes of a test: while a FullDisk lives, no regular file of the process grows, and
// each write fails as it would on a full disk (the signal such a write raises is ignored).
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace runtest {

class FullDisk {
public:
    FullDisk() {
        old_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &limit_);
        rlimit none = limit_;
        none.rlim_cur = 0;
        ok_ = setrlimit(RLIMIT_FSIZE, &none) == 0;
    }
    ~FullDisk() {
        setrlimit(RLIMIT_FSIZE, &limit_);
        std::signal(SIGXFSZ, old_);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    bool ok() const { return ok_; }

private:
    rlimit limit_{};
    void (*old_)(int) = nullptr;
    bool ok_ = false;
};

// A shell prefix that runs a command on a full disk the same way.
inline const char* FullDiskShell() { return "trap '' XFSZ; ulimit -f 0; exec "; }

}  // namespace runtest
