// A run killed while writing (kill -9, a power cut) cannot remove its temporary file, and the
// file is as large as the output. The name carries the output's name and the writer's process
// id, so the next run writing the same output can tell such a file from everything else: it
// must match the pattern exactly, belong to this user, be older than this process and have been
// made by a process that is gone. A file still being written is younger than any run that could
// remove it (its time changes with every write), so no live run loses its temporary.
#include "io/temporary_names.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace strewel::io {

namespace {

// Taken as the program starts (static initialisation runs before main).
const timespec processStart = [] {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}();

bool before(const timespec &a, const timespec &b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool isMkstempChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// The process id in `name` when it is a temporary of `base`, else 0.
pid_t writerOf(const std::string &name, const std::string &base) {
    std::string prefix = "." + base + ".tmp-";
    if (name.size() < prefix.size() + 1 + 1 + 6 || name.compare(0, prefix.size(), prefix) != 0) return 0;
    size_t dash = name.size() - 7;
    if (name[dash] != '-') return 0;
    for (size_t i = dash + 1; i < name.size(); ++i)
        if (!isMkstempChar(name[i])) return 0;
    std::string digits = name.substr(prefix.size(), dash - prefix.size());
    if (digits.empty() || digits.size() > 10 || digits[0] == '0') return 0;
    for (char c : digits)
        if (c < '0' || c > '9') return 0;
    long long pid = std::atoll(digits.c_str());
    return pid > 0 && pid <= 0x7fffffff ? pid_t(pid) : 0;
}

bool processGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

} // namespace

std::string temporaryPattern(const std::string &dir, const std::string &base) {
    return (dir == "/" ? "" : dir) + "/." + base + ".tmp-" + std::to_string(::getpid()) + "-XXXXXX";
}

void removeStaleTemporaries(const std::string &dir, const std::string &base) {
    DIR *folder = ::opendir(dir.c_str());
    if (!folder) return; // creating the new temporary will say what is wrong with the folder
    int fd = ::dirfd(folder);
    while (dirent *entry = ::readdir(folder)) {
        std::string name = entry->d_name;
        pid_t writer = writerOf(name, base);
        if (writer == 0 || writer == ::getpid()) continue;
        struct stat st;
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || !before(st.st_mtim, processStart)) continue;
        if (processGone(writer)) ::unlinkat(fd, name.c_str(), 0);
    }
    ::closedir(folder);
}

} // namespace strewel::io
