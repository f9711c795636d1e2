#pragma once

#include "model/ReadContext.h"

struct CAmRunCounters;
struct CAmRunServices;
struct CAmRunSettings;

// The read context that the property passes hand to readers: the run's options, extension table and
// stop event, and its progress report for the file under way. It refers to the parts it is made of,
// which must outlive it.
CAmReadContext MakeReadContext(const CAmRunSettings& settings, CAmRunServices& services,
                               CAmRunCounters& counters);
