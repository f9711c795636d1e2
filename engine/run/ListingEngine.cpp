/*
 * Constructs and destroys the engine with each part's own defaults.
 */
#include "engine/run/ListingEngine.h"

#include "engine/db/ListingDb.h"
#include "engine/state/ListingNotifier.h"

CAmListingEngine::CAmListingEngine() = default;

CAmListingEngine::~CAmListingEngine() = default;
