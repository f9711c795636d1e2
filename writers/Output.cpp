#include "writers/Output.h"

#include "engine/run/ListingEngine.h"

#include <exception>

namespace {

constexpr QChar kSeparator = QLatin1Char('/');

} // namespace

CAmOutput::CAmOutput(CAmListingEngine& engine) : m_pEngine(&engine), m_pCells(engine.m_row.m_cells.data()) {}

CAmOutput::~CAmOutput() {
    if (m_file.IsOpen())
        m_file.Close(m_pEngine->m_counters.m_ftListingTime);
}

const ListingOptions& CAmOutput::Options() const {
    return m_pEngine->m_settings.m_options;
}

bool CAmOutput::Open(const QString& path, bool appendExtension) {
    const QString target = appendExtension ? path + m_strDefaultExtension : path;
    return m_file.Open(target, Options().m_nEncoding,
                       m_replaceOwnOnly ? CAmOutputFile::ReplaceOwnOnly : CAmOutputFile::Replace);
}

bool CAmOutput::Write(const QString& text) {
    return m_file.Write(text);
}

bool CAmOutput::Close() {
    if (!m_file.IsOpen())
        return !m_file.Failed();
    return m_file.Close(m_pEngine->m_counters.m_ftListingTime);
}

bool CAmOutput::BeginListing() {
    const ListingOptions& o = Options();
    CAmListingEngine& e = *m_pEngine;
    const int depth = e.m_counters.m_nMaxDisplayDepth;
    if (o.m_bColumnNamesInHeader) {
        if (o.m_bSplitPath && depth > 0) {
            const QString name = Cell(COL_PATH).m_strText;
            QString levels;
            for (int i = 0; i < depth; ++i)
                levels += name + QString::number(i) + kSeparator;
            Cell(COL_PATH).m_strText = levels;
        }
        if (!o.m_bExtensionSeparateColumn)
            Cell(COL_EXTENSION).m_strText.clear();
        if (!o.m_bPathSeparateColumn)
            Cell(COL_PATH).m_strText.clear();
        if (!o.m_bNumberSeparateColumn)
            Cell(COL_NUMBER).m_strText.clear();
    }

    const bool writingPassOfAuto = o.m_bAutoColumnWidths && !e.m_row.m_bMeasuringPass;
    QList<int32_t>& levels = e.m_row.m_pathLevelWidths;
    if (o.m_bSplitPath && writingPassOfAuto) {
        int sum = 0;
        for (int32_t w : levels)
            sum += w + 1;
        sum -= 1;
        Cell(COL_PATH).m_nWidth = sum > 0 ? sum : 0;
    } else if (o.m_bSplitPath) {
        const int entries = depth > 0 ? depth : 1;
        const int32_t width = o.m_bAutoColumnWidths ? 1 : Cell(COL_PATH).m_nWidth / entries;
        levels = QList<int32_t>(entries, width);
    } else if (!writingPassOfAuto) {
        levels = QList<int32_t>(1, Cell(COL_PATH).m_nWidth);
    }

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
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void CAmOutput::AppendColumnTexts(QString& line) const {
    // The texts shown, in display order, gathered in one pass over the cells.
    const QString* shown[COLUMN_COUNT];
    int count = 0;
    qsizetype length = line.size() + 1;
    for (int position = 0; position < COLUMN_COUNT; ++position) {
        const int id = Cell(position).m_nDisplayId;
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
    const bool surround = m_pEngine->m_row.m_bCurrentRowIsSubdir && o.m_bSurroundSubdirs;
    if (surround)
        text += QLatin1Char('<');
    if (!o.m_bNumberSeparateColumn)
        text += Cell(COL_NUMBER).m_strText;
    AppendPathAndName(text);
    const CColumnCell& ext = Cell(COL_EXTENSION);
    if (ext.m_bEnabled && !o.m_bExtensionSeparateColumn && !ext.m_strText.isEmpty()) {
        text += QLatin1Char('.');
        text += ext.m_strText;
    }
    if (surround)
        text += QLatin1Char('>');
}

QString CAmOutput::BuildFolderNameCell() const {
    QString text = BuildPathAndName();
    const CColumnCell& count = Cell(COL_COUNT);
    if (count.m_bEnabled && !count.m_strText.isEmpty())
        text += QLatin1Char(' ') + count.m_strText;
    const CColumnCell& label = Cell(COL_VOLUME_LABEL);
    if (label.m_bEnabled && !label.m_strText.isEmpty())
        text += QLatin1Char(' ') + label.m_strText;
    return text;
}

QString CAmOutput::BuildPathCells(std::function<QString(const QString&)> partCallback) const {
    const ListingOptions& o = Options();
    const int depth = m_pEngine->m_counters.m_nMaxDisplayDepth;
    QString result;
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
