#pragma once

#include "engine/run/ListingPhases.h"

// The steps of a real run: the engine's scan, passes and row building with this program's writers.
CAmListingPhases StandardListingPhases();
