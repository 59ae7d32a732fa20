#include "host/session/fault_ahead_pacing.h"

#include "host/runtime/helper_threads.h"

#include <utility>

namespace strewel {

void FaultAheadPacing::expect(size_t additions) {
    expected_ = additions;
    pending_ = true;
}

// Started with the preparation or else with the first addition, not when the room is made: the
// room faulted in before the command works towards filling it would add to the run's peak for
// nothing. What the command freed by its first addition goes back to the system then
// (placement's tables, say), before the clones fill the room.
void FaultAheadPacing::firstAddition(MeshEdit &edit) {
    pending_ = false;
    handBackFreedPages();
    if (!started_) begin(edit);
}

void FaultAheadPacing::begin(MeshEdit &edit) {
    started_ = true;
    if (!helperThreadsAllowed()) return;
    MeshEdit::SpareRoom room = edit.spareRoom();
    pointsFit_ = edit.pointsAdded() + room.points;
    polygonsFit_ = edit.polygonsAdded() + room.polygons;
    cornersFit_ = edit.cornersAdded() + room.corners;
    helper_.start(std::move(room.ranges), expected_);
    faultedAhead_ = faultedAhead_ || helper_.running();
}

void FaultAheadPacing::monitorProgress(MeshEdit &edit, const void *monitor, unsigned int done, unsigned int total) {
    if (!pending_ || total == 0) return;
    if (!preparation_) preparation_ = monitor;
    if (monitor != preparation_) return;
    if (!started_) begin(edit);
    double share = std::min(double(std::min(done, total)) / double(total), kPreparedShare);
    prepared_ = std::max(prepared_, size_t(share * double(expected_)));
    helper_.advance(prepared_);
}

void FaultAheadPacing::stop() {
    pending_ = false;
    helper_.stop();
}

} // namespace strewel
