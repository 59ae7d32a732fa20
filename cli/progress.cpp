// One progress line redrawn in place with a carriage return. It is redrawn only when the filled
// cells or the whole percent change, so a monitor stepped a million times writes about a
// hundred lines' worth of text, not a million; and it never reaches the terminal's last column,
// so a redraw never wraps onto a new line and scrolls.
#include "cli/progress.h"

#include "cli/budget.h"

#include <algorithm>
#include <cstdint>
#include <sys/ioctl.h>

namespace strewel::cli {

namespace {

const int kMostCells = 30;
const int kFewestCells = 10;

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

// Columns a text takes: one a character (file names may hold UTF-8).
size_t columnsOf(const std::string &text) {
    size_t columns = 0;
    for (char c : text) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return columns;
}

// The first `columns` characters of `text`.
std::string firstColumns(const std::string &text, size_t columns) {
    size_t seen = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == columns) return text.substr(0, i);
    return text;
}

std::string timeLeft(uint64_t progress, uint64_t total, double elapsedSeconds) {
    if (progress == 0 || progress >= total || elapsedSeconds < 1.0) return "";
    double left = elapsedSeconds * double(total - progress) / double(progress);
    if (left < 0.5) return ", under a second left";
    return left < 90 ? ", about " + std::to_string(int(left + 0.5)) + " s left"
                     : ", about " + std::to_string(int(left / 60 + 0.5)) + " min left";
}

std::string bar(const std::string &label, uint64_t progress, uint64_t total, int cells) {
    int filled = filledCells(progress, total, cells);
    std::string line = label + " [";
    line.append(size_t(filled), '#');
    line.append(size_t(cells - filled), '.');
    line += "] ";
    std::string number = std::to_string(percentOf(progress, total));
    line.append(3 - std::min<size_t>(3, number.size()), ' ');
    return line + number + "%";
}

} // namespace

int terminalWidth(int fd) {
    struct winsize size {};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

std::string progressLine(const std::string &label, uint64_t progress, uint64_t total, const std::string &unit,
                         double elapsedSeconds, int width) {
    const size_t room = size_t(std::max(width - 1, 1));
    // The count done is padded to the total's width, so the bar keeps its length as it grows.
    std::string done = withThousands(std::min(progress, total)), all = withThousands(total);
    std::string counts = " " + std::string(all.size() - std::min(all.size(), done.size()), ' ') + done + " / " + all;
    std::string left = timeLeft(progress, total, elapsedSeconds);
    const std::string details[] = {counts + (unit.empty() ? "" : " " + unit) + left, counts + left, counts, ""};
    const size_t frame = 2 + 2 + 4; // " [", "] ", "100%"
    for (const std::string &detail : details) {
        size_t fixed = columnsOf(label) + frame + columnsOf(detail);
        if (fixed + kFewestCells <= room)
            return bar(label, progress, total, int(std::min<size_t>(kMostCells, room - fixed))) + detail;
    }
    // Not even the label fits beside the smallest bar: cut it, and the line if need be.
    size_t labelRoom = room > frame + kFewestCells ? room - frame - kFewestCells : 0;
    return firstColumns(bar(firstColumns(label, labelRoom), progress, total, kFewestCells), room);
}

void ProgressDisplay::onEvent(const MonitorEvent &event) {
    if (!enabled_) return;
    switch (event.kind) {
    case MonitorEvent::Kind::Create:
        // The command's first monitor is placement's, the second the build's; their titles and
        // captions are the command's own texts, not the stage's name.
        begin(monitors_ == 0 ? "Placing" : monitors_ == 1 ? "Building" : event.title,
              monitors_ == 0 ? "clones placed" : monitors_ == 1 ? "clones built" : "");
        ++monitors_;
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
        // The line stays for the next stage to draw over; the end of the run clears it.
        break;
    }
}

void ProgressDisplay::begin(const std::string &label, const std::string &unit) {
    label_ = label;
    unit_ = unit;
    lastCells_ = lastPercent_ = -1;
    width_ = terminalWidth(fileno(out_)); // asked again each stage: the window may have changed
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
    int cells = filledCells(progress, total, kMostCells);
    if (cells == lastCells_ && percent == lastPercent_) return;
    lastCells_ = cells;
    lastPercent_ = percent;
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    // Cleared to the end over what a longer previous line left on the screen.
    std::fprintf(out_, "\r%s\033[K", progressLine(label_, progress, total, unit_, elapsed, width_).c_str());
    std::fflush(out_);
    drawn_ = true;
}

void ProgressDisplay::interrupt() {
    if (!drawn_) return;
    std::fputs("\r\033[K", out_);
    std::fflush(out_);
    drawn_ = false;
}

} // namespace strewel::cli
