/*
 * Starts a program with fork and execv, waits for it to end and returns its exit status with what
 * it wrote. runProgram collects both output streams through temporary files that it deletes
 * afterwards; runStrewelOnTerminal reads standard error from a pseudo-terminal and leaves the
 * result's out empty. A child that fails before its program starts exits with 127, while a failed
 * fork or a death by signal leaves status at -1.
 */
#include "tests/cli/run_program.h"

#include "tests/support/scenes.h"
#include "tests/support/threads_setting.h"

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace strewel::testing {

std::string strewelPath() { return std::string(STREWEL_BINARY_DIR) + "/bin/strewel"; }

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool fileExists(const std::string &path) { return std::filesystem::exists(path); }

ProgramRun runProgram(const std::string &program, const std::vector<std::string> &args, const std::string &workDir,
                      uint64_t dataLimit) {
    // The child's output goes to files, so neither stream can fill a pipe and stall it.
    static int serial = 0;
    // The process id keeps test processes running side by side apart, and the serial keeps apart
    // the calls within one process.
    std::string base = std::filesystem::temp_directory_path().string() + "/strewel-cli-test-" +
                       std::to_string(::getpid()) + "-" + std::to_string(serial++);
    std::string outPath = base + ".out", errPath = base + ".err";

    pid_t child = ::fork();
    if (child == 0) {
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The output files are opened before chdir, so their paths mean the same here as in the
        // parent. execv comes after it, so a relative program path is looked up from workDir.
        // _exit skips the exit handlers and buffered output inherited from the test process.
        if (in < 0 || out < 0 || err < 0 || ::chdir(workDir.c_str()) != 0) ::_exit(127);
        // Set in the child, so the test process keeps its own limit.
        rlimit limit{rlim_t(dataLimit), rlim_t(dataLimit)};
        if (dataLimit > 0 && ::setrlimit(RLIMIT_DATA, &limit) != 0) ::_exit(127);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(program.c_str()));
        for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ProgramRun run;
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return run;
}

ProgramRun runStrewelOnTerminal(const std::vector<std::string> &args, const std::string &workDir, int columns) {
    int master = -1, slave = -1;
    ProgramRun run;
    struct winsize size {};
    size.ws_row = 24;
    size.ws_col = (unsigned short)(columns > 0 ? columns : 0);
    if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return run;
    std::string program = strewelPath();
    pid_t child = ::fork();
    if (child == 0) {
        ::close(master);
        int in = ::open("/dev/null", O_RDONLY);
        if (in < 0 || ::chdir(workDir.c_str()) != 0) ::_exit(127);
        ::dup2(in, 0);
        ::dup2(in, 1);
        ::dup2(slave, 2);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(program.c_str()));
        for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(slave);
    // Drained while the child runs, since a terminal holds only a few kilobytes; the read
    // fails (EIO) once the child has closed its side.
    char buffer[4096];
    // The parent's copy of slave must be closed by now: while it is open, the read would go on
    // waiting after the child has ended.
    for (;;) {
        ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) {
            run.err.append(buffer, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    ::close(master);
    // Waiting comes after the draining, since a child blocked on a full terminal would never exit.
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) run.status = WEXITSTATUS(status);
    return run;
}

ProgramRun runStrewel(const std::vector<std::string> &args, const std::string &workDir) {
    return runProgram(strewelPath(), args, workDir);
}

ThreadedOutputs runOnOneThreadAndEvery(const std::string &tag, std::vector<std::string> args,
                                      const std::string &outName) {
    ThreadedOutputs r;
    r.dirOne = scratchDir(tag + "-one");
    r.dirMany = scratchDir(tag + "-many");
    auto run = [&](const char *threads, const std::string &dir, ProgramRun &result) {
        ThreadsSetting setting(threads);
        std::vector<std::string> withOutput = args;
        // Goes in after the first argument, so args must not be empty: {"in.lwo", "--fg", "1"}
        // becomes in.lwo -o DIR/outName --fg 1.
        withOutput.insert(withOutput.begin() + 1, {"-o", dir + "/" + outName});
        result = runStrewel(withOutput);
        // If neither run writes its file, both strings are empty and compare equal, so a caller
        // needs the statuses in runOne and runMany too.
        return readFile(dir + "/" + outName);
    };
    r.one = run("1", r.dirOne, r.runOne);
    r.many = run(nullptr, r.dirMany, r.runMany);
    return r;
}

} // namespace strewel::testing
