// A progress bar redrawn in place with a carriage return. It is redrawn only when the filled
// cells or the whole percent change, so a monitor stepped a million times writes about a
// hundred lines' worth of text, not a million.
#include "cli/progress.h"

#include "cli/budget.h"

#include <algorithm>
#include <cstdint>

namespace strewel::cli {

namespace {

const int kBarWidth = 30;

int percentOf(uint64_t progress, uint64_t total) {
    if (total == 0) return 100;
    if (progress >= total) return 100;
    return int((long double)progress * 100 / (long double)total);
}

int filledCells(uint64_t progress, uint64_t total, int width) {
    if (total == 0) return width;
    // In long double: a count near 2^64 times the width would overflow 64 bits.
    return int((long double)std::min(progress, total) * width / (long double)total);
}

} // namespace

std::string progressLine(const std::string &label, uint64_t progress, uint64_t total, int width) {
    int percent = percentOf(progress, total);
    int cells = filledCells(progress, total, width);
    std::string line = label + " [";
    line.append(size_t(cells), '#');
    line.append(size_t(width - cells), '.');
    line += "] ";
    std::string number = std::to_string(percent);
    line.append(3 - std::min<size_t>(3, number.size()), ' ');
    line += number + "%";
    return line;
}

std::string progressDetail(uint64_t progress, uint64_t total, const std::string &unit, double elapsedSeconds) {
    std::string detail = " " + withThousands(std::min(progress, total)) + " / " + withThousands(total);
    if (!unit.empty()) detail += " " + unit;
    if (progress > 0 && progress < total && elapsedSeconds >= 1.0) {
        double left = elapsedSeconds * double(total - progress) / double(progress);
        detail += left < 90 ? ", about " + std::to_string(int(left + 0.5)) + " s left"
                            : ", about " + std::to_string(int(left / 60 + 0.5)) + " min left";
    }
    return detail;
}

void ProgressDisplay::onEvent(const MonitorEvent &event) {
    if (!enabled_) return;
    switch (event.kind) {
    case MonitorEvent::Kind::Create:
        // The command shows two bars: first while it places the clones, then while it builds them.
        begin(event.caption.empty() || event.caption == event.title ? event.title : event.title + ": " + event.caption,
              bars_ == 0 ? "clones placed" : bars_ == 1 ? "clones built" : "");
        ++bars_;
        break;
    case MonitorEvent::Kind::Init:
        lastCells_ = lastPercent_ = -1;
        started_ = std::chrono::steady_clock::now();
        draw(0, event.value);
        break;
    case MonitorEvent::Kind::Step:
        draw(event.progress, event.total);
        break;
    case MonitorEvent::Kind::Done:
    case MonitorEvent::Kind::Destroy:
        finish();
        break;
    }
}

void ProgressDisplay::begin(const std::string &label, const std::string &unit) {
    finish();
    label_ = label;
    unit_ = unit;
    lastCells_ = lastPercent_ = -1;
    started_ = std::chrono::steady_clock::now();
}

void ProgressDisplay::beginWriting(const std::string &file) {
    if (enabled_) begin("Writing " + file, "points and polygons written");
}

void ProgressDisplay::writingStep(uint64_t done, uint64_t total) {
    if (enabled_) draw(done, total);
}

void ProgressDisplay::draw(uint64_t progress, uint64_t total) {
    int percent = percentOf(progress, total);
    int cells = filledCells(progress, total, kBarWidth);
    if (cells == lastCells_ && percent == lastPercent_) return;
    lastCells_ = cells;
    lastPercent_ = percent;
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    // The line is padded over what a longer previous one left on the screen.
    std::fprintf(out_, "\r%s%s\033[K", progressLine(label_, progress, total, kBarWidth).c_str(),
                 progressDetail(progress, total, unit_, elapsed).c_str());
    std::fflush(out_);
    drawn_ = true;
}

void ProgressDisplay::finish() {
    if (!drawn_) return;
    std::fputc('\n', out_);
    std::fflush(out_);
    drawn_ = false;
}

void ProgressDisplay::interrupt() { finish(); }

} // namespace strewel::cli
