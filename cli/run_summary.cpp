#include "cli/run_summary.h"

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

} // namespace strewel::cli
