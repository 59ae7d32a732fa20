// The library as the host sees it: one exported record, and what it describes.
#include "tests/plugin/shell/plugin_run.h"

#include "host/api/module.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <sstream>

namespace strewel::testing {
namespace {

// Runs nm and keeps the third field of each line it prints. If the pipe can't be opened or nm
// prints nothing, the list comes back empty, so the exact comparison in the caller fails rather
// than passing unnoticed.
std::vector<std::string> definedDynamicSymbols(const std::string &library) {
    std::vector<std::string> names;
    std::string command = "nm -D --defined-only '" + library + "' 2>/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return names;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream fields(line);
        std::string address, kind, name;
        // A line with fewer than three fields is skipped.
        if (fields >> address >> kind >> name) names.push_back(name);
    }
    pclose(pipe);
    return names;
}

TEST(ModuleDescriptor, IsTheOnlyExportedSymbol) {
    EXPECT_EQ(definedDynamicSymbols(pluginPath()), std::vector<std::string>{"_mod_descrip"});
}

TEST(ModuleDescriptor, DescribesOneMeshEditServer) {
    // RTLD_NOW resolves undefined functions at load, so a missing dependency fails here with
    // dlerror's text and not later inside a call.
    void *library = dlopen(pluginPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(library) << dlerror();
    const auto *descriptor = static_cast<const ModuleDescriptor *>(dlsym(library, "_mod_descrip"));
    ASSERT_TRUE(descriptor);

    EXPECT_EQ(descriptor->sysSync, 0x04121994u);
    EXPECT_EQ(descriptor->sysVersion, 3u);
    EXPECT_EQ(descriptor->sysMachine, 0x300u);

    const ServerRecord *servers = descriptor->serverDefs;
    EXPECT_STREQ(servers[0].className, "MeshDataEdit");
    EXPECT_STREQ(servers[0].name, "Strewel");
    EXPECT_TRUE(servers[0].activate);
    // The server array carries no count: an all-null record marks its end, so each of the four
    // fields has to be null.
    EXPECT_FALSE(servers[1].className || servers[1].name || servers[1].activate || servers[1].tagInfo);

    const ServerTagInfo *tags = servers[0].tagInfo;
    const struct {
        const char *text;
        uint32_t tag;
    } expected[] = {{"Strewel", 0x00409u}, {"Strewl", 0x10409u}, {"pol", 0x50000u}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_STREQ(tags[i].string, expected[i].text);
        EXPECT_EQ(tags[i].tag, expected[i].tag);
    }
    // The tag list ends the same way, with a null string and a zero tag after the three entries.
    EXPECT_EQ(tags[3].string, nullptr);
    EXPECT_EQ(tags[3].tag, 0u);

    // The token from startup goes back to shutdown, and both calls must precede dlclose, because
    // the descriptor and its functions live in the library.
    void *token = descriptor->startup();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(token), 4u);
    descriptor->shutdown(token);
    dlclose(library);
}

TEST(ModuleDescriptor, LoadsThroughTheHost) {
    auto module = loadPlugin();
    ASSERT_TRUE(module);
    EXPECT_EQ(module->serverName(), "Strewel");
    EXPECT_EQ(module->userName(), "Strewel");
    EXPECT_EQ(module->buttonName(), "Strewl");
}

} // namespace
} // namespace strewel::testing
