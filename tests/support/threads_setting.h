// STREWEL_THREADS set for the lifetime of an object, so a test can run the same work on one
// thread and with helpers (child programs inherit it).
#pragma once

#include <cstdlib>
#include <string>

namespace strewel::testing {

class ThreadsSetting {
public:
    // `value` null unsets the variable.
    explicit ThreadsSetting(const char *value) {
        if (const char *old = std::getenv("STREWEL_THREADS")) previous_ = old, hadOne_ = true;
        if (value)
            setenv("STREWEL_THREADS", value, 1);
        else
            unsetenv("STREWEL_THREADS");
    }
    ~ThreadsSetting() {
        if (hadOne_)
            setenv("STREWEL_THREADS", previous_.c_str(), 1);
        else
            unsetenv("STREWEL_THREADS");
    }
    ThreadsSetting(const ThreadsSetting &) = delete;
    ThreadsSetting &operator=(const ThreadsSetting &) = delete;

private:
    std::string previous_;
    bool hadOne_ = false;
};

} // namespace strewel::testing
