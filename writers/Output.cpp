/*
 * Shared state and cell building for every listing writer. SetListing copies the listing
 * description and derives from it the header titles and the per-level widths of a split path. Row
 * texts are then built through Cell, which reads either the column titles or the cells of the row
 * that UseRow selected. Open, Write and Close pass through to the output file, whose close stamps
 * it with the listing time. BeginListing writes the header, EndListing the footer and listing
 * mark, and both turn exceptions into false.
 */
#include "writers/Output.h"

#include "model/ListingOptions.h"
#include "platform/ListingMark.h"

#include <exception>

namespace {

constexpr QChar kSeparator = QLatin1Char('/');

} // namespace

CAmOutput::CAmOutput(const ListingOptions& options, FileTime listingTime)
    : m_options(options), m_ftListingTime(listingTime), m_pCells(m_titles.data()) {
    m_listing.m_pOptions = &options;
}

CAmOutput::~CAmOutput() {
    // A file left open when the writer goes is still finished and stamped with the listing time.
    if (m_file.IsOpen())
        m_file.Close(m_ftListingTime);
}

void CAmOutput::UseRow(const CAmListingRow& row) {
    // Only a pointer to the row's cells is kept, so the row must outlive the texts built from it.
    m_pCells = row.m_pCells;
    m_bSubfolderRow = row.IsSubfolder();
}

void CAmOutput::UseColumnTitles() {
    m_pCells = m_titles.data();
    m_bSubfolderRow = false;
}

CAmColumnWidths CAmOutput::MeasuredWidths() const {
    CAmColumnWidths widths;
    for (int id = 0; id < COLUMN_COUNT; ++id)
        widths.m_columns[static_cast<size_t>(id)] = Column(id).m_nWidth;
    widths.m_pathLevels = m_listing.m_pathLevelWidths;
    return widths;
}

bool CAmOutput::Open(const QString& path, bool appendExtension) {
    const QString target = appendExtension ? path + m_strDefaultExtension : path;
    return m_file.Open(target, Options().m_nEncoding);
}

bool CAmOutput::OpenFile(int fd, const QString& path) {
    return m_file.OpenDescriptor(fd, path, Options().m_nEncoding);
}

bool CAmOutput::Write(const QString& text) {
    return m_file.Write(text);
}

bool CAmOutput::Close() {
    if (!m_file.IsOpen())
        return !m_file.Failed();
    return m_file.Close(m_ftListingTime);
}

void CAmOutput::SetListing(const CAmListingDescription& listing) {
    m_listing = listing;
    for (size_t id = 0; id < m_titles.size(); ++id)
        m_titles[id].m_strText = m_listing.m_columns[id].m_strTitle;
    UseColumnTitles();
    const ListingOptions& o = Options();
    const int depth = m_listing.m_nMaxDisplayDepth;
    CAmListingColumn& path = Column(COL_PATH);
    // With split paths each level gets the title plus its index and a separator: "Path" at depth 3
    // becomes "Path0/Path1/Path2/". Columns merged into the name lose their titles.
    if (o.m_bColumnNamesInHeader) {
        QString& pathTitle = m_titles[COL_PATH].m_strText;
        if (o.m_bSplitPath && depth > 0) {
            const QString name = pathTitle;
            QString levels;
            for (int i = 0; i < depth; ++i)
                levels += name + QString::number(i) + kSeparator;
            pathTitle = levels;
        }
        if (!o.m_bExtensionSeparateColumn)
            m_titles[COL_EXTENSION].m_strText.clear();
        if (!o.m_bPathSeparateColumn)
            pathTitle.clear();
        if (!o.m_bNumberSeparateColumn)
            m_titles[COL_NUMBER].m_strText.clear();
    }

    // Three layouts: the writing pass of auto widths with split paths sums the measured levels, a
    // split path otherwise gets fresh levels, and an unsplit path outside that pass gets one level
    // of the full width.
    const bool writingPassOfAuto = o.m_bAutoColumnWidths && !m_listing.m_bMeasuringPass;
    QList<int32_t>& levels = m_listing.m_pathLevelWidths;
    if (o.m_bSplitPath && writingPassOfAuto) {
        // Each level counts its width plus one separator, less the one after the last: {6, 6, 6}
        // gives 20; no levels gives -1, kept at 0.
        int sum = 0;
        for (int32_t w : levels)
            sum += w + 1;
        sum -= 1;
        path.m_nWidth = sum > 0 ? sum : 0;
    } else if (o.m_bSplitPath) {
        // Depth 0 counts as one level; under auto widths each starts at 1 so the measuring pass
        // can widen it.
        const int entries = depth > 0 ? depth : 1;
        const int32_t width = o.m_bAutoColumnWidths ? 1 : path.m_nWidth / entries;
        levels = QList<int32_t>(entries, width);
    } else if (!writingPassOfAuto) {
        levels = QList<int32_t>(1, path.m_nWidth);
    }
}

bool CAmOutput::BeginListing(const CAmListingDescription& listing) {
    SetListing(listing);
    // An exception from building or writing the header makes the listing fail instead of escaping
    // to the caller.
    try {
        const QString header = GetHeader();
        if (!header.isEmpty())
            Write(header);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool CAmOutput::EndListing() {
    try {
        const QString footer = GetFooter();
        if (!footer.isEmpty())
            Write(footer + QLatin1Char('\n'));
        if (m_listing.m_bListingMarkInside)
            WriteListingMark();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void CAmOutput::WriteListingMark() {
    Write(ListingMarkText(ListingMarkForm::Blanks));
}

void CAmOutput::AppendColumnTexts(QString& line) const {
    // The texts shown, in display order, gathered in one pass over the cells.
    const QString* shown[COLUMN_COUNT];
    int count = 0;
    // Counts the line, every shown text and the line feed, so at most one reservation is made.
    qsizetype length = line.size() + 1;
    for (int position = 0; position < COLUMN_COUNT; ++position) {
        const int id = DisplayId(position);
        // Ids out of range and empty texts are skipped, so the first non-empty text is the one
        // that loses its leading separator: " abc" and " 12" give "abc 12\n".
        if (id < 0 || id >= COLUMN_COUNT || m_columnTexts[id].isEmpty())
            continue;
        shown[count++] = &m_columnTexts[id];
        length += m_columnTexts[id].size();
    }
    // A line of a fixed-width listing asks for the room a reused line has already: reserving it again
    // would reallocate.
    if (line.capacity() < length)
        line.reserve(length);
    for (int i = 0; i < count; ++i)
        line += i == 0 ? QStringView(*shown[i]).mid(1) : QStringView(*shown[i]);
    line += QLatin1Char('\n');
}

QString CAmOutput::BuildPathAndName() const {
    QString text;
    AppendPathAndName(text);
    return text;
}

void CAmOutput::AppendPathAndName(QString& text) const {
    const ListingOptions& o = Options();
    // The path is prepended only when its column is on and not shown separately; "/home" and
    // "a.txt" give "/home/a.txt", while "/" gives "/a" without a doubled separator.
    if (o.m_columnOn[COL_PATH] && !o.m_bPathSeparateColumn) {
        const QString& path = Cell(COL_PATH).m_strText;
        text += path;
        if (!path.endsWith(kSeparator))
            text += kSeparator;
    }
    text += Cell(COL_NAME).m_strText;
}

QString CAmOutput::BuildNameCell() const {
    QString text;
    AppendNameCell(text);
    return text;
}

void CAmOutput::AppendNameCell(QString& text) const {
    const ListingOptions& o = Options();
    // The order is '<', number, path and name, '.' and extension, '>'; the angle brackets go only
    // around subfolder rows.
    const bool surround = m_bSubfolderRow && o.m_bSurroundSubdirs;
    if (surround)
        text += QLatin1Char('<');
    if (!o.m_bNumberSeparateColumn)
        text += Cell(COL_NUMBER).m_strText;
    AppendPathAndName(text);
    const QString& ext = Cell(COL_EXTENSION).m_strText;
    // The extension is added only when its column is shown, it is not a separate column, and the
    // row has one.
    if (Column(COL_EXTENSION).m_bEnabled && !o.m_bExtensionSeparateColumn && !ext.isEmpty()) {
        text += QLatin1Char('.');
        text += ext;
    }
    if (surround)
        text += QLatin1Char('>');
}

QString CAmOutput::BuildFolderNameCell() const {
    QString text = BuildPathAndName();
    const QString& count = Cell(COL_COUNT).m_strText;
    // The count and the volume label each follow after one blank, when their column is shown and
    // the text is not empty.
    if (Column(COL_COUNT).m_bEnabled && !count.isEmpty())
        text += QLatin1Char(' ') + count;
    const QString& label = Cell(COL_VOLUME_LABEL).m_strText;
    if (Column(COL_VOLUME_LABEL).m_bEnabled && !label.isEmpty())
        text += QLatin1Char(' ') + label;
    return text;
}

QString CAmOutput::BuildPathCells(std::function<QString(const QString&)> partCallback) const {
    const ListingOptions& o = Options();
    const int depth = m_listing.m_nMaxDisplayDepth;
    QString result;
    // A leading "//" or "/" is taken off, then put back on the first part; the path is cut at each
    // separator for depth parts, missing parts are empty and anything deeper is dropped.
    if (o.m_bSplitPath && depth > 0) {
        QString p = Cell(COL_PATH).m_strText;
        int prefix = 0;
        if (p.startsWith(QLatin1String("//"))) {
            p.remove(0, 2);
            prefix = 2;
        } else if (p.startsWith(kSeparator)) {
            p.remove(0, 1);
            prefix = 1;
        }
        for (int i = 0; i < depth; ++i) {
            const qsizetype at = p.indexOf(kSeparator);
            QString part = at >= 0 ? p.left(at) : p;
            p = at >= 0 ? p.mid(at + 1) : QString();
            if (i == 0 && prefix > 0)
                part.prepend(QString(prefix, kSeparator));
            result += partCallback(part);
        }
    } else if (o.m_bPathSeparateColumn) {
        result = partCallback(Cell(COL_PATH).m_strText);
    }
    partCallback = nullptr;
    return result;
}
