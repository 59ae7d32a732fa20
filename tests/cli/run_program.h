// Runs the built strewel program as a child process, the way a user or a script does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace strewel::testing {

struct ProgramRun {
    int status = -1; // exit status, or -1 when the program did not exit normally
    std::string out; // standard output
    std::string err; // standard error
};

std::string strewelPath();
// Runs strewel with `args` in `workDir` (standard input empty, standard error not a terminal).
ProgramRun runStrewel(const std::vector<std::string> &args, const std::string &workDir = ".");
// Runs strewel with its standard error on a terminal (a pseudo-terminal), as a user sees it;
// `columns` is the terminal's width, 0 for one that does not say.
ProgramRun runStrewelOnTerminal(const std::vector<std::string> &args, const std::string &workDir = ".",
                                int columns = 0);
// Runs any program the same way; a `dataLimit` above 0 caps the child's data segment (heap and
// private mappings) at that many bytes, so that its memory runs out.
ProgramRun runProgram(const std::string &program, const std::vector<std::string> &args,
                      const std::string &workDir = ".", uint64_t dataLimit = 0);

// The program run with `args` and "-o DIR/outName" twice, with STREWEL_THREADS=1 and with every
// helper, each in a folder of its own named after `tag`; `one` and `many` are the output's bytes
// (an OBJ's materials are compared by reading them beside, in `dirOne` and `dirMany`).
struct ThreadedOutputs {
    ProgramRun runOne, runMany;
    std::string dirOne, dirMany;
    std::string one, many;
};
ThreadedOutputs runOnOneThreadAndEvery(const std::string &tag, std::vector<std::string> args,
                                      const std::string &outName);

std::string readFile(const std::string &path);
void writeFile(const std::string &path, const std::string &bytes);
bool fileExists(const std::string &path);

} // namespace strewel::testing
