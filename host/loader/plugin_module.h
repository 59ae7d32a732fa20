// Opens a plug-in library as the host does and finds its mesh-edit command.
#pragma once

#include "host/api/module.h"

#include <memory>
#include <string>

namespace strewel {

class PluginModule {
public:
    // Loads the library, checks its descriptor, calls Startup and finds the server of class
    // "MeshDataEdit" (the first one, or the one named `serverName` when given).
    // On failure returns null and sets `error` to a message naming the file and the problem.
    static std::unique_ptr<PluginModule> load(const std::string &path, std::string &error,
                                              const std::string &serverName = "");
    ~PluginModule(); // Shutdown, then close the library

    PluginModule(const PluginModule &) = delete;
    PluginModule &operator=(const PluginModule &) = delete;

    const std::string &path() const { return path_; }
    const std::string &serverName() const { return serverName_; }
    const std::string &userName() const { return userName_; }
    const std::string &buttonName() const { return buttonName_; }
    ActivateFunc *activate() const { return activate_; }

private:
    PluginModule() = default;
    std::string path_, serverName_, userName_, buttonName_;
    void *handle_ = nullptr;
    const ModuleDescriptor *descriptor_ = nullptr;
    void *token_ = nullptr;
    ActivateFunc *activate_ = nullptr;
};

} // namespace strewel
