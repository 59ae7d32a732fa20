#include "cli/run_summary.h"

#include <cstdio>
#include <filesystem>

namespace strewel::cli {

std::string nothingAddedReason(const PanelView &confirmed, const BackgroundSize &background) {
    int64_t clones = 0;
    if (clonesInForm(confirmed, clones) && clones <= 0)
        return "nothing was added: \"Number of Clones\" is " + std::to_string(clones) + ", so no clone was made";
    if (background.polygons == 0)
        return "nothing was added: the background has " + withThousands(background.points) +
               (background.points == 1 ? " point" : " points") + " and no polygon, and a clone copies polygons";
    return "nothing was added: no place was found for any of the " + withThousands(uint64_t(clones)) +
           " clones on the selected polygons (density weight map, spacing or slope limits)";
}

std::string fileSizeText(const std::string &path) {
    std::error_code ec;
    uintmax_t bytes = std::filesystem::file_size(path, ec);
    if (ec) return "?";
    char text[32];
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
