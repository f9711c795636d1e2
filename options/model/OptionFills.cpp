/*
 * Holds the fill functions that the option table attaches to controls which need more than a plain
 * copy. Each function derives one or more listing options from a control's value, or from the
 * state's other controls. The derived options include patterns from format indexes, separators
 * from list indexes, HTML styles from stored element records, and the column order.
 */
#include "options/model/OptionFills.h"

#include "model/Globals.h"
#include "options/model/ColumnList.h"
#include "options/model/HtmlElementRecord.h"
#include "options/model/OptionIds.h"
#include "options/model/OptionTable.h"
#include "platform/FileTime.h"

namespace OptionFills {

void FillTitle(ListingOptions& o, D&, const S& s, int) {
    // Longer titles are cut to kMaxTitle characters.
    o.m_strTitle = s.Value(IDC_TITLE).left(ListingOptions::kMaxTitle);
}

void FillDateFormat(ListingOptions& o, D&, const S&, int v) {
    o.m_nDateFormat = v;
    o.m_strDatePattern = DatePatternForFormat(v);
    // An index with no pattern gets the pattern of format 0, while m_nDateFormat keeps the index
    // as given.
    if (o.m_strDatePattern.isEmpty())
        o.m_strDatePattern = DatePatternForFormat(0);
}

namespace {

QChar DecimalSeparatorOfIndex(int index) {
    return index == 1 ? QChar(u',') : QChar(u'.');
}

} // namespace

void FillTimeFormat(ListingOptions& o, D&, const S& s, int v) {
    // The decimal separator is read from its own control, not from the collected options, so it
    // does not depend on which fill runs first.
    const QChar decimal = DecimalSeparatorOfIndex(s.Int(IDC_DECIMAL_SEPARATOR));
    o.m_nTimeFormat = v;
    // Every index other than 0 and 1 is treated as format 2.
    const int format = v == 0 || v == 1 ? v : 2;
    o.m_strTimePattern = TimePatternForFormat(format, decimal);
    o.m_nTimeWidth = TimeWidthForFormat(format);
}

void FillThousandSeparator(ListingOptions& o, D&, const S&, int v) {
    static const char16_t separators[] = {0, u' ', u',', u'.', u'\''};
    // Index 0 gives the null character, which stands for no separator. Indexes outside 0 to 4 give
    // a blank.
    o.m_chThousandSep = v >= 0 && v < 5 ? QChar(separators[v]) : QChar(u' ');
}

void FillDecimalSeparator(ListingOptions& o, D&, const S&, int v) {
    o.m_chDecimalSep = DecimalSeparatorOfIndex(v);
}

int SortKeyForIndex(bool files, int index) {
    const std::vector<int> columns = ColumnList::SortColumns(files);
    // Index 0, and any index past the sortable columns, means not sorted. Otherwise index 1 is the
    // first sortable column, so if SortColumns gives 0, 2, 5, index 2 selects column 2.
    if (index < 1 || static_cast<size_t>(index) > columns.size())
        return kNotSorted;
    return columns[static_cast<size_t>(index) - 1];
}

bool IsCsvSeparator(const QString& text) {
    // A quote, CR or LF would clash with CSV quoting or line ends, so only another single
    // character is accepted.
    return text.size() == 1 && text != QLatin1String("\"") && text != QLatin1String("\r") &&
           text != QLatin1String("\n");
}

void FillCsvSeparator(ListingOptions& o, D&, const S& s, int) {
    // The tab check box wins over the text. Otherwise the first character is used, and an empty or
    // rejected one falls back to ";".
    const QString separator = s.Value(IDC_CSV_SEPARATOR).left(1);
    if (s.Int(IDC_CSV_TAB) == 1)
        o.m_strCsvSeparator = QStringLiteral("\t");
    else
        o.m_strCsvSeparator = IsCsvSeparator(separator) ? separator : QStringLiteral(";");
}

void FillHtmlBackground(ListingOptions& o, D&, const S& s, int) {
    o.m_clrBackground = static_cast<ColorRef>(S::ParseInteger(s.Value(IDC_HTML_BACKGROUND)));
}

void FillHtmlFrameColor(ListingOptions& o, D&, const S& s, int) {
    o.m_clrFrame = static_cast<ColorRef>(S::ParseInteger(s.Value(IDC_HTML_FRAME_COLOR)));
}

void FillHtmlFrameWidth(ListingOptions& o, D&, const S& s, int) {
    o.m_nFrameWidth = s.Int(IDC_HTML_FRAME_WIDTH);
}

void FillHtmlElementStyle(ListingOptions& o, const S& s, int key) {
    HtmlElement element = HTML_HEADER;
    // Any key other than the four named ones styles the column names.
    switch (key) {
    case IDC_HTML_HEADER:
        element = HTML_HEADER;
        break;
    case IDC_HTML_DIRECTORY:
        element = HTML_DIRECTORY;
        break;
    case IDC_HTML_ODD_ROW:
        element = HTML_ODD_ROW;
        break;
    case IDC_HTML_EVEN_ROW:
        element = HTML_EVEN_ROW;
        break;
    default:
        element = HTML_COLUMN_NAMES;
        break;
    }
    const CAmElementRecord r = CAmElementRecord::Parse(s.Value(key));
    HtmlElementStyle& style = o.m_htmlStyles[element];
    style.m_font.m_strFaceName = r.m_strFaceName;
    style.m_font.m_nHeight = r.m_nHeight;
    style.m_font.m_nWeight = r.m_nWeight;
    style.m_font.m_bItalic = r.m_nItalic != 0;
    style.m_font.m_bUnderline = r.m_nUnderline != 0;
    style.m_font.m_bStrikeOut = r.m_nStrikeOut != 0;
    // The stored logical height is turned into points at the screen dpi; a dpi not above 0 gives
    // 0.
    style.m_nFontSize = r.PointSize(Globals().m_nScreenDpi);
    style.m_clrBackground = r.m_clrBackground;
    style.m_clrText = r.m_clrText;
}

FileTime LocalFileTimeOfSeconds(qint64 seconds) {
    // The pickers hold a local date and time; the engine takes it as a file time without conversion.
    // Times outside what a file time holds (1601 to the end of 30827) take its first or last second.
    constexpr qint64 kFirst = -11644473600, kLast = 910670515199;
    const FileTime latest = FileTimeFromUnixSeconds(kLast);
    // 0 stands for no time and is kept as 0.
    if (seconds == 0 || seconds < kFirst)
        return 0;
    if (seconds > kLast)
        return latest;
    SystemTime local;
    FileTime ft = 0;
    // The instant is broken into local calendar fields, and those fields are read back as if they
    // were UTC.
    if (!FileTimeToLocalSystemTime(FileTimeFromUnixSeconds(seconds), local) ||
        !UtcSystemTimeToFileTime(local, ft))
        return seconds > 0 ? latest : 0; // the zone's offset took it past an end
    return ft;
}

void SetAttribute(FilterOptions& filter, int which, int v) {
    // 0 to 3 pick archive, compressed, hidden and system; any other value sets read-only.
    switch (which) {
    case 0:
        filter.m_nArchive = v;
        break;
    case 1:
        filter.m_nCompressed = v;
        break;
    case 2:
        filter.m_nHidden = v;
        break;
    case 3:
        filter.m_nSystem = v;
        break;
    default:
        filter.m_nReadOnly = v;
        break;
    }
}

void FillColumnOrder(ListingOptions& o, D&, const S& s, int) {
    const std::vector<int> items = ColumnList::ParseItems(s.Value(IDC_COLUMN_LIST));
    for (size_t j = 0; j < items.size(); ++j) {
        const int column = items[j] & 0xFFFF;
        const int align = static_cast<int>(static_cast<unsigned>(items[j]) >> 16);
        // An entry is dropped when its id is not below COLUMN_COUNT or its position is past
        // COLUMN_COUNT. Positions the list does not reach, and the positions of dropped entries,
        // keep their earlier order.
        if (column < COLUMN_COUNT && j < static_cast<size_t>(COLUMN_COUNT)) {
            o.m_columnAlign[static_cast<size_t>(column)] = align;
            o.m_columnOrder[j] = column;
        }
    }
}

} // namespace OptionFills
