/*
 * One forward cursor cuts the flat word array into entries, letting each tag tell how far to step;
 * a null pointer gives an empty result, and the walk relies on the data's zeros to stop.
 */
#include "host/services/hint_list.h"

namespace strewel {

std::vector<HintEntry> readHintList(const LWXPanelHint *hints) {
    std::vector<HintEntry> entries;
    if (!hints) return entries;
    for (const LWXPanelHint *word = hints; *word != 0;) {
        HintEntry entry;
        entry.tag = uint32_t(*word++);
        for (unsigned i = 0; i < XPTAG_ARGCOUNT(entry.tag); ++i) entry.args.push_back(*word++);
        if (XPTAG_HASLIST(entry.tag)) {
            while (*word != 0) entry.list.push_back(*word++);
            ++word; // the list's closing 0
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace strewel
