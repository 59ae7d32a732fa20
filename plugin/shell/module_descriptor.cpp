// The one record the library exports. The host reads it to find the command:
// one "MeshDataEdit" server, its names, and the entry points. Everything else
// in the library is hidden, so this is the only way in.
#include "plugin/shell/module_entry.h"

namespace {

// Texts with their tag words: kind in the high half, language in the low half.
const ServerTagInfo serverTags[] = {
    {"Strewel", SRVTAG_USERNAME | LANGID_USENGLISH},
    {"Strewl", SRVTAG_BUTTONNAME | LANGID_USENGLISH},
    {"pol", SRVTAG_CMDGROUP}, // handed to the host unchanged
    {nullptr, 0u},
};

const ServerRecord serverList[] = {
    {MESHDATAEDIT_CLASS, "Strewel", Activate, serverTags},
    {nullptr, nullptr, nullptr, nullptr},
};

} // namespace

// The token only tells the host that startup succeeded; nothing is allocated.
extern "C" void *Startup(void) { return reinterpret_cast<void *>(static_cast<uintptr_t>(4)); }

extern "C" void Shutdown(void *) {}

extern "C" {
__attribute__((visibility("default"))) extern ModuleDescriptor _mod_descrip;
}

ModuleDescriptor _mod_descrip = {
    MOD_SYNC_WORD, MOD_INTERFACE_VERSION, MOD_MACHINE, Startup, Shutdown, serverList,
};
