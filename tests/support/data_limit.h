// Memory made to run out for a moment, by lowering the process's data limit: what a test of a
// shortage uses.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <sys/resource.h>

namespace strewel::testing {

// The process's data segment now, from /proc/self/status (VmData), in bytes; 0 when unknown.
inline uint64_t dataInUse() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmData:") {
            uint64_t kilobytes = 0;
            status >> kilobytes;
            return kilobytes * 1024;
        }
        status.ignore(4096, '\n');
    }
    return 0;
}

// Allows `room` more bytes of data while it lives, then puts the old limit back.
class DataLimit {
public:
    explicit DataLimit(uint64_t room) {
        getrlimit(RLIMIT_DATA, &old_);
        rlimit lowered = old_;
        lowered.rlim_cur = rlim_t(dataInUse() + room);
        active_ = dataInUse() > 0 && setrlimit(RLIMIT_DATA, &lowered) == 0;
    }
    ~DataLimit() { setrlimit(RLIMIT_DATA, &old_); }
    bool active() const { return active_; }

private:
    rlimit old_{};
    bool active_ = false;
};

} // namespace strewel::testing
