// Closeness is the optimal-string-alignment distance between the labels' keys (lower case, no
// spaces): insertions, deletions, substitutions and swaps of neighbours each cost one, the slips
// a typist makes. A label counts as close when that distance is at most a third of the longer
// key (at least 2) and leaves some letter of the label standing, so "Numbr of Clones" finds
// "Number of Clones" while "Q" suggests neither "Y" nor "Z". Words typed whole but in a different label ("seed", "h min") are the other way users
// miss: when no label is spelled nearly so, those sharing the most typed words are offered.
#include "host/services/closest_labels.h"

#include "host/services/panel_units.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace strewel {

// Row by row: a swap looks two rows back, so three rows of the matrix are all it keeps.
size_t alignmentDistance(const std::string &a, const std::string &b) {
    std::vector<size_t> before(b.size() + 1), previous(b.size() + 1), row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({previous[j] + 1, row[j - 1] + 1, previous[j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        std::swap(before, previous);
        std::swap(previous, row);
    }
    return previous[b.size()];
}

namespace {

std::set<std::string> words(const std::string &text) {
    std::set<std::string> result;
    std::string word;
    for (char c : text + " ") {
        if (!std::isspace(static_cast<unsigned char>(c))) {
            word += char(std::tolower(static_cast<unsigned char>(c)));
            continue;
        }
        if (!word.empty()) result.insert(word);
        word.clear();
    }
    return result;
}

struct Candidate {
    size_t rank; // edit distance for near spellings; after them, fewer shared words rank lower
    size_t order;
    std::string label;
};

} // namespace

std::vector<std::string> closestLabels(const std::string &typed, const std::vector<std::string> &labels,
                                       size_t most) {
    if (typed.size() > kLongestTypedLabel) return {};
    std::string key = panel_units::labelKey(typed);
    std::set<std::string> typedWords = words(typed);
    const size_t kWordRank = 1000;
    std::vector<Candidate> candidates;
    for (size_t i = 0; i < labels.size(); ++i) {
        std::string other = panel_units::labelKey(labels[i]);
        size_t allowed = std::max<size_t>(2, std::max(key.size(), other.size()) / 3);
        // The distance is at least the difference in length: a far longer key is not worked out.
        size_t gap = key.size() > other.size() ? key.size() - other.size() : other.size() - key.size();
        size_t distance = gap > allowed ? gap : alignmentDistance(key, other);
        if (!key.empty() && distance <= allowed && distance < other.size()) {
            candidates.push_back({distance, i, labels[i]});
            continue;
        }
        std::set<std::string> labelWords = words(labels[i]);
        size_t shared = 0;
        for (const std::string &w : typedWords) shared += labelWords.count(w);
        if (shared > 0) candidates.push_back({kWordRank + typedWords.size() - shared, i, labels[i]});
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        return a.rank != b.rank ? a.rank < b.rank : a.order < b.order;
    });
    std::vector<std::string> result;
    for (const Candidate &c : candidates)
        if (result.size() < most && (c.rank < kWordRank || candidates.front().rank >= kWordRank))
            result.push_back(c.label);
    return result;
}

} // namespace strewel
