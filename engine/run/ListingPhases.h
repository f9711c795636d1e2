#pragma once

#include <QString>

#include <functional>

class CAmListingEngine;

// The steps of a run that the worker drives, in the order it calls them. A step left empty is
// skipped. Each runs on the worker thread with the worker's own engine, and every long step polls
// the engine's stop event. A step may throw: the run then ends as failed.
struct CAmListingPhases {
    using Step = std::function<void(CAmListingEngine&)>;
    using Check = std::function<bool(CAmListingEngine&)>;

    // Database: the schema of a new worker (its tables created afresh), and the statements of a run.
    Step createSchema;
    Step prepareStatements;

    // Before the scan: false when the output could not take the listing whatever it holds (the reason
    // in the engine's output problems); nothing is then scanned.
    Check checkOutput;

    // Scan phase.
    Step markStale; // every row of the listing database marked stale
    Check
        walkSelection; // the selection into the database; false when it did not complete (stopped or failed)
    Step deleteStale;  // the rows still stale deleted, whether or not the walk completed
    Step postProcess;  // parent links, levels, totals, folder filters and counts (walk completed)
    Step buildSummary; // the listing summary from the run's totals
    Step filePropertyPass;   // per-file properties over the folders left (walk completed)
    Step folderPropertyPass; // per-folder properties, deepest folder first (walk completed)
    Step mediaLengthTotals;  // total media lengths of the folders (walk completed)

    // Output phase: the writer for the engine's output type, created into the engine's output
    // member and opened on the path (with the default extension added when the flag is set);
    // false when no writer exists.
    std::function<bool(CAmListingEngine&, const QString& path, bool addExtension)> createOutput;
    // The rows handed to the writer; false when the listing could not be written.
    Check generateListing;
    // The writer finished, closed and deleted, the output member null again; false when the file
    // could not be completed. complete: the rows were all handed to the writer (a stop that comes until
    // the file is written counts too): a writer that puts its listing into the file only at its end
    // leaves the file as it was when they were not.
    std::function<bool(CAmListingEngine&)> closeOutput;
};
