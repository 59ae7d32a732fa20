// The placement switch, on the command's thread: the choice is what later sessions are offered
// (cli::offerPlacement), so a preview after the switch is, bit for bit, what the program builds
// with the same --placement. A preview on show was made the other way, so it is made again, or
// taken down when the values no longer preview by themselves.
#include "cli/studio/studio_placement.h"

#include "cli/studio/studio_controller.h"

#include <cmath>

namespace strewel::studio {

std::string placementAnswer(const nlohmann::json &body, StudioRequest &request) {
    request.kind = StudioRequest::Kind::Answer;
    if (!body.contains("value") || !body["value"].is_string())
        return "expected {\"kind\": \"placement\", \"value\": \"classic\"|\"even\"[, \"minDistance\": D]}";
    std::optional<bool> even = cli::evenFromName(body["value"].get<std::string>());
    if (!even) return "a placement is \"classic\" or \"even\", not \"" + body["value"].get<std::string>() + "\"";
    cli::PlacementChoice choice;
    choice.even = *even;
    if (body.contains("minDistance")) {
        const nlohmann::json &d = body["minDistance"];
        double value = d.is_number() ? d.get<double>() : -1.0;
        if (!std::isfinite(value) || value < 0.0)
            return "\"minDistance\" is a distance above 0 in the object's units, or 0 for the spacing from the count";
        if (value > 0.0 && !choice.even) return "\"minDistance\" needs the even placement";
        choice.minDistance = value;
    }
    request.placement = choice;
    return "";
}

void StudioController::switchPlacement(const cli::PlacementChoice &choice) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        placement_ = choice;
        publish();
    }
    if (panel_.controls.empty()) return; // the next run places this way
    if (rejected_.empty() && liveNow()) {
        preview(false);
    } else if (previewShown_) {
        scene_ = base_;
        previewShown_ = false;
        instancesShown_.clear();
        previewRecords_.clear();
        refreshMesh();
    }
}

} // namespace strewel::studio
