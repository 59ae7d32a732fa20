// Ctrl+C during a run that would not end for hours: the program stops at once, says so, and
// leaves nothing behind.
#include "tests/cli/fixtures.h"
#include "tests/cli/run_program.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace strewel::testing {
namespace {

// Starts strewel with `args` (after the program's path), its standard error going to `err`, with
// the library `preload` preloaded when one is named.
pid_t startStrewel(std::vector<std::string> args, const std::string &err, const std::string &preload = "") {
    args.insert(args.begin(), strewelPath());
    pid_t child = ::fork();
    if (child == 0) {
        if (!preload.empty()) ::setenv("LD_PRELOAD", preload.c_str(), 1);
        int errFile = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (errFile < 0) ::_exit(127);
        ::dup2(errFile, 2);
        std::vector<char *> argv;
        for (std::string &arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return child;
}

// The exit status of a child that exited, -1 for one ended by a signal.
int exitStatus(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Interrupt, CtrlCStopsALongRunAndWritesNothing) {
    std::string dir = scratchDir("cli-interrupt");
    std::string out = dir + "/result.lwo", err = dir + "/stderr.txt";
    // The widest spacing rejects every candidate after the first clone, and the largest
    // iteration count makes the second clone's tries go on for hours.
    pid_t child = startStrewel({cliFixtures().scene, "-o", out, "--set", "Number of Clones=2", "--set",
                                "Distribution=1000", "--set", "Iterations=2147483647", "--max-tries",
                                "10000000000"},
                               err);
    ASSERT_GT(child, 0);
    // Long enough for the program to be inside the run; the run itself would take hours.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ::kill(child, SIGINT);
    EXPECT_EQ(exitStatus(child), 130) << "ended by the signal instead of stopping cleanly";
    EXPECT_NE(readFile(err).find("interrupted; nothing written"), std::string::npos) << readFile(err);
    std::filesystem::remove(err);
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << "something was written";
}

// Names in `dir` that are neither the outputs nor the standard error's file.
std::vector<std::string> leftovers(const std::string &dir, const std::vector<std::string> &outputs) {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (name != "stderr.txt" && std::find(outputs.begin(), outputs.end(), name) == outputs.end())
            names.push_back(name);
    }
    return names;
}

// Ctrl+C (or a termination) while the result is being written, in each format, at the moment
// its temporary file appears and some way into the writing: the temporaries go, the program says it was
// interrupted, and nothing of the run is left but what it had put in place and says it had.
TEST(Interrupt, CtrlCWhileWritingRemovesTheTemporaries) {
    struct Case {
        const char *extension;
        int delayMs;
        int signal = SIGINT;
        int status = 130;
    };
    for (const Case &c : std::initializer_list<Case>{{"obj", 0},
                                                     {"obj", 5},
                                                     {"lwo", 0},
                                                     {"lwo", 5},
                                                     {"glb", 0},
                                                     {"glb", 5},
                                                     {"obj", 0, SIGTERM, 128 + SIGTERM}}) {
        std::string dir = scratchDir(std::string("cli-interrupt-writing-") + c.extension + std::to_string(c.delayMs) +
                                     "-" + std::to_string(c.signal));
        std::string name = std::string("result.") + c.extension, err = dir + "/stderr.txt";
        std::string materials = "result.mtl";
        pid_t child = startStrewel({sourcePath("examples/meadow.lwo"), "-o", dir + "/" + name, "--set",
                                    "Number of Clones=20000"},
                                   err);
        ASSERT_GT(child, 0);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (leftovers(dir, {}).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::this_thread::sleep_for(std::chrono::milliseconds(c.delayMs));
        ::kill(child, c.signal);
        EXPECT_EQ(exitStatus(child), c.status) << name << " " << c.delayMs << ": " << readFile(err);
        std::string said = readFile(err);
        EXPECT_NE(said.find("\nstrewel: interrupted; "), std::string::npos) << said;
        EXPECT_EQ(leftovers(dir, {name, materials}), std::vector<std::string>{}) << name << " " << c.delayMs;
        bool written = fileExists(dir + "/" + name);
        EXPECT_EQ(said.find("interrupted; nothing written") != std::string::npos, !written) << said;
        if (written) {
            EXPECT_NE(said.find("only " + dir + "/" + name), std::string::npos) << said;
        }
    }
}

// Ctrl+C landing between the object's rename and its materials' (made certain by a preloaded
// rename that interrupts the program right after the object's): the interrupt waits for the
// materials, so the object and its materials are both the new ones, never a new object beside
// old materials, and the program says both were written.
TEST(Interrupt, CtrlCBetweenAnObjectAndItsMaterialsLeavesThemTogether) {
    std::string dir = scratchDir("cli-interrupt-obj-pair");
    std::string obj = dir + "/result.obj", mtl = dir + "/result.mtl", err = dir + "/stderr.txt";
    writeFile(obj, "old object\n");
    writeFile(mtl, "old materials\n");
    pid_t child = startStrewel({sourcePath("examples/meadow.lwo"), "-o", obj, "--force"}, err,
                               STREWEL_INTERRUPT_AFTER_RENAME);
    ASSERT_GT(child, 0);
    EXPECT_EQ(exitStatus(child), 130) << readFile(err);
    EXPECT_NE(readFile(err).find("interrupted; only " + obj + ", " + mtl + " written"), std::string::npos)
        << readFile(err);
    EXPECT_NE(readFile(obj), "old object\n");
    EXPECT_NE(readFile(mtl), "old materials\n") << "a new object beside the old materials";
    EXPECT_NE(readFile(obj).find("mtllib result.mtl"), std::string::npos);
    EXPECT_EQ(leftovers(dir, {"result.obj", "result.mtl"}), std::vector<std::string>{});
}

} // namespace
} // namespace strewel::testing
