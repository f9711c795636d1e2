/*
 * Builds CSV text: optional header lines, then one line per folder and file row with one field per
 * enabled column in display order. BuildCsvRow clears the shared line buffer, asks AppendField for
 * each column's field and then drops the first field's leading separator. AppendField passes each
 * field, with its separator in front, to AppendCsvField, choosing per column how line feeds are
 * treated. Path fields are kept between rows and rebuilt only when the path text or the maximum
 * display depth changes. GetFileRow and GetFolderRow call UseRow before building, so the cells
 * read belong to that row.
 */
#include "writers/text/CsvOutput.h"

#include "model/ListingOptions.h"
#include "platform/FileNameCodec.h"
#include "platform/ListingMark.h"
#include "writers/text/CsvField.h"

CAmCsvOutput::CAmCsvOutput(const ListingOptions& options, FileTime listingTime)
    : CAmOutput(options, listingTime) {
    m_strDefaultExtension = QStringLiteral(".csv");
}

bool CAmCsvOutput::Write(const QString& text) {
    return m_file.Write(text, true);
}

void CAmCsvOutput::WriteListingMark() {
    Write(ListingMarkText(ListingMarkForm::QuotedBlanks));
}

// Some columns add no field at all, not even an empty one, so a row can hold fewer fields than
// there are enabled columns.
void CAmCsvOutput::AppendField(int id, int depth) {
    const ListingOptions& o = Options();
    const QString& separator = o.m_strCsvSeparator;
    const CColumnCell& cell = Cell(id);
    // Depth -1 marks the column-name line, so its Name caption goes to the general branch at the
    // end and is trimmed like any other header text.
    if (id == COL_NAME && depth >= 0) {
        m_name.truncate(0);
        // Tree indentation is two blanks per level: depth 3 gives six blanks in front of the name.
        if (o.m_bDrawDirsTree)
            m_name.fill(QLatin1Char(' '), 2 * depth);
        AppendNameCell(m_name);
        // Line breaks in names are data: they stay line feeds inside the quoted field.
        AppendCsvField(m_line, separator, m_name, CsvLineFeeds::Marked);
    } else if (id == COL_PATH) {
        // The rows of a folder share their path: its fields are built once for them.
        const QString& path = cell.m_strText;
        const int depth = m_listing.m_nMaxDisplayDepth;
        // The flag makes the first row always build, even when its path and depth match the empty
        // initial key.
        if (!m_bPathFieldsKept || path != m_strKeptPath || depth != m_nKeptPathDepth) {
            // Each path part becomes a complete field with its own leading separator, so the
            // joined result can be appended to the line as it is.
            m_strKeptPathFields = BuildPathCells([&separator](const QString& part) {
                QString field;
                AppendCsvField(field, separator, part, CsvLineFeeds::Marked);
                return field;
            });
            m_strKeptPath = path;
            m_nKeptPathDepth = depth;
            m_bPathFieldsKept = true;
        }
        m_line += m_strKeptPathFields;
    } else if ((id == COL_COUNT || id == COL_VOLUME_LABEL) && cell.m_strText.startsWith(QLatin1Char('('))) {
        // Only the outer characters are dropped: "(12)" becomes the field 12.
        AppendCsvField(m_line, separator, QStringView(cell.m_strText).mid(1, cell.m_strText.size() - 2),
                       CsvLineFeeds::AsData);
    } else if ((id == COL_EXTENSION && !o.m_bExtensionSeparateColumn) ||
               (id == COL_NUMBER && !o.m_bNumberSeparateColumn)) {
        // Extension and number shown inside another column get no field of their own.
        return;
    } else {
        // Other cells are trimmed, and any line feeds inside them become blanks.
        AppendCsvField(m_line, separator, QStringView(cell.m_strText).trimmed(), CsvLineFeeds::AsBlanks);
    }
}

QString CAmCsvOutput::BuildCsvRow(int depth) {
    // Built in one buffer, which keeps its room from row to row.
    m_line.truncate(0);
    bool first = true;
    for (int position = 0; position < COLUMN_COUNT; ++position) {
        const int id = DisplayId(position);
        // Display positions without a valid id, and disabled columns, add nothing.
        if (id < 0 || id >= COLUMN_COUNT || !Column(id).m_bEnabled)
            continue;
        AppendField(id, depth);
        // The first field's separator is left out.
        if (first && !m_line.isEmpty()) {
            m_line.remove(0, 1);
            first = false;
        }
    }
    m_line += QLatin1Char('\n');
    return m_line;
}

QString CAmCsvOutput::GetHeader() {
    const ListingOptions& o = Options();
    QString header;
    if (!o.m_strTitle.isEmpty())
        header += ShowUndecodableBytes(m_listing.m_strTitle) + QLatin1Char('\n');
    if (o.m_bProgramInfoInHeader)
        header += m_listing.m_strGeneratedOn + QLatin1Char(' ') + m_listing.m_strListingTime +
                  QLatin1Char(' ') + m_listing.m_strBy + QStringLiteral(" Ambrelon v" AM_VERSION "\n");
    if (o.m_bDisplaySummary && o.m_nSummaryPosition == 0)
        header += m_listing.m_strSummaryLine + QLatin1Char('\n');
    if (o.m_bColumnNamesInHeader)
        header += BuildCsvRow(-1);
    return header;
}

QString CAmCsvOutput::GetFooter() {
    const ListingOptions& o = Options();
    // The summary goes at the end only for position 1. Other positions leave the footer empty.
    if (o.m_bDisplaySummary && o.m_nSummaryPosition == 1)
        return m_listing.m_strSummaryLine + QLatin1Char('\n');
    return QString();
}

QString CAmCsvOutput::GetFileRow(const CAmListingRow& row) {
    UseRow(row);
    // The depth only indents the names of a tree listing.
    if (!Options().m_bDrawDirsTree)
        return BuildCsvRow(0);
    // Files sit one step below their folder: a file at level 2 is indented as depth 3.
    return BuildCsvRow(row.m_nLevel + 1);
}

QString CAmCsvOutput::GetFolderRow(const CAmListingRow& row) {
    UseRow(row);
    return BuildCsvRow(row.m_nLevel);
}
