#pragma once

#include <cstdint>

class CAmListingEngine;

// Rebuilds the engine's four summary texts: the summary line ("Directories: 12, Files: 345,
// Size: 1,234 KB" with the built-in texts), the files text, the folders text and the size text.
void BuildSummary(CAmListingEngine& engine, uint64_t folders, uint64_t files, uint64_t bytes);

// Indexes into the engine's summary texts.
enum SummaryText : int { SUMMARY_LINE = 0, SUMMARY_FILES = 1, SUMMARY_FOLDERS = 2, SUMMARY_SIZE = 3 };
