/*
 * Reads and writes whole files, builds IFF files from big-endian fields and takes them apart
 * again, and runs shell commands for the tests. The builders nest: number and string helpers make
 * chunk data, chunk() adds the header and padding, and form() wraps the joined chunks.
 * topLevelChunks() walks the same layout in reverse.
 */
#include "tests/io/io_test_util.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace strewel::testing {

std::string readBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeBytes(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// The casts through uint8_t stop a signed char from spreading its sign over the higher bytes.
// Callers must ensure that four bytes exist at `at`.
static uint32_t be32(const std::string &b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint32_t(uint8_t(b[at + 3]));
}

std::vector<std::string> topLevelChunks(const std::string &file) {
    std::vector<std::string> chunks;
    if (file.size() < 12 || file.compare(0, 4, "FORM") != 0) return chunks;
    // The FORM size leaves out its own 8 header bytes; the minimum keeps a cut-off file within
    // bounds.
    size_t end = std::min(file.size(), size_t(be32(file, 4)) + 8);
    for (size_t pos = 12; pos + 8 <= end;) {
        uint32_t size = be32(file, pos + 4);
        if (pos + 8 + size > end) break;
        chunks.push_back(file.substr(pos, 4) + file.substr(pos + 8, size));
        pos += 8 + size + (size & 1);
    }
    return chunks;
}

std::string be2(unsigned v) { return std::string{char(v >> 8), char(v)}; }
std::string be4(uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string f4(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return be4(bits);
}
std::string s0(const std::string &text) {
    std::string s = text + '\0';
    if (s.size() % 2) s += '\0';
    return s;
}
std::string chunk(const std::string &id, const std::string &data) {
    // The size field counts the data without its pad byte.
    std::string c = id + be4(uint32_t(data.size())) + data;
    if (data.size() % 2) c += '\0';
    return c;
}
std::string form(const std::string &type, const std::string &chunks) {
    return "FORM" + be4(uint32_t(4 + chunks.size())) + type + chunks;
}

int runCommand(const std::string &command, std::string &output) {
    output.clear();
    FILE *pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
    int status = pclose(pipe);
    // A shell ended by a signal has no exit status, so it gives -1, like a failed popen.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool haveProgram(const std::string &name) {
    std::string out;
    return runCommand("command -v " + name, out) == 0;
}

} // namespace strewel::testing
