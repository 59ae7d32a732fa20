// One clone's turn in the run: its random parameters, then its building.
#pragma once

class CloneSettings;
struct ClonePlacement;

// The placement of the clone being built; null between clones.
extern const ClonePlacement *currentPlacement;

void prepareClone(const CloneSettings &settings, const ClonePlacement &placement);
// How many floats one point's value may take in any map there is, for the clones built after.
void measureValueRoom();
// prepareClone's two halves after that: the clone's draws (and currentPlacement), then the scan that builds it.
void drawCloneParams(const CloneSettings &settings, const ClonePlacement &placement);
void buildClone(const CloneSettings &settings);
