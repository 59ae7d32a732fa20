// The HTTP side of the studio: each endpoint checks that the studio is in the phase it needs,
// moves it on under the lock and hands the work to the command's thread.
#include "cli/studio/studio_controller.h"

#include "cli/control_reference.h"
#include "cli/studio/studio_json.h"
#include "cli/studio/studio_placement.h"
#include "host/services/closest_labels.h"

#include <chrono>
#include <cstdlib>

namespace strewel::studio {

namespace {

using nlohmann::json;

// This bounds how long a handler's thread is held, not how long the work may take: nothing here
// stops the command's thread when the time is up.
const auto kReplyWait = std::chrono::minutes(5); // a large object takes a while to write

} // namespace

// The phase test, the move to the next phase and the push share one lock, so two handlers cannot
// both pass. With two "run" requests at once, the first turns Idle into Running and the second
// finds Running and gets 409. Where needed and next are the same, as with Panel, further requests
// are still let in.
HttpReply StudioController::submit(StudioRequest request, Phase needed, Phase next) {
    // Copied first, because the request is moved into the queue before the wait below needs its
    // reply.
    std::shared_ptr<std::promise<HttpReply>> reply = request.reply;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return refused(503, "strewel studio is stopping");
        if (phase_ != needed)
            return refused(409, std::string("not now: the studio is ") + phaseName(int(phase_)));
        phase_ = next;
        // Called with mutex_ held, here and in abandon(), so it must not lock that mutex itself.
        publish();
        queue_.push(std::move(request));
    }
    // The lock is released by now: holding it through the wait would block every other handler
    // that needs it. A request without a reply gets 202, which says that it was queued and not how
    // it ended.
    if (reply) return waitForReply(reply);
    return jsonReply(202, {{"ok", true}});
}

// A promise gives out its future once, so this may be called only once per request. The pointer
// held here keeps the promise alive, so a request dropped unanswered does not end the wait early:
// whoever takes it from the queue must set a reply.
HttpReply StudioController::waitForReply(std::shared_ptr<std::promise<HttpReply>> reply) {
    std::future<HttpReply> result = reply->get_future();
    if (result.wait_for(kReplyWait) != std::future_status::ready)
        return refused(504, "the command's thread did not answer in time");
    // An exception stored in the promise is thrown again here.
    return result.get();
}

// Four kinds fill r.answer.kind; "live" and "instances" fill an optional of the request instead,
// and "placement" is queued by a branch of its own. Later tests must therefore look at those
// optionals before they trust r.answer.kind.
HttpReply StudioController::answerPanel(const HttpRequest &request) {
    // With false as its third argument, parse gives a discarded value on bad JSON instead of
    // throwing; that value is no object, so it ends in the 400 below.
    json body = json::parse(request.body, nullptr, false);
    if (!body.is_object() || !body.contains("kind") || !body["kind"].is_string())
        return refused(400, "expected {\"kind\": \"set\"|\"press\"|\"confirm\"|\"cancel\", ...}");
    std::string kind = body["kind"];
    StudioRequest r;
    r.kind = StudioRequest::Kind::Answer;
    // A key that is missing or holds something other than a string reads as empty text, not as an
    // error.
    auto text = [&](const char *key) {
        return body.contains(key) && body[key].is_string() ? body[key].get<std::string>() : std::string();
    };
    if (kind == "set")
        r.answer.kind = PanelAnswer::Kind::Set;
    else if (kind == "press")
        r.answer.kind = PanelAnswer::Kind::Press;
    else if (kind == "confirm")
        r.answer.kind = PanelAnswer::Kind::Confirm;
    else if (kind == "cancel")
        r.answer.kind = PanelAnswer::Kind::Cancel;
    else if (kind == "live")
        r.live = text("value") == "1";
    else if (kind == "instances")
        r.instances = text("value") == "1";
    else if (kind == "placement") {
        // The reason for a refusal comes back as text; empty means the choice was accepted.
        std::string why = placementAnswer(body, r);
        if (!why.empty()) return refused(400, why);
        {
            // As a new value does, the switch makes a preview under way worthless.
            std::lock_guard<std::mutex> lock(mutex_);
            if (previewing_ && running_) {
                running_->requestAbandon();
                abandoning_ = true;
            }
        }
        return submit(std::move(r), Phase::Panel, Phase::Panel);
    } else
        return refused(400, "unknown panel answer \"" + kind + "\"");
    r.answer.label = text("label");
    r.answer.value = text("value");
    // No label is that long: refused here, before it is kept (and sent back with every state).
    if (r.answer.label.size() > kLongestTypedLabel)
        return refused(400, "a panel label is at most " + std::to_string(kLongestTypedLabel) + " bytes");
    // Only a JSON true counts: 1 or "true" leaves force off.
    r.force = body.contains("force") && body["force"].is_boolean() && body["force"].get<bool>();
    {
        // This block must end before submit(), which locks the same mutex; a std::mutex locked
        // twice by one thread deadlocks.
        std::lock_guard<std::mutex> lock(mutex_);
        // The two switches leave r.answer.kind at its default, so they are ruled out first. The
        // answer names only the first rejected entry, even when several are waiting.
        if (r.answer.kind == PanelAnswer::Kind::Confirm && !r.live && !r.instances && !rejected_.empty())
            return refused(409, "\"" + rejected_.front().label + "\" does not take \"" + rejected_.front().value +
                                    "\"; correct it before OK");
        // A newer value makes the preview under way worthless: it is abandoned, and the request
        // queued behind it runs as soon as it has stopped.
        bool edit = !r.live && !r.instances && (r.answer.kind == PanelAnswer::Kind::Set || r.answer.kind == PanelAnswer::Kind::Press ||
                                r.answer.kind == PanelAnswer::Kind::Cancel);
        if (edit && previewing_ && running_) {
            running_->requestAbandon();
            abandoning_ = true;
        }
    }
    return submit(std::move(r), Phase::Panel, Phase::Panel);
}

// This goes past the queue: the command's thread is busy with the build and would not take a
// queued request until it was over. The phase is left as it is.
HttpReply StudioController::abandon() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only once the panel is confirmed: the session takes the request from then until its run ends.
    if (!running_ || !building_) return refused(409, "nothing is being built");
    running_->requestAbandon();
    abandoning_ = true;
    publish();
    return jsonReply(202, {{"ok", true}});
}

// An endpoint called with the wrong method matches no branch and falls through to the list at the
// end.
HttpReply StudioController::api(const std::string &endpoint, const HttpRequest &request) {
    bool get = request.method == "GET" || request.method == "HEAD";
    bool post = request.method == "POST";
    // Done once here, ahead of every branch that parses the body.
    if (nestsDeeperThan(request.body, kMaxBodyNesting))
        return refused(400, "the request's body nests deeper than " + std::to_string(kMaxBodyNesting) + " levels");
    if (endpoint == "state" && get) {
        // Text that is not a number reads as 0, here and for the version parameters below.
        uint64_t since = std::strtoull(request.param("since", "0").c_str(), nullptr, 10);
        HttpReply r;
        r.contentType = "application/json";
        r.body = waitForState(since, setup_.longPollMs);
        return r;
    }
    if (endpoint == "mesh" && get) {
        std::shared_ptr<const std::string> mesh;
        uint64_t version = 0;
        {
            // The pointer and its version are taken under one lock, so the header belongs to the
            // bytes sent. Sharing the pointer keeps this mesh alive without a copy, even if mesh_
            // is replaced while it is being sent.
            std::lock_guard<std::mutex> lock(mutex_);
            mesh = mesh_;
            version = meshVersion_;
        }
        HttpReply r;
        r.contentType = "application/octet-stream";
        r.headers.push_back({"X-Mesh-Version", std::to_string(version)});
        r.shared = std::move(mesh);
        return r;
    }
    if (endpoint == "instances" && get) {
        uint64_t version = std::strtoull(request.param("version", "0").c_str(), nullptr, 10);
        HttpReply r;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Instances fit only the mesh they came with: a page holding version 7 when the studio
            // is at 8 gets 409.
            if (version != meshVersion_) return refused(409, "the object on screen has changed since");
            r.shared = instances_;
        }
        r.contentType = "application/octet-stream";
        return r;
    }
    if (endpoint == "weights" && get) {
        std::string name = request.param("map", "");
        uint64_t version = std::strtoull(request.param("version", "0").c_str(), nullptr, 10);
        std::shared_ptr<const std::map<std::string, std::string>> weights;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (version != meshVersion_) return refused(409, "the object on screen has changed since");
            weights = weights_;
        }
        // The search needs no lock, since the pointer taken above keeps this constant map alive.
        auto found = weights->find(name);
        if (found == weights->end()) return refused(404, "the foreground has no weight map \"" + name + "\"");
        HttpReply r;
        r.contentType = "application/octet-stream";
        r.body = found->second;
        return r;
    }
    if (endpoint == "run" && post) {
        StudioRequest r;
        r.kind = StudioRequest::Kind::Run;
        return submit(std::move(r), Phase::Idle, Phase::Running);
    }
    if (endpoint == "panel" && post) return answerPanel(request);
    if (endpoint == "abandon" && post) return abandon();
    if (endpoint == "undo" && post) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Refused before submit(), so the phase stays as it was.
            if (undoDepth_ == 0) return refused(409, "nothing to undo");
        }
        StudioRequest r;
        r.kind = StudioRequest::Kind::Undo;
        return submit(std::move(r), Phase::Idle, Phase::Busy);
    }
    if (endpoint == "save" && post) {
        if (setup_.output.empty()) return refused(409, "no OUTPUT was named on the command line; use a download");
        StudioRequest r;
        r.kind = StudioRequest::Kind::Save;
        // The reply makes submit() wait, so the client gets the save's own result instead of a
        // 202.
        r.reply = std::make_shared<std::promise<HttpReply>>();
        return submit(std::move(r), Phase::Idle, Phase::Busy);
    }
    if (endpoint == "download" && get) {
        std::string format = request.param("format", "lwo");
        if (format != "lwo" && format != "obj" && format != "glb")
            return refused(400, "format is lwo, obj or glb");
        StudioRequest r;
        r.kind = StudioRequest::Kind::Download;
        r.format = format;
        r.reply = std::make_shared<std::promise<HttpReply>>();
        // With the panel open, what is shown is the preview: that is what is downloaded.
        bool panelOpen = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            panelOpen = phase_ == Phase::Panel;
            if (panelOpen && shown_.instances && !instancesOn_)
                return refused(409, "the preview's clones are drawn as instances; OK builds them, then download");
        }
        // The phase may change once the lock above is released; submit() tests it again, so a
        // panel closed in between gives 409, not a download of something else.
        return panelOpen ? submit(std::move(r), Phase::Panel, Phase::Panel) : submit(std::move(r), Phase::Idle, Phase::Busy);
    }
    if (endpoint == "select" && post) {
        json body = json::parse(request.body, nullptr, false);
        StudioRequest r;
        r.kind = StudioRequest::Kind::Select;
        // Either list may be left out; what is there must be a list of names.
        bool names = body.is_object() && (body.contains("surfaces") || body.contains("parts"));
        // For {"surfaces": ["Skin"], "parts": [3]}, "Skin" is stored, then 3 clears names and the
        // whole request is refused. {"surfaces": []} passes with both lists empty, which stands
        // for every polygon.
        for (auto [key, into] : {std::pair{"surfaces", &r.surfaces}, std::pair{"parts", &r.parts}}) {
            if (!names || !body.contains(key)) continue;
            if (!body[key].is_array()) names = false;
            // A value that is not a list is swapped for an empty array, so its contents are never
            // walked.
            for (const json &name : names ? body[key] : json::array()) {
                if (!name.is_string()) names = false;
                else into->push_back(name);
            }
        }
        if (!names) return refused(400, "expected {\"surfaces\": [NAME, ...], \"parts\": [NAME, ...]}");
        r.reply = std::make_shared<std::promise<HttpReply>>();
        return submit(std::move(r), Phase::Idle, Phase::Busy);
    }
    if (endpoint == "controls" && get) { // what each control does: the program's control reference
        HttpReply r;
        r.contentType = "application/json";
        r.body = cli::controlsJson();
        return r;
    }
    // Answered on the handler's own thread, whatever the phase.
    if (endpoint == "presets" && get)
        return jsonReply(200, {{"folder", setup_.presetFolder}, {"names", presetNames(setup_.presetFolder)}});
    if (endpoint == "preset" && post) {
        json body = json::parse(request.body, nullptr, false);
        // The order matters: each key is known to exist before it is read, as [] on a missing key
        // would add a null to the body.
        if (!body.is_object() || !body.contains("action") || !body["action"].is_string() || !body.contains("name") ||
            !body["name"].is_string() || (body["action"] != "save" && body["action"] != "load"))
            return refused(400, "expected {\"action\": \"save\"|\"load\", \"name\": NAME}");
        StudioRequest r;
        r.kind = StudioRequest::Kind::Preset;
        // The format field carries the action, "save" or "load", for a preset.
        r.format = body["action"];
        r.name = body["name"];
        r.reply = std::make_shared<std::promise<HttpReply>>();
        return submit(std::move(r), Phase::Panel, Phase::Panel);
    }
    // A new endpoint needs its name here as well as its branch above: a GET of "run" gives 405
    // because it is listed, while "runs" gives 404.
    static const char *const known[] = {"state",    "mesh", "instances", "weights", "run",     "panel",   "abandon",
                                        "undo",     "save", "download", "presets", "preset", "select", "controls"};
    for (const char *name : known)
        if (endpoint == name) return refused(405, "wrong method for " + endpoint);
    return refused(404, "no endpoint " + endpoint);
}

} // namespace strewel::studio
