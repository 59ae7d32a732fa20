// Progress bars on standard error: the command's monitors ("Please wait", "Hello"), then the
// program's own bar while it writes the output.
#pragma once

#include "host/session/host_session.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace strewel::cli {

class ProgressDisplay {
public:
    // Draws only when `enabled`; the program enables it when standard error is a terminal,
    // so logs and pipes never receive carriage returns.
    ProgressDisplay(std::FILE *out, bool enabled) : out_(out), enabled_(enabled) {}
    void onEvent(const MonitorEvent &event);
    // Ends a bar that is still drawn, before other text goes to the same stream.
    void interrupt();
    // The writing stage's bar, labelled with the file, counting the points and polygons written;
    // begun before the writer starts, stepped by its reports, ended by interrupt().
    void beginWriting(const std::string &file);
    void writingStep(uint64_t done, uint64_t total);

private:
    void begin(const std::string &label, const std::string &unit);
    void draw(uint64_t progress, uint64_t total);
    void finish();

    std::FILE *out_;
    bool enabled_;
    bool drawn_ = false;
    int lastCells_ = -1;
    int lastPercent_ = -1;
    std::string label_;
    std::string unit_; // what the bar counts, by the bar's place in the run
    int bars_ = 0;
    std::chrono::steady_clock::time_point started_;
};

// The text of one bar: "label [#####.....]  50%". `cells` of `width` are filled.
std::string progressLine(const std::string &label, uint64_t progress, uint64_t total, int width);

// What follows a bar: the counts and, once a second has gone by and something is done, the time
// left at the pace so far: " 41,200 / 100,000 clones, about 12 s left".
std::string progressDetail(uint64_t progress, uint64_t total, const std::string &unit, double elapsedSeconds);

} // namespace strewel::cli
