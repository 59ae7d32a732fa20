// Which placement a run asks the command for, from --placement and --min-distance or a preset's
// "placement" and "min distance" keys, and what the program says about how it went.
#pragma once

#include "host/session/host_session.h"

#include <optional>
#include <string>
#include <vector>

namespace strewel::cli {

struct PlacementChoice {
    bool even = false;
    double minDistance = 0.0; // above 0: no two clones closer (even only)
};

// "classic" or "even" (any case); none for another word.
std::optional<bool> evenFromName(const std::string &name);
const char *placementName(const PlacementChoice &choice);

// Checks a --min-distance text: a finite number above 0. Empty when it is one.
std::string minDistanceRefusal(const std::string &text, double &value);

// A preset's entry when it is one of the placement's keys ("placement", "min distance"): taken
// into `choice` (true), or refused with `error` set, which begins with `where` (the preset and
// the entry's line). False for any other label.
bool takePresetPlacementKey(const std::string &label, const std::string &value, const std::string &where,
                            PlacementChoice &choice, bool &refused, std::string &error);

// After a preset's keys are read: a "min distance" needs "placement": "even", and a caller that
// takes no placement (null) takes no key of it. False with `error` set otherwise.
bool presetPlacementAgrees(const std::string &where, const PlacementChoice *placement, std::string &error);

// The placement a run uses: the preset's, with --placement and --min-distance over it. Empty, or
// the refusal of a --min-distance without the even placement.
std::string resolvePlacement(bool placementGiven, bool minDistanceGiven, const PlacementChoice &given,
                             PlacementChoice &resolved);

// Offers the host's placement service and its parallel build for an even placement; a classic
// one offers neither, so the command runs exactly as in the modeler.
void offerPlacement(const PlacementChoice &choice, HostSession &session);

// The even placement's summary line, from what the command reported (the clone sink's summary
// gives how many clones were kept as instances, when they were asked for).
std::string evenSummaryText(const PlacementReport &report, const RunSummary &run, bool instancesAsked);

// Warnings about how a placement went: with the even one, clones fewer than asked under an
// absolute distance; with the classic one, polygons it cannot reach, many clones taken untested.
// With either, clones turned inside out by a size variation above 100 %. `targetPolygons` is the
// number of polygons that could receive clones.
std::vector<std::string> placementWarnings(const HostSession &session, int64_t targetPolygons);

// Selected FACE polygons of the foreground layers: the polygons a run may stand clones on, before
// the slope limits.
int64_t selectedFaces(const Scene &scene, const std::vector<int> &foreground);

} // namespace strewel::cli
