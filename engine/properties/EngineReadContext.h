#pragma once

#include "model/ReadContext.h"

class CAmListingEngine;

// The read context that the property passes hand to readers: the engine's options, extension table and
// stop event, and its progress report for the file under way. It refers to the engine, which must
// outlive it.
CAmReadContext MakeReadContext(CAmListingEngine& engine);
