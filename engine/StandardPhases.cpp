#include "engine/ListingPhases.h"

// Each step of a real run, as its part of the program provides it. A step not provided yet stays
// empty and is skipped.
CAmListingPhases StandardListingPhases() {
    CAmListingPhases phases;
    return phases;
}
