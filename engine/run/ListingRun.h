#pragma once

#include "engine/state/ListingMessages.h"

class CAmListingEngine;
struct CAmListingPhases;

// The worker loop: creates the database schema, then runs one listing per start event until a run
// is stopped or the stop event is found set on waking. Posts WM_AM_LISTING_DONE after every run and
// sets the exited event when it leaves. Never throws; returns 0.
int RunListingThread(CAmListingEngine& engine, const CAmListingPhases& phases);

// One run: the scan phase, then the output phase (twice with "Auto column widths": the first pass
// measures). A failure inside a phase may throw; the caller reports the run as failed.
ListingResult RunListing(CAmListingEngine& engine, const CAmListingPhases& phases);

// The selection into the database, the post-processing and the property passes. LISTING_DONE when
// the run may go on to its output; LISTING_STOPPED when the stop event is set at its end;
// LISTING_FAILED when the walk of the selection ended by a failure.
ListingResult ScanPhase(CAmListingEngine& engine, const CAmListingPhases& phases);

// One output pass: the writer created for the output path, the rows written, the writer deleted.
// LISTING_FAILED when no writer exists or the listing could not be written.
ListingResult OutputPhase(CAmListingEngine& engine, const CAmListingPhases& phases);
