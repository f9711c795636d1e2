/*
 * Builds the parts of an HTML listing as text for the base output: the page head with charset,
 * title, generated style rules and the user style sheet, a table header, one row per file or
 * folder, and a footer with the optional summary and table-header scripts. GetHeader must run
 * before the rows, because it resets the row count and computes m_strColSpan, which the title row,
 * the preview notice and the footer reuse. Rows take their cell texts from the row handed to
 * UseRow. Folder rows restart the odd/even striping that file rows alternate.
 */
#include "writers/html/HtmlOutput.h"

#include "model/ListingOptions.h"
#include "model/RunMode.h"
#include "platform/ListingMark.h"
#include "writers/html/HtmlEscape.h"
#include "writers/html/HtmlScripts.h"
#include "writers/html/HtmlStyle.h"

#include <algorithm>
#include <initializer_list>

namespace {

const QString kProductName = QStringLiteral("Ambrelon v" AM_VERSION);

// Columns whose header asks the sort script for a date or a number sort.
bool IsDateColumn(int id) {
    return id == 6 || id == 7 || id == 8 || id == 31 || id == 32 || id == 33;
}

bool IsNumberColumn(int id) {
    switch (id) {
    case 5:
    case 35:
    case 36:
    case 41:
    case 42:
    case 43:
    case 44:
    case 45:
    case 47:
    case 48:
    case 49:
    case 51:
    case 62:
    case 63:
    case 64:
    case 66:
    case 70:
    case 71:
    case 72:
    case 73:
    case 82:
        return true;
    default:
        return false;
    }
}

// The IANA name of the character set that "ANSI" output is written in.
QString AnsiCharsetName() {
    // A Windows code page name is turned into its IANA form: "CP1252" becomes "windows-1252". Any
    // other name passes unchanged. The size test keeps at(2) in range.
    const QString name = QString::fromLatin1(CAmOutputFile::AnsiCharset());
    if (name.startsWith(QLatin1String("CP"), Qt::CaseInsensitive) && name.size() > 2 && name.at(2).isDigit())
        return QStringLiteral("windows-") + name.mid(2);
    return name;
}

// Appends the parts with one resize.
void AppendParts(QString& out, std::initializer_list<QStringView> parts) {
    // The total length is summed first, so the string grows once and each part is copied straight
    // into the new room.
    qsizetype length = 0;
    for (QStringView part : parts)
        length += part.size();
    const qsizetype at = out.size();
    out.resize(at + length);
    QChar* end = out.data() + at;
    for (QStringView part : parts)
        end = std::copy(part.begin(), part.end(), end);
}

} // namespace

CAmHtmlOutput::CAmHtmlOutput(const ListingOptions& options, FileTime listingTime)
    : CAmOutput(options, listingTime) {
    m_strDefaultExtension = QStringLiteral(".html");
}

int CAmHtmlOutput::PathPartCount() const {
    int parts = 0;
    // The callback only counts and returns empty text, so the count equals the number of cells
    // BuildPathCells gives in the header and in the rows.
    BuildPathCells([&parts](const QString&) {
        ++parts;
        return QString();
    });
    return parts;
}

QString CAmHtmlOutput::EscapeText(QString text) const {
    return EscapeHtmlText(text);
}

QString CAmHtmlOutput::GetScript() const {
    return FloatTheadReadyScript();
}

QString CAmHtmlOutput::GetCharsetName() const {
    switch (Options().m_nEncoding) {
    case CAmOutputFile::EncodingUtf8:
        return QStringLiteral("UTF-8");
    case CAmOutputFile::EncodingUtf16:
        return QStringLiteral("UTF-16");
    default:
        return AnsiCharsetName();
    }
}

QString CAmHtmlOutput::GetTitle() const {
    // The title option decides, but the text shown is the listing's title.
    if (Options().m_strTitle.isEmpty())
        return kProductName + QStringLiteral(" listing");
    return m_listing.m_strTitle;
}

QString CAmHtmlOutput::GetHeader() {
    const ListingOptions& o = Options();
    // The preview limit counts rows from here, so each new page starts at zero.
    m_nRowCount = 0;
    QString html = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n"
                                  "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=edge\" />");
    html +=
        QStringLiteral("<meta charset=\"") + EscapeHtmlAttribute(GetCharsetName()) + QStringLiteral("\">\n");
    html += QStringLiteral("<title>") + EscapeHtmlAttribute(GetTitle()) + QStringLiteral("</title>\n");
    // These are the same three conditions under which GetTitleRowText adds text, so the row is
    // written only when it has content.
    const bool titleRow = !o.m_strTitle.isEmpty() || o.m_bProgramInfoInHeader ||
                          (o.m_bDisplaySummary && o.m_nSummaryPosition == 0);

    const int pathParts = PathPartCount();
    // A negative level count is passed to the style rules as 0.
    const int32_t levels = m_listing.m_nDisplayedLevels;
    html += QStringLiteral("<style type=\"text/css\">\n");
    html += BuildListingStyleRules(o, ColumnCells(m_listing.m_columns), pathParts,
                                   levels > 0 ? static_cast<uint32_t>(levels) : 0);
    html += QStringLiteral("</style>\n") + GetUserStyleSheet(o);
    html += QStringLiteral("</head>\n<body>\n<table class=\"ambrelontable\">\n");

    // The path column spans pathParts cells. With three shown columns, one of them the path split
    // into 4 parts, the colspan is "6".
    int columns = 0;
    for (int id = 0; id < COLUMN_COUNT; ++id) {
        if (Column(id).IsShown())
            columns += id == COL_PATH ? pathParts : 1;
    }
    m_strColSpan = QString::number(columns);

    html += QStringLiteral("<thead>\n");
    if (titleRow)
        html += QStringLiteral("<tr><th colspan=\"") + m_strColSpan + QStringLiteral("\">") +
                GetTitleRowText() + QStringLiteral("</th></tr>\n");
    html += GetColumnNamesRow() + QStringLiteral("\n</thead>\n");
    // The first row after the header opens as a plain "<tr>".
    m_bNextRowOdd = true;
    return html;
}

QString CAmHtmlOutput::GetTitleRowText() const {
    const ListingOptions& o = Options();
    QString text;
    if (!o.m_strTitle.isEmpty())
        text += EscapeText(m_listing.m_strTitle) + QStringLiteral("<br />");
    if (o.m_bProgramInfoInHeader) {
        // The program's name links to its home page when the program has one.
        const QString name = o.m_strHomePage.isEmpty()
                                 ? QStringLiteral("Ambrelon")
                                 : QStringLiteral("<a href=\"") + EscapeHtmlAttribute(o.m_strHomePage) +
                                       QStringLiteral("\">Ambrelon</a>");
        text += EscapeText(m_listing.m_strGeneratedOn + QLatin1Char(' ') + m_listing.m_strListingTime +
                           QLatin1Char(' ') + m_listing.m_strBy) +
                QLatin1Char(' ') + name + QStringLiteral(" v" AM_VERSION "<br />");
    }
    if (o.m_bDisplaySummary && o.m_nSummaryPosition == 0)
        text += EscapeText(m_listing.m_strSummaryLine) + QLatin1Char('\n');
    return text;
}

QString CAmHtmlOutput::GetColumnNamesRow() const {
    if (!Options().m_bColumnNamesInHeader)
        return {};
    QString row = QStringLiteral("<tr class=\"colnames\">");
    for (int position = 0; position < COLUMN_COUNT; ++position) {
        const int id = DisplayId(position);
        if (id < 0 || id >= COLUMN_COUNT || !Column(id).IsShown())
            continue;
        if (id == COL_PATH) {
            // The path column becomes one header cell per path part, matching the cells of the
            // data rows.
            row += BuildPathCells([this](const QString& part) {
                return QStringLiteral("<th>") + EscapeText(part) + QStringLiteral("</th>");
            });
            continue;
        }
        QString sort;
        if (IsDateColumn(id))
            sort = QStringLiteral(" data-sort-method=\"date\"");
        else if (IsNumberColumn(id))
            sort = QStringLiteral(" data-sort-method=\"number\"");
        row += QStringLiteral("<th") + sort + QLatin1Char('>') + EscapeText(Cell(id).m_strText) +
               QStringLiteral("</th>");
    }
    return row + QStringLiteral("</tr>");
}

bool CAmHtmlOutput::LimitPreviewRows(QString& row) {
    // Every row is counted, even when no preview limit applies.
    ++m_nRowCount;
    const int32_t mode = m_listing.m_nRunMode;
    if (!Options().m_bLimitHtmlPreview || (mode != RUN_PREVIEW && mode != RUN_PRINT_PREVIEW) ||
        m_nRowCount < kPreviewRowLimit)
        return false;
    row.clear();
    // The row that reaches the limit becomes the red notice. Every later row comes back empty, and
    // true tells the caller the row was cut.
    if (m_nRowCount == kPreviewRowLimit)
        row = QStringLiteral("<tr><td colspan=\"") + m_strColSpan +
              QStringLiteral("\" style=\"font-size:16pt;color:red;background-color:white;\">") +
              EscapeText(m_listing.m_strPreviewTruncated) + QStringLiteral("</td></tr>");
    return true;
}

QString CAmHtmlOutput::FormatDataCell(const QString& text) const {
    QString cell;
    AppendDataCell(cell, text);
    return cell;
}

void CAmHtmlOutput::AppendDataCell(QString& out, const QString& text) const {
    AppendParts(out, {u"<td>", EscapeText(text), u"</td>"});
}

void CAmHtmlOutput::AppendFileCell(QString& row, int id, int64_t recordId, uint32_t level) const {
    if (id == COL_NAME) {
        // With the tree drawn, the name cell's class "f<level>" gives the indentation the
        // generated style rules set for that level.
        const QString start = Options().m_bDrawDirsTree ? QStringLiteral("<td class=\"f%1\">").arg(level)
                                                        : QStringLiteral("<td>");
        AppendParts(row, {start, GetLinkedName(recordId, false), u"</td>"});
    } else if (id == COL_PATH) {
        row += BuildPathCells([this](const QString& part) { return FormatDataCell(part); });
    } else {
        AppendDataCell(row, Cell(id).m_strText);
    }
}

QString CAmHtmlOutput::FileRowFor(int64_t recordId, uint32_t level) {
    // Built in a buffer that keeps its room from row to row.
    QString& row = m_rowText;
    row.truncate(0);
    if (LimitPreviewRows(row))
        return row;
    // Rows alternate between plain and class "e", starting plain after the header or a folder row.
    row.append(m_bNextRowOdd ? QLatin1String("<tr>") : QLatin1String("<tr class=\"e\">"));
    for (int position = 0; position < COLUMN_COUNT; ++position) {
        const int id = DisplayId(position);
        if (id >= 0 && id < COLUMN_COUNT && Column(id).IsShown())
            AppendFileCell(row, id, recordId, level);
    }
    row += QLatin1String("</tr>\n");
    m_bNextRowOdd = !m_bNextRowOdd;
    return row;
}

QString CAmHtmlOutput::GetFileRow(const CAmListingRow& row) {
    UseRow(row);
    // The level of the folder the file is listed under is needed for the tree's indentation only.
    uint32_t level = 0;
    // A level of zero or less, or a listing without the tree, gives level 0.
    if (Options().m_bDrawDirsTree && row.m_nLevel > 0)
        level = static_cast<uint32_t>(row.m_nLevel);
    return FileRowFor(row.m_nId, level);
}

QString CAmHtmlOutput::GetFolderRow(const CAmListingRow& row) {
    UseRow(row);
    return FolderRowFor(row.m_nId, static_cast<uint32_t>(row.m_nLevel));
}

QString CAmHtmlOutput::FolderRowFor(int64_t folderId, uint32_t level) {
    QString row;
    if (LimitPreviewRows(row))
        return row;
    const ListingOptions& o = Options();
    // Files listed under this folder start the striping again with a plain row.
    m_bNextRowOdd = true;
    row = QStringLiteral("<tr class=\"d\">");
    // Cells are first built by column id into m_columnTexts, with hidden columns cleared to empty.
    // They are then joined in display order, so a hidden column adds nothing.
    for (int id = 0; id < COLUMN_COUNT; ++id) {
        QString& out = m_columnTexts[static_cast<size_t>(id)];
        out.clear();
        if (!Column(id).IsShown())
            continue;
        if (id == COL_NAME) {
            out = QStringLiteral("<td");
            if (o.m_bDrawDirsTree)
                out += QStringLiteral(" class=\"d%1\"").arg(level);
            if (o.m_bLinksInsideListing)
                out += QStringLiteral(" id=\"%1\"").arg(folderId);
            out += QLatin1Char('>');
            const QString name = EscapeText(BuildFolderNameCell());
            if (o.m_bLinksToDirs)
                out += MakeFileLink(false) + name + QStringLiteral("</a>");
            else
                out += name;
            out += QStringLiteral("</td>");
        } else if (id == COL_PATH) {
            out = BuildPathCells([this](const QString& part) { return FormatDataCell(part); });
        } else {
            out = FormatDataCell(Cell(id).m_strText);
        }
    }
    for (int position = 0; position < COLUMN_COUNT; ++position) {
        const int id = DisplayId(position);
        if (id >= 0 && id < COLUMN_COUNT)
            row += m_columnTexts[static_cast<size_t>(id)];
    }
    return row + QStringLiteral("</tr>\n");
}

QString CAmHtmlOutput::GetEscapedName(bool doubleBackslashes) const {
    QString name = BuildNameCell();
    // Backslashes are doubled before escaping, so the doubled form is what ends up in the escaped
    // text.
    if (doubleBackslashes)
        name.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    return EscapeText(name);
}

QString CAmHtmlOutput::GetLinkedName(int64_t recordId, bool doubleBackslashes) const {
    const ListingOptions& o = Options();
    const QString name = GetEscapedName(doubleBackslashes);
    const bool subdir = m_bSubfolderRow;
    const bool link = subdir ? o.m_bLinksToDirs != 0 : o.m_bLinksToFiles != 0;
    if (!link)
        return name;
    // A subfolder entry jumps to its folder's row inside the page when in-listing links are on.
    // Every other link points at the file or folder on disk.
    const QString start =
        (o.m_bLinksInsideListing && subdir) ? MakeAnchorLink(recordId) : MakeFileLink(doubleBackslashes);
    return start + name + QStringLiteral("</a>");
}

QString CAmHtmlOutput::MakeAnchorLink(int64_t recordId) const {
    return QStringLiteral("<a href=\"#%1\">").arg(recordId);
}

QString CAmHtmlOutput::MakeFileLink(bool doubleBackslashes) const {
    const ListingOptions& o = Options();
    QString link = o.m_bFilePrefixInLinks ? QStringLiteral("file://") : QString();
    const QString& pathText = Cell(COL_PATH).m_strText;
    const int mode = o.m_nPathDisplay;
    // In these path display modes, the path cell's first character is left out of the link.
    const bool relative = mode == 2 || mode == 3 || mode == 5 || mode == 6;
    link += EncodeUrlPath(relative ? pathText.mid(1) : pathText);
    // A path that already ends in a separator (the root) gets no second one: "//" would start a host.
    if (!o.m_bEndPathWithSeparator && !pathText.isEmpty() && !pathText.endsWith(QLatin1Char('/')))
        link += QLatin1Char('/');
    // Names and paths are percent-encoded, so this only matters for a link placed in a script string.
    if (doubleBackslashes)
        link.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    link += EncodeUrlPath(Cell(COL_NAME).m_strText);
    const QString& extension = Cell(COL_EXTENSION).m_strText;
    if (!extension.isEmpty())
        link += QLatin1Char('.') + EncodeUrlPath(extension);
    const QString& pattern = o.m_strLinkPattern;
    // A relative link that starts the address must not read as a scheme ("javascript:..." from a name
    // with a colon); text the pattern puts in front of it decides the start itself.
    const bool linkStarts =
        !pattern.contains(QLatin1String("<LINK>")) || pattern.startsWith(QLatin1String("<LINK>"));
    if (linkStarts && !o.m_bFilePrefixInLinks && !link.startsWith(QLatin1Char('/')))
        link.prepend(QLatin1String("./"));
    if (pattern.contains(QLatin1String("<LINK>"))) {
        QString patterned = pattern;
        // Every "<LINK>" in the pattern is replaced. Without one, the link is used as it stands.
        link = patterned.replace(QLatin1String("<LINK>"), link);
    }
    // The whole link, pattern text included, is escaped for the double-quoted href.
    return QStringLiteral("<a href=\"") + EscapeHtmlAttribute(link) + QStringLiteral("\">");
}

QString CAmHtmlOutput::EmbedScripts(const QString& folder) const {
    // The script files come from the given folder below the program folder. GetScript, which a
    // subclass may override, is appended after them.
    return EmbedScriptFiles(m_strProgramFolder + folder) + GetScript();
}

void CAmHtmlOutput::WriteListingMark() {
    Write(ListingMarkText(ListingMarkForm::Comment));
}

QString CAmHtmlOutput::GetFooter() {
    const ListingOptions& o = Options();
    QString html;
    // Summary position 1 puts the summary line in a tfoot row spanning every column. Position 0
    // puts it in the header instead.
    if (o.m_bDisplaySummary && o.m_nSummaryPosition == 1)
        html += QStringLiteral("<tfoot><tr class=\"bottom\">\n<th colspan=\"") + m_strColSpan +
                QStringLiteral("\">\n") + EscapeText(m_listing.m_strSummaryLine) +
                QStringLiteral("\n</th></tr></tfoot>\n");
    html += QStringLiteral("</table>\n");
    // The table-header scripts are embedded only when the header is to stay locked while
    // scrolling.
    if (o.m_bLockTableHeader)
        html += EmbedScripts(QStringLiteral("/HtmlOutput/"));
    html += QStringLiteral("</body>\n</html>\n");
    return html;
}
