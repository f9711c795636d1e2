#pragma once

struct CAmRowState;
struct CAmRunCounters;
struct CAmRunOutput;
struct CAmRunServices;
struct CAmRunSettings;

// The parts of a run that an output pass works with: it reads the settings, moves the progress
// counters, reads the database through the services, writes through the run's writers and builds
// each row in the row state.
struct CAmOutputPass {
    const CAmRunSettings& settings;
    CAmRunCounters& counters;
    CAmRunServices& services;
    CAmRunOutput& output;
    CAmRowState& row;
};
