#pragma once

#include <cstdint>

class CAmProblemLog;
struct CAmRunCounters;
struct ListingOptions;

// Rebuilds the counters' four summary texts: the summary line ("Directories: 12, Files: 345,
// Size: 1,234 KB" with the built-in texts), the files text, the folders text and the size text.
// The line also counts the entries the problem log says could not be read.
void BuildSummary(CAmRunCounters& counters, const ListingOptions& options, const CAmProblemLog& problems,
                  uint64_t folders, uint64_t files, uint64_t bytes);

// Indexes into the counters' summary texts.
enum SummaryText : int { SUMMARY_LINE = 0, SUMMARY_FILES = 1, SUMMARY_FOLDERS = 2, SUMMARY_SIZE = 3 };
