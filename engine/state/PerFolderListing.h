#pragma once

#include <QString>

struct CAmRunSettings;

// True when the configured name of the listing in each folder is a plain file name.
bool IsPlainFileName(const QString& name);

// Whether the run writes a listing in each folder it lists: "Listing in each directory" in a save run, of
// every output type but the database.
bool WritesPerFolderListings(const CAmRunSettings& settings);

// The file name of the listing that a run writes in each folder it lists ("Listing in each directory": a
// run that WritesPerFolderListings, whose configured name is a plain file name), with the extension of its
// type; empty when the run writes none.
QString PerFolderListingName(const CAmRunSettings& settings);
