/*
 * Loads a regular file into one heap buffer sized by fstat, reading until that many bytes have
 * arrived or a read gives no more.
 */
#include "io/read_file.h"

#include "host/scene/huge_pages.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace strewel::io {

namespace {

std::string reason() { return std::strerror(errno); }

} // namespace

bool readWholeFile(const std::string &path, FileBytes &bytes, std::string &error) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        error = path + ": cannot open: " + reason();
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = path + ": not a regular file";
        ::close(fd);
        return false;
    }
    bytes.size = size_t(st.st_size);
    // The extra byte is left unset and not counted in size; an empty file still gets a one-byte
    // buffer.
    bytes.data.reset(new uint8_t[bytes.size + 1]);
    adviseHugePages(bytes.data.get(), bytes.size + 1);
    size_t got = 0;
    while (got < bytes.size) {
        ssize_t n = ::read(fd, bytes.data.get() + got, bytes.size - got);
        // A signal interrupted the read before any byte moved, so the same request is repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    ::close(fd);
    if (got != bytes.size) {
        error = path + ": cannot read: file shrank while reading";
        return false;
    }
    return true;
}

} // namespace strewel::io
