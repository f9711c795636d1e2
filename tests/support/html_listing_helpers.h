#pragma once

#include "tests/support/html_page_helpers.h"
#include "tests/support/writer_helpers.h"

#include <QString>

#include <vector>

// Writes an HTML listing of the entries; with subdirEntries each folder's subfolders are also listed
// as subdirectory rows among its files. Path display mode 0 or 2 (then relative to root).
void WriteHtmlListing(CTestEngine& engine, const std::vector<TreeEntry>& entries, const QString& root,
                      const QString& outputPath, bool subdirEntries = false);
