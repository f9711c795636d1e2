/*
 * Formats the folder, file and byte totals into the counters' separate summary texts and joins
 * them, with the built-in labels, into the summary line, adding the problem log's unread count
 * when there is one.
 */
#include "engine/rows/ListingSummary.h"

#include "engine/rows/CellFormatting.h"
#include "engine/state/ProblemLog.h"
#include "engine/state/RunCounters.h"
#include "model/Globals.h"
#include "model/ListingOptions.h"

void BuildSummary(CAmRunCounters& counters, const ListingOptions& options, const CAmProblemLog& problems,
                  uint64_t folders, uint64_t files, uint64_t bytes) {
    const ListingOptions& o = options;
    QString& foldersText = counters.m_strSummary[SUMMARY_FOLDERS];
    QString& filesText = counters.m_strSummary[SUMMARY_FILES];
    QString& sizeText = counters.m_strSummary[SUMMARY_SIZE];
    // The separate texts are kept apart from the line because the title placeholders %dirs, %files
    // and %size read them.
    foldersText = FormatNumber(options, static_cast<int64_t>(folders), 0, QString());
    filesText = FormatNumber(options, static_cast<int64_t>(files), 0, QString());
    // The size uses the run's chosen unit and precision, the same ones the size cells use.
    sizeText = FormatSize(options, bytes, o.m_nSizeDisplay, o.m_nSizePrecision, true);
    const CAmGlobals& g = Globals();
    counters.m_strSummary[SUMMARY_LINE] = g.Text(IDS_DIRECTORIES) + QStringLiteral(": ") + foldersText +
                                          QStringLiteral(", ") + g.Text(IDS_FILES) + QStringLiteral(": ") +
                                          filesText + QStringLiteral(", ") + g.Text(IDS_SIZE) +
                                          QStringLiteral(": ") + sizeText;
    // Entries the scan listed without being able to read them.
    const int unread = problems.UnreadCount();
    // With no unread entries that part is left out, so the line ends after the size.
    if (unread > 0)
        counters.m_strSummary[SUMMARY_LINE] += QStringLiteral(", ") + g.Text(IDS_COULD_NOT_BE_READ) +
                                               QStringLiteral(": ") +
                                               FormatNumber(options, unread, 0, QString());
}
