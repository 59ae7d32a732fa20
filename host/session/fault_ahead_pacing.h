// When the open edit's receiving layer is faulted in, and how far ahead of the command.
//
// The edit sizes its receiving layer once for what the run is expected to add (MeshEdit::expect)
// and reports its spare room and its additions; this policy decides when a helper faults that
// room in (FaultAhead) and how far it may run. The rule is "the first monitor is the
// preparation": a scatter places every clone before it builds any, one monitor step a clone, so
// before the first addition the progress on the first monitor the edit hears of stands for the
// preparation of what the command will add, and the room is faulted in alongside it, in
// proportion to it, up to half. Placing is most of a large run's work before its additions, on
// one thread; the half is because the command still holds its placement tables then, and the
// whole room beside them would raise the run's peak (at 100,000 clones the tables are a fifth of
// the room). From the first addition on, the additions themselves pace the helper, and the rest
// is faulted in once the tables are freed. A command that works otherwise gets its room faulted
// in from its first addition, as it fills it. Only page tables change: the result is the same
// whatever the policy does.
#pragma once

#include "host/edit/mesh_edit.h"
#include "host/scene/fault_ahead.h"

#include <algorithm>
#include <cstddef>

namespace strewel {

class FaultAheadPacing {
public:
    // How much of the room the preparation may have faulted in.
    static constexpr double kPreparedShare = 0.5;

    // The edit has made room for `additions` points and polygons in its receiving layer.
    void expect(size_t additions);
    // A step of a monitor (`done` of `total`); `monitor` tells the monitors apart.
    void monitorProgress(MeshEdit &edit, const void *monitor, unsigned int done, unsigned int total);

    // Around each addition of the edit (`corners` of a polygon, 0 for a point): the first one
    // starts the helper, unless the preparation did; one past the room made would move the
    // arrays, so the helper is stopped before it can touch the room they leave behind (a run
    // whose estimate holds never gets there with the helper running).
    void beforeAddition(MeshEdit &edit, size_t corners) {
        if (pending_) firstAddition(edit);
        if (helper_.running() && (edit.pointsAdded() >= pointsFit_ || edit.polygonsAdded() >= polygonsFit_ ||
                                  edit.cornersAdded() + corners > cornersFit_))
            helper_.stop();
    }
    // The same around a batch of additions made at once (a lane joined).
    void beforeAdditions(MeshEdit &edit, size_t points, size_t polygons, size_t corners) {
        if (pending_) firstAddition(edit);
        if (helper_.running() && (edit.pointsAdded() + points > pointsFit_ ||
                                  edit.polygonsAdded() + polygons > polygonsFit_ ||
                                  edit.cornersAdded() + corners > cornersFit_))
            helper_.stop();
    }
    void afterAddition(const MeshEdit &edit) {
        helper_.advance(std::max(prepared_, edit.pointsAdded() + edit.polygonsAdded()));
    }

    // Ends the pacing: called before the edit ends, so that no helper touches room the edit's
    // undo frees. Nothing is faulted in after it.
    void stop();

    // Whether a helper faulted the room in ahead of the command.
    bool faultedAhead() const { return faultedAhead_; }
    // The additions the preparation has got as far as, as the helper is told.
    size_t preparedAdditions() const { return prepared_; }

private:
    FaultAhead helper_;
    bool pending_ = false; // room made, no addition yet
    bool started_ = false;
    bool faultedAhead_ = false;
    size_t expected_ = 0;
    size_t prepared_ = 0;
    const void *preparation_ = nullptr; // the first monitor heard of
    // The edit's additions its room holds, counted as the edit counts them: only its additions
    // fill the receiving layer.
    size_t pointsFit_ = 0, polygonsFit_ = 0, cornersFit_ = 0;

    void firstAddition(MeshEdit &edit);
    void begin(MeshEdit &edit);
};

} // namespace strewel
