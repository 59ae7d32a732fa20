/*
 * Turns the figures a finished run leaves behind into English text. The functions keep no state
 * and print nothing: each returns its text, and the caller adds the prefix and chooses the stream.
 * The run's own results come from the session and from the panel as it was confirmed, while a
 * file's size is asked of the file system at the moment of the call.
 */
#include "cli/run_summary.h"

#include <cstdio>
#include <filesystem>

namespace strewel::cli {

std::string nothingAddedReason(const PanelView &confirmed, const BackgroundSize &background) {
    // The order of the tests matters: a count of zero or less is blamed first, then an empty
    // background, and only then the placement. A count that was read and reaches the last return
    // is therefore above zero, so its cast to unsigned keeps the value.
    int64_t clones = 0;
    if (clonesInForm(confirmed, clones) && clones <= 0)
        return "nothing was added: \"Number of Clones\" is " + std::to_string(clones) + ", so no clone was made";
    if (background.polygons == 0)
        return "nothing was added: the background has " + withThousands(background.points) +
               (background.points == 1 ? " point" : " points") + " and no polygon, and a clone copies polygons";
    return "nothing was added: no place was found for any of the " + withThousands(uint64_t(clones)) +
           " clones on the selected polygons (density weight map, spacing or slope limits)";
}

namespace {

std::string typeText(uint32_t type) {
    std::string text;
    // Takes the highest byte first, so 0x57474854 reads as WGHT. A byte outside printable ASCII
    // becomes a question mark, whether char is signed or not, which keeps control characters off
    // the terminal.
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = char((type >> shift) & 0xFF);
        text += c >= ' ' && c <= '~' ? c : '?';
    }
    return text;
}

std::string clashText(const MapClash &clash) {
    return "\"" + clash.name + "\" (" + typeText(clash.type) + ") has " + std::to_string(clash.dimension) +
           " in the foreground, " + std::to_string(clash.given) + " in the background";
}

} // namespace

std::vector<std::string> runWarnings(const HostSession &session) {
    std::vector<std::string> lines;
    int64_t small = session.runSummary.clonesOnSmallPolygons;
    if (small > 0)
        lines.push_back(withThousands(uint64_t(small)) + (small == 1 ? " clone stands" : " clones stand") +
                        " on polygons of fewer than 3 points, so at the world origin");
    const std::vector<MapClash> &clashes = session.lastEdit.mapClashes;
    if (!clashes.empty()) {
        std::string line = withThousands(clashes.size()) + (clashes.size() == 1 ? " vertex map" : " vertex maps") +
                           " not copied to the clones, for a different number of values per point: ";
        // With five clashes the line names three and ends in an ellipsis; the count at its start
        // still says five.
        const size_t shown = 3;
        for (size_t i = 0; i < clashes.size() && i < shown; ++i) line += (i ? "; " : "") + clashText(clashes[i]);
        if (clashes.size() > shown) line += "; ...";
        lines.push_back(line);
    }
    return lines;
}

std::string fileSizeText(const std::string &path) {
    std::error_code ec;
    uintmax_t bytes = std::filesystem::file_size(path, ec);
    // The overload taking an error code reports failure through it and does not throw, so an
    // unreadable size costs only this text.
    if (ec) return "?";
    char text[32];
    // Units are decimal, not powers of 1024: 12,345 bytes gives 12.3 KB.
    if (bytes < 1000)
        std::snprintf(text, sizeof text, "%ju bytes", bytes);
    else if (bytes < 1000 * 1000)
        std::snprintf(text, sizeof text, "%.1f KB", double(bytes) / 1e3);
    else if (bytes < uintmax_t(1000) * 1000 * 1000)
        std::snprintf(text, sizeof text, "%.2f MB", double(bytes) / 1e6);
    else
        std::snprintf(text, sizeof text, "%.2f GB", double(bytes) / 1e9);
    return text;
}

std::string durationText(double seconds) {
    char text[32];
    if (seconds < 10)
        std::snprintf(text, sizeof text, "%.2f s", seconds);
    else if (seconds < 90)
        std::snprintf(text, sizeof text, "%.1f s", seconds);
    else
        std::snprintf(text, sizeof text, "%d min %d s", int(seconds) / 60, int(seconds) % 60);
    return text;
}

} // namespace strewel::cli
