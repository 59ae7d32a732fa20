// Loading a plug-in library: open it, check its descriptor, start it, find the command.
// Each check names the file and what is wrong with it; a library refused after Startup is
// shut down again before it is closed, so a refusal leaves nothing behind.
#include "host/loader/plugin_module.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace strewel {

namespace {

std::string hex(uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", value);
    return buffer;
}

// The name a server gives for a tag kind: the US-English one when there is one, else the first.
std::string tagText(const ServerTagInfo *tags, uint32_t kind) {
    const char *first = nullptr;
    for (const ServerTagInfo *t = tags; t && t->string; ++t) {
        if (SRVTAG_KIND(t->tag) != kind) continue;
        if (SRVTAG_LANGUAGE(t->tag) == LANGID_USENGLISH) return t->string;
        if (!first) first = t->string;
    }
    return first ? first : "";
}

const ServerRecord *findServer(const ModuleDescriptor &d, const std::string &name) {
    for (const ServerRecord *s = d.serverDefs; s && s->className; ++s)
        if (std::strcmp(s->className, MESHDATAEDIT_CLASS) == 0 && (name.empty() || (s->name && name == s->name)))
            return s;
    return nullptr;
}

} // namespace

std::unique_ptr<PluginModule> PluginModule::load(const std::string &path, std::string &error,
                                                 const std::string &serverName) {
    error.clear();
    auto fail = [&](const std::string &problem) {
        error = "plug-in " + path + ": " + problem;
        return nullptr;
    };
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return fail("no such file");
    if (!S_ISREG(info.st_mode)) return fail("not a regular file");

    void *handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = ::dlerror();
        return fail(std::string("not a loadable library (") + (why ? why : "unknown reason") + ")");
    }
    auto failClosed = [&](const std::string &problem) {
        ::dlclose(handle);
        return fail(problem);
    };

    auto *descriptor = static_cast<const ModuleDescriptor *>(::dlsym(handle, MOD_DESCRIPTOR_SYMBOL));
    if (!descriptor) return failClosed("no module descriptor (symbol " MOD_DESCRIPTOR_SYMBOL " is missing)");
    if (descriptor->sysSync != MOD_SYNC_WORD)
        return failClosed("wrong synchronisation word " + hex(descriptor->sysSync) + " (expected " +
                          hex(MOD_SYNC_WORD) + ")");
    if (descriptor->sysVersion != MOD_INTERFACE_VERSION)
        return failClosed("unsupported interface version " + std::to_string(descriptor->sysVersion) +
                          " (expected " + std::to_string(MOD_INTERFACE_VERSION) + ")");

    // The server list is read before Startup: a library without our command is never started.
    const ServerRecord *server = findServer(*descriptor, serverName);
    if (!server)
        return failClosed(serverName.empty() ? "no server of class " MESHDATAEDIT_CLASS
                                             : "no server of class " MESHDATAEDIT_CLASS " named " + serverName);
    if (!server->activate) return failClosed("server " + std::string(server->name ? server->name : "") +
                                             " has no activation function");
    if (!descriptor->startup) return failClosed("the module descriptor has no startup function");
    void *token = descriptor->startup();
    if (!token) return failClosed("the module refused to start (Startup gave null)");

    std::unique_ptr<PluginModule> module(new PluginModule());
    module->path_ = path;
    module->handle_ = handle;
    module->descriptor_ = descriptor;
    module->token_ = token;
    module->activate_ = server->activate;
    module->serverName_ = server->name ? server->name : "";
    module->userName_ = tagText(server->tagInfo, SRVTAG_USERNAME);
    module->buttonName_ = tagText(server->tagInfo, SRVTAG_BUTTONNAME);
    return module;
}

PluginModule::~PluginModule() {
    if (descriptor_ && descriptor_->shutdown) descriptor_->shutdown(token_);
    if (handle_) ::dlclose(handle_);
}

} // namespace strewel
