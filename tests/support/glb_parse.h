// Reading a .glb back in tests: its JSON and binary chunks, and an accessor's values.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace strewel::testing {

struct ParsedGlb {
    nlohmann::json gltf;
    std::string bin;

    // The values of a float or integer accessor, all components one after the other.
    template <class T> std::vector<T> accessor(size_t index) const {
        const nlohmann::json &a = gltf["accessors"][index];
        const nlohmann::json &v = gltf["bufferViews"][a["bufferView"].get<size_t>()];
        std::string type = a["type"];
        size_t components = type == "VEC4" ? 4 : type == "VEC3" ? 3 : type == "VEC2" ? 2 : 1;
        std::vector<T> out(a["count"].get<size_t>() * components);
        std::memcpy(out.data(), bin.data() + v["byteOffset"].get<size_t>(), out.size() * sizeof(T));
        return out;
    }
};

inline uint32_t glbWord(const std::string &b, size_t at) {
    uint32_t v = 0;
    if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
    return v;
}

inline ParsedGlb parseGlbBytes(const std::string &bytes) {
    ParsedGlb glb;
    EXPECT_EQ(bytes.substr(0, 4), "glTF");
    EXPECT_EQ(glbWord(bytes, 8), bytes.size());
    uint32_t jsonLength = glbWord(bytes, 12);
    EXPECT_EQ(glbWord(bytes, 16), 0x4E4F534Au);
    glb.gltf = nlohmann::json::parse(bytes.substr(20, jsonLength));
    size_t bin = 20 + size_t(jsonLength);
    if (bin < bytes.size()) {
        EXPECT_EQ(glbWord(bytes, bin + 4), 0x004E4942u);
        glb.bin = bytes.substr(bin + 8, glbWord(bytes, bin));
    }
    return glb;
}

} // namespace strewel::testing
