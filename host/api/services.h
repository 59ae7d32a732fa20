/* The global services a command can look up by name through LWGlobalFunc. */
#ifndef STREWEL_HOST_API_SERVICES_H
#define STREWEL_HOST_API_SERVICES_H

#include "types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define GLOBALSERVICE_ROLE_NONE 0 /* use mode: the service is used during the call only */

/* ---- "Info Messages 2" ------------------------------------------------- */
#define LWMESSAGEFUNCS_GLOBAL "Info Messages 2"

typedef struct LWMessageFuncs {
    void (*info)(const char *line1, const char *line2);
    void (*error)(const char *line1, const char *line2);
    void (*warning)(const char *line1, const char *line2);
} LWMessageFuncs;

/* ---- "Scene Objects 4" ------------------------------------------------- */
#define LWOBJECTFUNCS_GLOBAL "Scene Objects 4"

typedef struct LWObjectFuncs {
    int (*numVMaps)(LWID type);
    const char *(*vmapName)(LWID type, int index);
    int (*vmapDim)(LWID type, int index);
} LWObjectFuncs;

/* ---- "LWM: Dynamic Monitor" -------------------------------------------- */
#define LWDYNAMONFUNCS_GLOBAL "LWM: Dynamic Monitor"

typedef struct LWMonitor {
    void *data;
    void (*init)(void *data, unsigned int total);
    /* Advances the bar; non-zero when the user asked to stop. */
    int (*step)(void *data, unsigned int increment);
    void (*done)(void *data);
} LWMonitor;

typedef struct LWDynaMonitorFuncs {
    LWMonitor *(*create)(const char *title, const char *caption);
    void (*destroy)(LWMonitor *monitor);
} LWDynaMonitorFuncs;

/* ---- "LWXPanel" --------------------------------------------------------- */
#define LWXPANELFUNCS_GLOBAL "LWXPanel"

typedef struct LWXPanel_ *LWXPanelID;
typedef unsigned long LWXPanelCtrlId;

/* Panel types. */
#define LWXP_VIEW 1
#define LWXP_FORM 2

typedef struct LWXPanelControl {
    LWXPanelCtrlId cid;
    const char *label;
    const char *ctrlclass; /* "integer", "float", "percent", "angle", "iBoolean", "iPopChoice", "vButton" */
} LWXPanelControl;

typedef struct LWXPanelDataDesc {
    LWXPanelCtrlId vid;
    const char *name;
    const char *datatype; /* "integer" (int32), "float" (double), "vButton" (no value) */
} LWXPanelDataDesc;

/* A hint list is a run of pointer-sized words: a tag, then its arguments.
 * The low seven bits of a tag give its number of fixed arguments; when bit 7
 * is set, a list of further words ended by a 0 word follows them. The whole
 * hint list ends with a single 0 word. A host skips tags it does not know
 * by that rule. */
typedef uintptr_t LWXPanelHint;

#define XPTAG_ARGCOUNT(tag) ((unsigned)((tag) & 0x7Fu))
#define XPTAG_HASLIST(tag) (((tag) & 0x80u) != 0)

#define XPTAG_LABEL 0x3D000B03u      /* id, text, 0: the label (of the panel itself for id 0) */
#define XPTAG_DIVADD 0x3D021481u     /* id, 0: a divider after the control */
#define XPTAG_STRLIST 0x3D014503u    /* id, const char ** (NULL-terminated), 0: popup entries */
#define XPTAG_BUTNOTIFY 0x3D015F02u  /* id, LWXPanelBtnClickFunc *: button action */
#define XPTAG_ENABLEMSG 0x3D01F984u  /* id, text, 0, 0, controlled ids..., 0: enable rule */

typedef void LWXPanelBtnClickFunc(LWXPanelID panel, int cid);
typedef void *LWXPanelGetFunc(void *inst, unsigned long vid);
typedef int LWXPanelSetFunc(void *inst, unsigned long vid, void *value);

typedef struct LWXPanelFuncs {
    int version;
    LWXPanelID (*create)(int type, const LWXPanelControl *controls);
    void (*destroy)(LWXPanelID panel);
    void (*describe)(LWXPanelID panel, const LWXPanelDataDesc *data, LWXPanelGetFunc *get,
                     LWXPanelSetFunc *set);
    void (*hint)(LWXPanelID panel, unsigned long cid, const LWXPanelHint *hints);
    /* Value of a control: int32 for "integer" data, double for "float" data. */
    void *(*formGet)(LWXPanelID panel, unsigned long cid);
    void (*formSet)(LWXPanelID panel, unsigned long cid, const void *value);
    /* Shows the form modally; non-zero when confirmed, 0 when cancelled. */
    int (*post)(LWXPanelID panel);
} LWXPanelFuncs;

#ifdef __cplusplus
}
#endif

#endif
