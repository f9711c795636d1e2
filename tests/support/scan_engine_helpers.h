#pragma once

#include "platform/FileTime.h"

#include <set>
#include <string>

class CAmEvent;
class CAmListingDb;
class CAmListingEngine;

// Readies an engine for a scan test: columns loaded, the stop event set, every attribute filter ignored
// (files and folders), a fresh listing database with its schema and the listing time given.
void PrepareScanEngine(CAmListingEngine& engine, CAmEvent& stop, FileTime listingTime);

// The paths of every Folders row, as file-name bytes.
std::set<std::string> StoredFolderPaths(CAmListingDb& db);
