// Ctrl+C during a run that would not end for hours: the program stops at once, says so, and
// leaves nothing behind.
#include "tests/cli/fixtures.h"
#include "tests/cli/run_program.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace strewel::testing {
namespace {

TEST(Interrupt, CtrlCStopsALongRunAndWritesNothing) {
    std::string dir = scratchDir("cli-interrupt");
    std::string out = dir + "/result.lwo", err = dir + "/stderr.txt";
    // The widest spacing rejects every candidate after the first clone, and the largest
    // iteration count makes the second clone's tries go on for hours.
    std::vector<std::string> args = {strewelPath(), cliFixtures().scene, "-o", out, "--set", "Number of Clones=2",
                                     "--set", "Distribution=1000", "--set", "Iterations=2147483647",
                                     "--max-tries", "10000000000"};
    pid_t child = ::fork();
    if (child == 0) {
        int errFile = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (errFile < 0) ::_exit(127);
        ::dup2(errFile, 2);
        std::vector<char *> argv;
        for (std::string &arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    // Long enough for the program to be inside the run; the run itself would take hours.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ::kill(child, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal instead of stopping cleanly";
    EXPECT_EQ(WEXITSTATUS(status), 130);
    EXPECT_NE(readFile(err).find("interrupted; nothing written"), std::string::npos) << readFile(err);
    std::filesystem::remove(err);
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << "something was written";
}

} // namespace
} // namespace strewel::testing
