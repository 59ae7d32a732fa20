// The run proper: everything after the layer checks, up to the end of the edit.
#pragma once

// Lists, panel, target polygons, placement, clone building, end of the edit and release.
// Expects the edit open and the layer checks passed (asserted in debug builds). Running out of
// memory leaves it as std::bad_alloc, for the caller to stop the run with AbandonRun.
void RunProper();

// Empties the run's collections; safe on any path, an empty collection is skipped.
void ReleaseRunState();

// Stops a run that cannot go on (no memory, or an unexpected failure): closes a panel or
// monitor still open, abandons the edit so that the mesh is left as it was, releases the
// run's state and shows the reason.
void AbandonRun(const char *line1, const char *line2);

// Stops a run its host has given up (RunAbandoned) as AbandonRun does, ending the edit as the
// user's abort and showing nothing: the host asked for it.
void EndGivenUpRun();
