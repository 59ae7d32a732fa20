// The labels a mistyped one most likely meant, for "did you mean ...?" messages.
#pragma once

#include <string>
#include <vector>

namespace strewel {

// The optimal-string-alignment distance: insertions, deletions, substitutions and swaps of
// neighbours each cost one. Memory grows with the length of `b` only.
size_t alignmentDistance(const std::string &a, const std::string &b);

// A typed label longer than this is no slip of a label's spelling: it gets no suggestions, and
// none of its words are compared (the panel's labels are a few words long).
constexpr size_t kLongestTypedLabel = 256;

// Up to `most` of `labels`, best first, that `typed` is close to: a few typing slips away
// (letters dropped, added, changed or swapped, compared ignoring case and spaces), or sharing
// a whole word with it ("seed" for "Random Seed"). Empty when none is close.
std::vector<std::string> closestLabels(const std::string &typed, const std::vector<std::string> &labels,
                                       size_t most = 3);

} // namespace strewel
