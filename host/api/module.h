/* How a plug-in library presents itself to the host.
 *
 * The library exports one data symbol, `_mod_descrip`, a ModuleDescriptor.
 * The host checks its synchronisation word and version, calls `startup`,
 * and looks up servers by class and name in the null-terminated server list.
 */
#ifndef STREWEL_HOST_API_MODULE_H
#define STREWEL_HOST_API_MODULE_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MOD_SYNC_WORD 0x04121994u
#define MOD_INTERFACE_VERSION 3u
#define MOD_MACHINE 0x300u

#define MOD_DESCRIPTOR_SYMBOL "_mod_descrip"

/* Tag kinds in the high half, language in the low half. */
#define SRVTAG_USERNAME 0x00000u /* kind 0 */
#define SRVTAG_BUTTONNAME 0x10000u /* kind 1 */
#define SRVTAG_CMDGROUP 0x50000u /* kind 5, handed through unchanged */
#define SRVTAG_KIND(tag) ((tag) & 0xFFFF0000u)
#define SRVTAG_LANGUAGE(tag) ((tag) & 0x0000FFFFu)
#define LANGID_USENGLISH 0x409u

typedef struct ServerTagInfo {
    const char *string;
    uint32_t tag;
} ServerTagInfo;

/* Activation: (interface version, global lookup, local data, server data). */
typedef int ActivateFunc(int version, LWGlobalFunc *global, void *local, void *serverData);

typedef struct ServerRecord {
    const char *className;
    const char *name;
    ActivateFunc *activate;
    const ServerTagInfo *tagInfo;
} ServerRecord;

typedef struct ModuleDescriptor {
    uint32_t sysSync;
    uint32_t sysVersion;
    uint32_t sysMachine;
    void *(*startup)(void);
    void (*shutdown)(void *token);
    const ServerRecord *serverDefs;
} ModuleDescriptor;

/* The class of mesh-edit command servers; their local data is a MeshEditBegin. */
#define MESHDATAEDIT_CLASS "MeshDataEdit"

#ifdef __cplusplus
}
#endif

#endif
