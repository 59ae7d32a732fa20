// Presets: the panel's confirmed values as JSON, loaded back as the panel's own batch edits,
// so a preset is checked exactly as --set values are (unknown label, greyed control, bad value).
#include "cli/presets.h"

#include "io/atomic_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace strewel::cli {

namespace {

using Json = nlohmann::json;

// Hands the parser the file's bytes and keeps count of how many it has taken, so that each
// entry can be placed on its line.
struct CountingIterator {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char *;
    using reference = const char &;

    const char *at = nullptr;
    const char **reached = nullptr;

    reference operator*() const { return *at; }
    CountingIterator &operator++() {
        *reached = ++at;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CountingIterator &other) const { return at == other.at; }
    bool operator!=(const CountingIterator &other) const { return at != other.at; }
};

struct Entry {
    std::string label;
    std::string value;
    size_t offset = 0;     // the byte after the label's closing quote
    bool usable = true;    // false: the value is an array, an object or null
};

// The top-level object's entries in the file's order, each kept as it comes: one pass, however
// many entries (a DOM of an ordered object looks every key up again, so it is quadratic).
class PresetReader : public nlohmann::json_sax<Json> {
  public:
    explicit PresetReader(const char **reached) : reached_(reached) {}

    std::vector<Entry> entries;
    bool notAnObject = false;
    bool failed = false;
    size_t errorByte = 0;
    std::string errorText;

    bool null() override { return scalar("", false); }
    bool boolean(bool value) override { return scalar(value ? "true" : "false", true); }
    bool number_integer(number_integer_t value) override { return scalar(std::to_string(value), true); }
    bool number_unsigned(number_unsigned_t value) override { return scalar(std::to_string(value), true); }
    bool number_float(number_float_t, const string_t &text) override { return scalar(text, true); }
    bool string(string_t &value) override { return scalar(value, true); }
    bool binary(binary_t &) override { return scalar("", false); }
    bool start_object(std::size_t) override { return open(true); }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override { return close(); }
    bool key(string_t &label) override {
        if (depth_ == 1) entries.push_back({label, "", size_t(*reached_ - base), true});
        return true;
    }
    bool parse_error(std::size_t byte, const std::string &, const nlohmann::detail::exception &e) override {
        failed = true;
        errorByte = byte;
        errorText = e.what();
        return false;
    }

    const char *base = nullptr;

  private:
    // A value at the top stops the reading (the preset is not an object); one inside an entry's
    // array or object is that entry's, already marked.
    bool scalar(const std::string &text, bool usable) {
        if (depth_ == 0) {
            notAnObject = true;
            return false;
        }
        if (depth_ == 1 && !entries.empty()) {
            entries.back().value = text;
            entries.back().usable = usable;
        }
        return true;
    }
    bool open(bool object) {
        if (depth_ == 0 && !object) {
            notAnObject = true;
            return false;
        }
        if (depth_ == 1 && !entries.empty()) entries.back().usable = false;
        ++depth_;
        return true;
    }
    bool close() {
        --depth_;
        return true;
    }

    const char **reached_;
    int depth_ = 0;
};

// Line and column (from 1) of the byte at `offset` (from 0).
std::pair<size_t, size_t> lineAndColumn(const std::string &text, size_t offset) {
    size_t line = 1, lineStart = 0;
    for (size_t i = 0; i < offset && i < text.size(); ++i)
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    return {line, offset - lineStart + 1};
}

// What went wrong, in the user's words, from the parser's own diagnosis ("...; expected ':'").
std::string syntaxProblem(const std::string &libraryText) {
    auto says = [&](const char *words) { return libraryText.find(words) != std::string::npos; };
    if (says("unexpected end of input")) return "the preset ends too early: a value, a ',' or the closing '}' is missing";
    if (says("number overflow")) return "the number is too large";
    if (says("invalid string"))
        return "a text in double quotes is not closed, or holds a line break, a control character or a bad escape";
    if (says("invalid number")) return "a number is not written as one";
    if (says("invalid literal")) return "a value must be a number, text in double quotes, true or false";
    if (says("; expected string literal")) return "a label in double quotes was expected";
    if (says("; expected ':'")) return "a ':' was expected after the label";
    if (says("; expected end of input")) return "the preset goes on after its closing '}'";
    if (says("; expected '}'")) return "a ',' or the closing '}' was expected after the value";
    if (says("; expected '[', '{', or a literal")) return "a value was expected (a number, text in double quotes, true or false)";
    return "this is not how a preset is written";
}

// The line the parser stopped on, as the user wrote it (a long one cut around the column).
std::string lineText(const std::string &text, size_t offset) {
    size_t begin = text.rfind('\n', offset == 0 ? 0 : offset - 1);
    begin = begin == std::string::npos || offset == 0 ? 0 : begin + 1;
    size_t end = text.find('\n', begin);
    std::string line = text.substr(begin, (end == std::string::npos ? text.size() : end) - begin);
    size_t column = offset - begin;
    const size_t most = 60;
    if (line.size() > most) {
        size_t from = column > most / 2 ? column - most / 2 : 0;
        line = (from > 0 ? "..." : "") + line.substr(from, most) + (from + most < line.size() ? "..." : "");
    }
    for (char &c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    size_t first = line.find_first_not_of(' ');
    return first == std::string::npos ? "" : line.substr(first);
}

} // namespace

bool loadPreset(const std::string &path, std::vector<PanelAction> &actions, std::string &error,
                PlacementChoice *placement) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open the preset \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read the preset \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    const std::string where = "preset \"" + path + "\"";
    const char *reached = text.data();
    PresetReader reader(&reached);
    reader.base = text.data();
    CountingIterator first{text.data(), &reached}, last{text.data() + text.size(), &reached};
    Json::sax_parse(first, last, &reader);
    if (reader.notAnObject) {
        error = where + " must be a JSON object of \"label\": value pairs, like {\"Number of Clones\": 200}";
        return false;
    }
    if (reader.failed) {
        size_t offset = std::min(reader.errorByte > 0 ? reader.errorByte - 1 : 0, text.size());
        auto [line, column] = lineAndColumn(text, offset);
        std::string shown = lineText(text, offset);
        error = where + ", line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
                syntaxProblem(reader.errorText) + (shown.empty() ? "" : "; the line reads: " + shown);
        return false;
    }
    // Lines counted in one pass over the file, the entries being in file order.
    size_t line = 1, scanned = 0;
    for (const Entry &entry : reader.entries) {
        for (; scanned < entry.offset && scanned < text.size(); ++scanned) line += text[scanned] == '\n';
        std::string origin = where + ", line " + std::to_string(line);
        if (!entry.usable) {
            error = origin + ": the value of \"" + entry.label + "\" is neither text nor a number";
            return false;
        }
        bool refused = false;
        if (placement && takePresetPlacementKey(entry.label, entry.value, origin, *placement, refused, error)) {
            if (refused) return false;
            continue;
        }
        PanelAction action;
        action.kind = PanelAction::Kind::Set;
        action.label = entry.label;
        action.value = entry.value;
        action.origin = origin;
        actions.push_back(std::move(action));
    }
    return presetPlacementAgrees(where, placement, error);
}

std::vector<std::pair<std::string, std::string>> presetValues(const PanelView &opened, const PanelView &confirmed) {
    std::vector<std::pair<std::string, std::string>> values;
    for (const PanelControlView &control : confirmed.controls) {
        if (control.dataType == "vButton" || !control.enabled) continue;
        const PanelControlView *before = opened.find(control.label);
        if (before && before->valueText == control.valueText) continue;
        values.emplace_back(control.label, control.valueText);
    }
    return values;
}

bool savePreset(const std::string &path, const PanelView &opened, const PanelView &confirmed, std::string &error,
                const PlacementChoice &placement) {
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    for (const auto &[label, value] : presetValues(opened, confirmed)) doc[label] = value;
    if (placement.even) doc["placement"] = "even";
    if (placement.even && placement.minDistance > 0.0) doc["min distance"] = placement.minDistance;
    std::string text = doc.dump(2) + "\n";

    // Written like the object: under a temporary name of the kind a later run tidies away,
    // then renamed into place.
    if (io::writeFileAtomically(path, text.data(), text.size(), error)) return true;
    error = "cannot write the preset: " + error;
    return false;
}

} // namespace strewel::cli
