// The C function tables of the four global services. Every entry point serves the current
// session and keeps exceptions on this side of the interface.
#include "host/session/service_tables.h"

#include "host/services/panel_script.h"
#include "host/session/session_impl.h"

namespace strewel {

namespace {

// ---- "Info Messages 2" ------------------------------------------------------

void messageInfo(const char *line1, const char *line2) {
    guardedVoid([&] {
        if (HostSession::Impl *impl = currentImpl()) impl->message(HostMessage::Kind::Info, line1, line2);
    });
}

void messageError(const char *line1, const char *line2) {
    guardedVoid([&] {
        if (HostSession::Impl *impl = currentImpl()) impl->message(HostMessage::Kind::Error, line1, line2);
    });
}

void messageWarning(const char *line1, const char *line2) {
    guardedVoid([&] {
        if (HostSession::Impl *impl = currentImpl()) impl->message(HostMessage::Kind::Warning, line1, line2);
    });
}

const LWMessageFuncs messageFuncs = {messageInfo, messageError, messageWarning};

// ---- "Scene Objects 4" ------------------------------------------------------

int objectsNumVMaps(LWID type) {
    return guarded(0, [&] {
        HostSession::Impl *impl = currentImpl();
        return impl ? int(impl->names.count(impl->owner.scene, type)) : 0;
    });
}

const char *objectsVMapName(LWID type, int index) {
    return guarded(static_cast<const char *>(nullptr), [&]() -> const char * {
        HostSession::Impl *impl = currentImpl();
        if (!impl || index < 0) return nullptr;
        const VMapKey *key = impl->names.at(impl->owner.scene, type, size_t(index));
        return key ? key->name.c_str() : nullptr; // interned: valid as long as the session
    });
}

int objectsVMapDim(LWID type, int index) {
    return guarded(0, [&] {
        HostSession::Impl *impl = currentImpl();
        if (!impl || index < 0) return 0;
        const VMapKey *key = impl->names.at(impl->owner.scene, type, size_t(index));
        return key ? impl->names.dimension(impl->owner.scene, key) : 0;
    });
}

const LWObjectFuncs objectFuncs = {objectsNumVMaps, objectsVMapName, objectsVMapDim};

// ---- "LWM: Dynamic Monitor" ---------------------------------------------------

void monitorInit(void *data, unsigned int total) {
    guardedVoid([&] {
        HostSession::Impl *impl = currentImpl();
        MonitorRecord *m = impl ? impl->monitor(data) : nullptr;
        if (!m) return;
        m->total = total;
        m->progress = 0;
        impl->monitorEvent(MonitorEvent::Kind::Init, *m, total);
    });
}

int monitorStep(void *data, unsigned int increment) {
    return guarded(0, [&] {
        HostSession::Impl *impl = currentImpl();
        MonitorRecord *m = impl ? impl->monitor(data) : nullptr;
        if (!m) return 0;
        m->progress += increment;
        impl->monitorEvent(MonitorEvent::Kind::Step, *m, increment);
        if (impl->edit) impl->pacing->monitorProgress(*impl->edit, m, m->progress, m->total);
        return impl->editLive() ? 0 : 1; // a stop, once the edit is abandoned or out of memory
    });
}

void monitorDone(void *data) {
    guardedVoid([&] {
        HostSession::Impl *impl = currentImpl();
        MonitorRecord *m = impl ? impl->monitor(data) : nullptr;
        if (m) impl->monitorEvent(MonitorEvent::Kind::Done, *m, 0);
    });
}

LWMonitor *monitorCreate(const char *title, const char *caption) {
    return guarded(static_cast<LWMonitor *>(nullptr), [&] {
        HostSession::Impl *impl = currentImpl();
        if (!impl) return static_cast<LWMonitor *>(nullptr);
        MonitorRecord &m = impl->monitors.emplace_back();
        m.title = title ? title : "";
        m.monitor = {&m, monitorInit, monitorStep, monitorDone};
        impl->monitorEvent(MonitorEvent::Kind::Create, m, 0, caption ? caption : "");
        return &m.monitor;
    });
}

void monitorDestroy(LWMonitor *monitor) {
    guardedVoid([&] {
        HostSession::Impl *impl = currentImpl();
        if (!impl) return;
        // Looked up by address before anything is read through it.
        for (MonitorRecord &m : impl->monitors)
            if (&m.monitor == monitor && !m.destroyed) {
                impl->monitorEvent(MonitorEvent::Kind::Destroy, m, 0);
                m.destroyed = true; // kept, so that a late call through it is still harmless
            }
    });
}

const LWDynaMonitorFuncs monitorFuncs = {monitorCreate, monitorDestroy};

// ---- "LWXPanel" ---------------------------------------------------------------

LWXPanelID panelCreate(int type, const LWXPanelControl *controls) {
    return guarded(LWXPanelID(nullptr), [&] {
        HostSession::Impl *impl = currentImpl();
        if (!impl || type != LWXP_FORM) return LWXPanelID(nullptr); // only forms hold their own values
        auto panel = std::make_unique<XPanel>(controls);
        LWXPanelID id = reinterpret_cast<LWXPanelID>(panel.get());
        impl->panels.emplace(id, std::move(panel));
        return id;
    });
}

void panelDestroy(LWXPanelID id) {
    guardedVoid([&] {
        HostSession::Impl *impl = currentImpl();
        XPanel *panel = impl ? impl->panel(id) : nullptr;
        if (!panel) return;
        if (panel->posting)
            panel->destroyRequested = true; // post still walks it; it goes when post returns
        else
            impl->panels.erase(id);
    });
}

void panelDescribe(LWXPanelID id, const LWXPanelDataDesc *data, LWXPanelGetFunc *, LWXPanelSetFunc *) {
    guardedVoid([&] {
        HostSession::Impl *impl = currentImpl();
        if (XPanel *panel = impl ? impl->panel(id) : nullptr) panel->describe(data);
    });
}

void panelHint(LWXPanelID id, unsigned long /*control: the list names its own ids*/, const LWXPanelHint *hints) {
    guardedVoid([&] {
        HostSession::Impl *impl = currentImpl();
        if (XPanel *panel = impl ? impl->panel(id) : nullptr) panel->hint(hints);
    });
}

void *panelFormGet(LWXPanelID id, unsigned long cid) {
    return guarded(static_cast<void *>(nullptr), [&] {
        HostSession::Impl *impl = currentImpl();
        XPanel *panel = impl ? impl->panel(id) : nullptr;
        return panel ? panel->get(cid) : nullptr;
    });
}

void panelFormSet(LWXPanelID id, unsigned long cid, const void *value) {
    guardedVoid([&] {
        HostSession::Impl *impl = currentImpl();
        if (XPanel *panel = impl ? impl->panel(id) : nullptr) panel->set(cid, value);
    });
}

// What every post records first, whoever answers it: the form as it opens, and no result yet.
HostSession &openPost(HostSession::Impl &impl, XPanel &panel) {
    HostSession &s = impl.owner;
    s.panelPosted = true;
    s.panelError.clear();
    s.panelAtPost = panel.view();
    s.panelAtClose = PanelView{};
    return s;
}

// The modal part of the panel, played by the session's script: the form as it opens is recorded,
// the script's edits and presses are applied, the session may refuse to confirm, and the form as
// it closes is recorded. A refusal cancels the panel and says why in panelError.
int postPanel(HostSession::Impl &impl, LWXPanelID id, XPanel &panel) {
    HostSession &s = openPost(impl, panel);

    panel.posting = true;
    std::string error;
    bool played = false;
    try {
        played = playPanelScript(panel, id, s.panelScript, error);
    } catch (...) {
        error = "a button action failed";
    }
    panel.posting = false;
    if (panel.destroyRequested) {
        impl.panels.erase(id);
        s.panelError = error;
        return 0;
    }
    if (!played) {
        s.panelError = error;
        return 0;
    }
    // Only a panel about to be confirmed is checked; a cancel needs no one's consent.
    if (!s.panelScript.cancel && s.beforeConfirm) {
        std::string reason;
        if (!s.beforeConfirm(panel.view(), reason)) {
            s.panelError = reason.empty() ? "the panel's values were refused" : reason;
            return 0;
        }
    }
    s.panelAtClose = panel.view();
    return s.panelScript.cancel ? 0 : 1;
}

// The modal part of the panel, answered by a user one step at a time: each answer is checked and
// applied as a script's action would be, and the next question shows the form it left along with
// the reason for a refusal. Only Confirm and Cancel end the loop; a refused confirm keeps it going,
// since the user can still change the values or cancel.
int postInteractive(HostSession::Impl &impl, LWXPanelID id, XPanel &panel) {
    HostSession &s = openPost(impl, panel);

    panel.posting = true;
    std::string refusal;
    int result = 0;
    for (;;) {
        PanelAnswer answer;
        try {
            answer = s.panelUser(panel.view(), refusal);
        } catch (...) {
            break; // a user who cannot answer has not confirmed
        }
        refusal.clear();
        if (answer.kind == PanelAnswer::Kind::Cancel) break;
        if (answer.kind == PanelAnswer::Kind::Confirm) {
            bool consent = true;
            try {
                consent = !s.beforeConfirm || s.beforeConfirm(panel.view(), refusal);
            } catch (...) {
                consent = false;
            }
            if (!consent) {
                if (refusal.empty()) refusal = "the panel's values were refused";
                continue;
            }
            s.panelAtClose = panel.view();
            result = 1;
            break;
        }
        PanelAction action;
        action.kind = answer.kind == PanelAnswer::Kind::Press ? PanelAction::Kind::Press : PanelAction::Kind::Set;
        action.label = answer.label;
        action.value = answer.value;
        try {
            applyPanelAction(panel, id, action, refusal);
        } catch (...) {
            refusal = "a button action failed";
        }
        if (panel.destroyRequested) break; // the command took its panel away: nothing to confirm
    }
    panel.posting = false;
    if (panel.destroyRequested) impl.panels.erase(id);
    return result;
}

int panelPost(LWXPanelID id) {
    return guarded(0, [&] {
        HostSession::Impl *impl = currentImpl();
        XPanel *panel = impl ? impl->panel(id) : nullptr;
        if (!panel || panel->posting) return 0; // a modal panel cannot be posted twice at once
        if (impl->owner.panelUser) return postInteractive(*impl, id, *panel);
        return postPanel(*impl, id, *panel);
    });
}

const LWXPanelFuncs panelFuncs = {1,           panelCreate,  panelDestroy, panelDescribe,
                                  panelHint,   panelFormGet, panelFormSet, panelPost};

} // namespace

const LWMessageFuncs *messageService() { return &messageFuncs; }
const LWObjectFuncs *objectService() { return &objectFuncs; }
const LWDynaMonitorFuncs *monitorService() { return &monitorFuncs; }
const LWXPanelFuncs *panelService() { return &panelFuncs; }

} // namespace strewel
