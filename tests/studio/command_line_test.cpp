// `strewel studio` refuses what the program refuses, with the program's exit statuses, before it
// serves anything.
#include "tests/support/scenes.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <regex>
#include <thread>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

namespace strewel::testing {
namespace {

int studioStatus(const std::string &arguments) {
    std::string command = std::string(STREWEL_BINARY_DIR) + "/bin/strewel studio " + arguments + " >/dev/null 2>&1";
    int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(StudioCommandLine, RefusalsGiveTheProgramsExitStatuses) {
    std::string meadow = sourcePath("examples/meadow.lwo");
    std::string dir = scratchDir("studio-command-line");
    std::string existing = dir + "/existing.lwo";
    std::FILE *f = std::fopen(existing.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    struct Case {
        std::string arguments;
        int status;
    };
    for (const Case &c : std::vector<Case>{
             {"--help", 0},
             {"", 2},                                         // no INPUT
             {meadow + " --bogus", 2},
             {meadow + " --fg 9", 2},                         // no such layer
             {meadow + " --fg 1 --bg 1", 2},                  // both at once
             {meadow + " --select surface:Nowhere", 2},
             {dir + "/missing.lwo", 3},
             {meadow + " -o " + meadow, 4},                   // never the input
             {meadow + " -o " + dir + "/out.txt", 2},         // no writer for it, as the program says
             {meadow + " -o " + dir + "/no/such/folder/out.lwo", 4},
             {meadow + " -o " + existing, 4},                // only with --force
             // the program's own options, with its refusals
             {meadow + " --select Grass", 2},                // not surface:NAME or part:NAME
             {meadow + " --set Seed", 2},                    // not LABEL=VALUE
             {meadow + " --set \"No Such Label=1\"", 2},     // the panel refuses it
             {meadow + " --set \"Number of Clones=abc\"", 2},
             {meadow + " --preset " + dir + "/missing.json", 2},
             {meadow + " --background " + dir + "/missing.lwo", 3},
             {meadow + " --background " + meadow + " --bg 7", 2},
             {meadow + " --show-panel", 2},                  // the page is the panel
             {meadow + " --port 70000", 2},
             {meadow + " --placement sideways", 2},
             {meadow + " --min-distance 1", 2},             // the even placement's only
         })
        EXPECT_EQ(studioStatus(c.arguments), c.status) << c.arguments;
}

// A studio started as a user starts it, its address read from what it prints.
struct StudioProcess {
    pid_t pid = -1;
    int port = 0;
    std::string base; // "/TOKEN/"

    explicit StudioProcess(const std::string &object) {
        int out[2];
        if (::pipe(out) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 1);
            ::close(out[0]);
            std::string program = std::string(STREWEL_BINARY_DIR) + "/bin/strewel";
            // The tries limit lifted, so that a hopeless preview runs as a user who allowed it would have it.
            ::execl(program.c_str(), program.c_str(), "studio", object.c_str(), "--max-tries", "100000000000000",
                    static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        std::string printed;
        char c = 0;
        while (printed.find('\n') == std::string::npos && ::read(out[0], &c, 1) == 1) printed += c;
        ::close(out[0]);
        std::smatch m;
        if (std::regex_search(printed, m, std::regex("127\\.0\\.0\\.1:([0-9]+)(/[0-9a-f]+/)"))) {
            port = std::stoi(m[1]);
            base = m[2];
        }
    }
    ~StudioProcess() {
        if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // The exit status once it has ended, -1 when a signal ended it, -2 when it still runs after `seconds`.
    int endsWithin(double seconds) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -2;
    }
};

// Ctrl+C and termination end the studio cleanly (exit 0) at once, even with a preview under way
// that would take hours.
TEST(StudioCommandLine, EndsOnInterruptAndTerminationDuringAHopelessPreview) {
    for (int signal : {SIGINT, SIGTERM}) {
        StudioProcess studio(sourcePath("examples/meadow.lwo"));
        ASSERT_GT(studio.port, 0);
        httplib::Client client("127.0.0.1", studio.port);
        client.set_read_timeout(10);
        auto post = [&](const std::string &endpoint, const std::string &body) {
            auto r = client.Post((studio.base + "api/" + endpoint).c_str(), body, "application/json");
            return r ? r->status : -1;
        };
        ASSERT_EQ(post("run", ""), 202);
        auto stateHas = [&](const std::string &text) {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (std::chrono::steady_clock::now() < deadline) {
                auto r = client.Get((studio.base + "api/state").c_str());
                if (r && r->body.find(text) != std::string::npos) return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            return false;
        };
        ASSERT_TRUE(stateHas("\"phase\":\"panel\""));
        for (const char *answer : {R"({"kind": "live", "value": "1"})",
                                   R"({"kind": "set", "label": "Distribution", "value": "100000"})",
                                   R"({"kind": "set", "label": "Iterations", "value": "2147483647"})"})
            ASSERT_EQ(post("panel", answer), 202) << answer;
        ASSERT_TRUE(stateHas("\"previewing\":true"));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(studio.pid, signal);
        EXPECT_EQ(studio.endsWithin(3.0), 0) << strsignal(signal);
    }
}

} // namespace
} // namespace strewel::testing
