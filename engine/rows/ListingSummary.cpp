#include "engine/rows/ListingSummary.h"

#include "engine/rows/CellFormatting.h"
#include "engine/run/ListingEngine.h"
#include "model/Globals.h"

void BuildSummary(CAmListingEngine& engine, uint64_t folders, uint64_t files, uint64_t bytes) {
    const ListingOptions& o = engine.m_options;
    QString& foldersText = engine.m_strSummary[SUMMARY_FOLDERS];
    QString& filesText = engine.m_strSummary[SUMMARY_FILES];
    QString& sizeText = engine.m_strSummary[SUMMARY_SIZE];
    foldersText = FormatNumber(engine.m_options, static_cast<int64_t>(folders), 0, QString());
    filesText = FormatNumber(engine.m_options, static_cast<int64_t>(files), 0, QString());
    sizeText = FormatSize(engine.m_options, bytes, o.m_nSizeDisplay, o.m_nSizePrecision, true);
    const CAmGlobals& g = Globals();
    engine.m_strSummary[SUMMARY_LINE] = g.Text(IDS_DIRECTORIES) + QStringLiteral(": ") + foldersText +
                                        QStringLiteral(", ") + g.Text(IDS_FILES) + QStringLiteral(": ") +
                                        filesText + QStringLiteral(", ") + g.Text(IDS_SIZE) +
                                        QStringLiteral(": ") + sizeText;
    // Entries the scan listed without being able to read them.
    const int unread = engine.m_problems.UnreadCount();
    if (unread > 0)
        engine.m_strSummary[SUMMARY_LINE] += QStringLiteral(", ") + g.Text(IDS_COULD_NOT_BE_READ) +
                                             QStringLiteral(": ") +
                                             FormatNumber(engine.m_options, unread, 0, QString());
}
