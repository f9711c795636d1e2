#pragma once

#include "engine/state/ListingMessages.h"

#include <QString>

#include <cstdint>

struct CAmRunCounters;
struct CAmRunServices;
struct ListingOptions;

// The throttled progress report of a run: posted only when the 256 ms bucket of the tick count
// differs from that of the last report and the receiver has taken the last one; dropped otherwise.
// The points count bytes when a checksum column is on, else files and folders.
void ReportProgress(CAmRunCounters& counters, const CAmRunServices& services, const ListingOptions& options,
                    const QString& path, uint64_t filesDone, uint64_t filesTotal, uint64_t foldersDone,
                    uint64_t foldersTotal, uint64_t bytesDone, uint64_t bytesTotal);

// ReportProgress of the counters as they stand (path under way, done counts and totals).
void ReportCounters(CAmRunCounters& counters, const CAmRunServices& services, const ListingOptions& options);

// True when ReportProgress would post a report now (a caller can leave building its path until then).
bool ProgressReportDue(const CAmRunCounters& counters, const CAmRunServices& services);

// ReportProgress for the file under way, of which bytesRead bytes have been read. With force set the
// last progress tick is halved first, so that the 256 ms window does not hold this report back.
void ReportFileProgress(CAmRunCounters& counters, const CAmRunServices& services,
                        const ListingOptions& options, uint64_t bytesRead, bool force);

// Posts a phase message of the run (WM_AM_PROGRESS_INDETERMINATE and the like).
void PostPhaseMessage(const CAmRunServices& services, ListingMessage message, uint64_t wParam, int lParam);
