#pragma once

#include "engine/rows/OutputPass.h"
#include "engine/rows/RowState.h"
#include "engine/rows/RunOutput.h"
#include "engine/state/RunCounters.h"
#include "engine/state/RunServices.h"
#include "engine/state/RunSettings.h"

// The owner of everything a listing run needs, in parts with one job each: the settings of the run,
// its counters and progress, its services (events, database, notifier, problem log), its writers and
// the row being built. The document owns one for its whole life; each worker owns another.
class CAmListingEngine {
public:
    CAmListingEngine();
    ~CAmListingEngine();
    CAmListingEngine(const CAmListingEngine&) = delete;
    CAmListingEngine& operator=(const CAmListingEngine&) = delete;

    // The parts an output pass works with.
    CAmOutputPass OutputPass() { return {m_settings, m_counters, m_services, m_output, m_row}; }

    CAmRunSettings m_settings;
    CAmRunCounters m_counters;
    CAmRunServices m_services;
    CAmRunOutput m_output;
    CAmRowState m_row;
};
