// Progress on standard error: one line, redrawn in place through the run's stages (placing the
// clones, building them, writing the output), fitted to the terminal's width.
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
    // Clears the line, before other text goes to the same stream.
    void interrupt();
    // The writing stage, labelled with the file, counting the points and polygons written;
    // begun before the writer starts, stepped by its reports, ended by interrupt().
    void beginWriting(const std::string &file);
    void writingStep(uint64_t done, uint64_t total);

private:
    void begin(const std::string &label, const std::string &unit);
    void draw(uint64_t progress, uint64_t total);

    std::FILE *out_;
    bool enabled_;
    bool drawn_ = false;
    int width_ = 80;
    int lastCells_ = -1;
    int lastPercent_ = -1;
    std::string label_;
    std::string unit_; // what the stage counts
    int monitors_ = 0;
    std::chrono::steady_clock::time_point started_;
};

// The columns of the terminal `fd` is, or 80 when it does not say.
int terminalWidth(int fd);

// One stage's line, at most `width` - 1 columns (the last column would wrap on some terminals):
// "Placing [#########.........]  45% 13,500 / 30,000 clones placed, about 3 s left". On a narrow
// terminal the bar shrinks first (to 10 cells), then the time left, the unit and the counts go,
// and last the label is cut.
std::string progressLine(const std::string &label, uint64_t progress, uint64_t total, const std::string &unit,
                         double elapsedSeconds, int width);

} // namespace strewel::cli
