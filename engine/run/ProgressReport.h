#pragma once

#include "engine/run/ListingMessages.h"

#include <QString>

#include <cstdint>

class CAmListingEngine;

// The throttled progress report of a run: posted only when the 256 ms bucket of the tick count
// differs from that of the last report and the receiver has taken the last one; dropped otherwise.
void ReportProgress(CAmListingEngine& engine, const QString& path, uint64_t filesDone, uint64_t filesTotal,
                    uint64_t foldersDone, uint64_t foldersTotal, uint64_t bytesDone, uint64_t bytesTotal);

// True when ReportProgress would post a report now (a caller can leave building its path until then).
bool ProgressReportDue(const CAmListingEngine& engine);

// ReportProgress for the file under way, of which bytesRead bytes have been read. With force set the
// last progress tick is halved first, so that the 256 ms window does not hold this report back.
void ReportFileProgress(CAmListingEngine& engine, uint64_t bytesRead, bool force);

// Posts a phase message of the run (WM_AM_PROGRESS_INDETERMINATE and the like).
void PostPhaseMessage(CAmListingEngine& engine, ListingMessage message, uint64_t wParam, int lParam);
