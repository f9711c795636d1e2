#include "writers/text/CsvOutput.h"

#include "engine/rows/CellFormatting.h"
#include "engine/rows/ListingSummary.h"
#include "engine/rows/Placeholders.h"
#include "engine/run/ListingEngine.h"
#include "model/Globals.h"
#include "platform/FileNameCodec.h"

CAmCsvOutput::CAmCsvOutput(CAmListingEngine& engine) : CAmOutput(engine) {
    m_strDefaultExtension = QStringLiteral(".csv");
}

bool CAmCsvOutput::Write(const QString& text) {
    return m_file.Write(text, true);
}

QString CAmCsvOutput::QuoteCsvField(const QString& raw) const {
    const QString& separator = Options().m_strCsvSeparator;
    if (raw.isEmpty())
        return separator;
    // One pass finds the quotes, what needs quoting and any surrogate; only a text with surrogates is
    // scanned again once its lone ones are replaced.
    const char16_t first = separator.isEmpty() ? u'"' : separator.front().unicode();
    qsizetype quotes = 0;
    bool needsQuotes = separator.isEmpty();
    bool surrogates = false;
    const auto scan = [&](const QString& text) {
        const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
        const qsizetype n = text.size();
        quotes = 0;
        needsQuotes = separator.isEmpty();
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t c = units[i];
            if (c == u'"')
                ++quotes;
            else if (c == first || c == u'\n' || c == u'\r')
                needsQuotes = true;
            else if (c >= 0xD800 && c <= 0xDFFF)
                surrogates = true;
        }
    };
    scan(raw);
    const QString value = surrogates ? ReplaceLoneSurrogates(raw) : raw;
    if (surrogates)
        scan(value);
    const char16_t* units = reinterpret_cast<const char16_t*>(value.utf16());
    const qsizetype n = value.size();
    QString field;
    if (!needsQuotes && quotes == 0) {
        field.reserve(separator.size() + n);
        field.append(separator).append(value);
        return field;
    }
    field.reserve(separator.size() + n + quotes + 2);
    field.append(separator).append(QLatin1Char('"'));
    if (quotes == 0) {
        field.append(value);
    } else {
        for (qsizetype i = 0; i < n; ++i) {
            if (units[i] == u'"')
                field.append(QLatin1Char('"'));
            field.append(QChar(units[i]));
        }
    }
    field.append(QLatin1Char('"'));
    return field;
}

QString CAmCsvOutput::BuildCsvRow(int depth) {
    const ListingOptions& o = Options();
    for (int i = 0; i < COLUMN_COUNT; ++i) {
        m_columnTexts[i].clear();
        CColumnCell& cell = Cell(i);
        if (!cell.m_bEnabled)
            continue;
        if (i == COL_NAME && depth >= 0) {
            QString name = BuildNameCell();
            if (o.m_bDrawDirsTree)
                name.prepend(QString(2 * depth, QLatin1Char(' ')));
            // Line breaks in names are data: they stay line feeds inside the quoted field.
            m_columnTexts[i] = CAmOutputFile::KeepLineFeeds(QuoteCsvField(name));
        } else if (i == COL_PATH) {
            // The rows of a folder share their path: its fields are built once for them.
            const QString& path = cell.m_strText;
            const int depth = m_pEngine->m_counters.m_nMaxDisplayDepth;
            if (!m_bPathFieldsKept || path != m_strKeptPath || depth != m_nKeptPathDepth) {
                m_strKeptPathFields = BuildPathCells([this](const QString& part) {
                    return CAmOutputFile::KeepLineFeeds(QuoteCsvField(part));
                });
                m_strKeptPath = path;
                m_nKeptPathDepth = depth;
                m_bPathFieldsKept = true;
            }
            m_columnTexts[i] = m_strKeptPathFields;
        } else if ((i == COL_COUNT || i == COL_VOLUME_LABEL) && cell.m_strText.startsWith(QLatin1Char('('))) {
            m_columnTexts[i] = QuoteCsvField(cell.m_strText.mid(1, cell.m_strText.size() - 2));
        } else if ((i == COL_EXTENSION && !o.m_bExtensionSeparateColumn) ||
                   (i == COL_NUMBER && !o.m_bNumberSeparateColumn)) {
            continue;
        } else {
            cell.m_strText = cell.m_strText.trimmed();
            QString field = QuoteCsvField(cell.m_strText);
            field.replace(QLatin1Char('\n'), QLatin1Char(' '));
            m_columnTexts[i] = field;
        }
    }
    // The first field's separator is left out.
    QString line;
    AppendColumnTexts(line);
    return line;
}

QString CAmCsvOutput::GetHeader() {
    const ListingOptions& o = Options();
    CAmListingEngine& e = *m_pEngine;
    QString header;
    if (!o.m_strTitle.isEmpty())
        header += ReplaceLoneSurrogates(ExpandPlaceholders(e.m_settings, e.m_counters)) + QLatin1Char('\n');
    if (o.m_bProgramInfoInHeader)
        header += Globals().Text(IDS_GENERATED_ON) + QLatin1Char(' ') +
                  FormatListingDateTime(e.m_settings.m_options, e.m_counters.m_ftListingTime) +
                  QLatin1Char(' ') + Globals().Text(IDS_BY) + QStringLiteral(" Ambrelon v" AM_VERSION "\n");
    if (o.m_bDisplaySummary && o.m_nSummaryPosition == 0)
        header += e.m_counters.m_strSummary[SUMMARY_LINE] + QLatin1Char('\n');
    if (o.m_bColumnNamesInHeader)
        header += BuildCsvRow(-1);
    return header;
}

QString CAmCsvOutput::GetFooter() {
    const ListingOptions& o = Options();
    if (o.m_bDisplaySummary && o.m_nSummaryPosition == 1)
        return m_pEngine->m_counters.m_strSummary[SUMMARY_LINE] + QLatin1Char('\n');
    return QString();
}

QString CAmCsvOutput::GetFileRow(const CAmListingRow& row) {
    // The depth only indents the names of a tree listing.
    if (!Options().m_bDrawDirsTree)
        return BuildCsvRow(0);
    return BuildCsvRow(row.m_nLevel + 1);
}

QString CAmCsvOutput::GetFolderRow(const CAmListingRow& row) {
    return BuildCsvRow(row.m_nLevel);
}
