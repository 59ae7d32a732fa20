// The one channel from the HTTP handlers to the command's thread: requests in arrival order.
// Only the command's thread touches the scene, the host session and the plug-in, so the handlers
// never need to lock them; they hand over a request and, where they must answer with its result
// (a save, a download), wait on the reply it carries.
#pragma once

#include "cli/placement_choice.h"

#include "cli/studio/http_types.h"
#include "host/session/host_session.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace strewel::studio {

struct StudioRequest {
    enum class Kind { Run, Answer, Undo, Save, Download, Preset, Select, Quit };
    Kind kind = Kind::Quit;
    PanelAnswer answer;   // Answer
    bool force = false;   // Answer (Confirm): run even above the point limit
    std::optional<bool> live; // Answer: the Live switch turned on or off instead of an answer
    std::optional<bool> instances; // Answer: the Instances switch turned on or off instead
    std::optional<cli::PlacementChoice> placement; // Answer: the placement for the next runs instead
    std::string format;   // Download: "lwo", "obj" or "glb"; Preset: "save" or "load"
    std::string name;     // Preset: its name
    std::vector<std::string> surfaces; // Select: the foreground surfaces and parts to select
    std::vector<std::string> parts;    //   (none of either: every polygon)
    std::shared_ptr<std::promise<HttpReply>> reply; // Save and Download
    std::chrono::steady_clock::time_point received = std::chrono::steady_clock::now();
};

class RequestQueue {
public:
    void push(StudioRequest request);
    StudioRequest pop(); // waits for a request

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<StudioRequest> requests_;
};

} // namespace strewel::studio
