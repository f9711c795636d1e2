/*
 * Writes a listing as an Explorer-style HTML page whose layout comes from a template in the
 * program folder. The template is split into literal pieces and placeholder pieces, and the
 * placeholders are filled from values prepared before the rows. BeginListing or GetHeader loads
 * the template, prepares the values and emits every piece up to the first files placeholder,
 * streaming the folder tree in parts. The rows then come as script arrays, one per folder and
 * keyed "f" plus the folder id, and GetFooter closes the last array and emits the pieces after the
 * files placeholder. Row state is reset in PrepareHeaderValues, so the rows must follow it.
 * m_bHtmlText, raised by HtmlTextScope, decides whether EscapeText adds script-string escaping to
 * HTML escaping.
 */
#include "writers/html/ExplorerHtmlOutput.h"

#include "model/ListingOptions.h"
#include "model/RunMode.h"
#include "model/ValueFormatting.h"
#include "writers/html/ExplorerIcons.h"
#include "writers/html/HtmlEscape.h"
#include "writers/html/HtmlScripts.h"
#include "writers/html/HtmlStyle.h"

#include <stdexcept>
#include <vector>

namespace {

// Subfolder of the program folder that holds the template, the scripts and the style files.
const QString kFolder = QStringLiteral("/ExplorerMode/");

// Escapes through the base's helpers for HTML text while it lives.
class HtmlTextScope {
public:
    // Remembers the flag's value and restores it on destruction, so nested scopes and early exits
    // leave the flag as they found it.
    explicit HtmlTextScope(bool& flag) : m_flag(flag), m_before(flag) { m_flag = true; }
    ~HtmlTextScope() { m_flag = m_before; }
    HtmlTextScope(const HtmlTextScope&) = delete;
    HtmlTextScope& operator=(const HtmlTextScope&) = delete;

private:
    bool& m_flag;
    bool m_before;
};

QString Blanks(int32_t level) {
    // One space of indent per tree level; a negative level gives none.
    return QString(level > 0 ? level : 0, QLatin1Char(' '));
}

} // namespace

const std::array<QString, CExplorerHtmlOutput::PH_COUNT>& CExplorerHtmlOutput::PlaceholderNames() {
    // Index i is the placeholder whose id is i: LoadExplorerTemplate stores the index as a piece's
    // placeholder, and PieceText looks up m_values by it. Every name ends in "%>", so none is a
    // prefix of another.
    static const std::array<QString, PH_COUNT> names = {
        QStringLiteral("<%HEAD%>"),           QStringLiteral("<%SCRIPTS%>"),
        QStringLiteral("<%STYLES%>"),         QStringLiteral("<%USERSTYLES%>"),
        QStringLiteral("<%TABLEHEADERROW%>"), QStringLiteral("<%HEADER%>"),
        QStringLiteral("<%TREE%>"),           QStringLiteral("<%FOLDERICON%>"),
        QStringLiteral("<%FILEICON%>"),       QStringLiteral("<%FILES%>"),
        QStringLiteral("<%FOOTER%>")};
    return names;
}

CExplorerHtmlOutput::CExplorerHtmlOutput(const ListingOptions& options, FileTime listingTime)
    : CAmHtmlOutput(options, listingTime) {
    // The icons go into the page as base64 text, computed once for each object.
    m_strFolderIcon = QString::fromLatin1(FolderIconPng().toBase64());
    m_strFileIcon = QString::fromLatin1(FileIconPng().toBase64());
}

bool CExplorerHtmlOutput::BeginListing(const CAmListingDescription& listing) {
    // Throws std::runtime_error when a placeholder is missing from the template.
    LoadExplorerTemplate();
    SetListing(listing);
    // The header goes out piece by piece and the folder tree in parts: the tree of a deep folder chain
    // (one indent per level) would be far larger whole, and copied again for the page.
    try {
        PrepareHeaderValues();
        // Emits pieces [0, m_nFilesPiece), everything before the first files placeholder; the rows
        // follow through the row methods.
        EmitPieces(0, m_nFilesPiece, [this](const QString& part) { Write(part); });
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

QString CExplorerHtmlOutput::EscapeText(QString text) const {
    // Outside an HTML scope the text ends up inside a script string literal of a row array, so it
    // is HTML-escaped and then script-escaped; inside an HTML scope it stays HTML.
    const QString html = CAmHtmlOutput::EscapeText(text);
    return m_bHtmlText ? html : EscapeScriptString(html);
}

QString CExplorerHtmlOutput::GetScript() const {
    QString pattern = Options().m_strDatePattern;
    // Positions are taken in the rewritten pattern. Example: "%d.%m.%Y" becomes "%d.%m.YYYY",
    // which gives day 0, month 3 and year 6; a missing field gives -1.
    pattern.replace(QLatin1String("%Y"), QLatin1String("YYYY"));
    const qsizetype year = pattern.indexOf(QLatin1String("YYYY"));
    const qsizetype month = pattern.indexOf(QLatin1String("%m"));
    const qsizetype day = pattern.indexOf(QLatin1String("%d"));
    return QStringLiteral("<script type=\"text/javascript\">\n") +
           QStringLiteral("var yearPosition = %1;var monthPosition = %2;var dayPosition = %3;")
               .arg(year)
               .arg(month)
               .arg(day) +
           (Options().m_bLinksInsideListing ? QStringLiteral("var shouldActivateKey = true;\n")
                                            : QStringLiteral("var shouldActivateKey = false;\n")) +
           QStringLiteral("</script>\n");
}

void CExplorerHtmlOutput::LoadExplorerTemplate() {
    m_strTemplate = ReadProgramTextFile(m_strProgramFolder + kFolder + QStringLiteral("Template.html"));
    m_pieces.clear();
    const auto& names = PlaceholderNames();
    std::array<bool, PH_COUNT> found{};
    bool filesFound = false;
    qsizetype literalStart = 0;
    qsizetype at = 0;
    // Scans for "<%". One that starts no known name is stepped over by two characters and stays
    // part of the literal text around it.
    while ((at = m_strTemplate.indexOf(QLatin1String("<%"), at)) >= 0) {
        int which = -1;
        for (int i = 0; i < PH_COUNT; ++i) {
            if (QStringView(m_strTemplate).mid(at).startsWith(names[static_cast<size_t>(i)])) {
                which = i;
                break;
            }
        }
        if (which < 0) {
            at += 2;
            continue;
        }
        // The literal text since the last placeholder becomes a piece of its own, placed before
        // the placeholder.
        if (at > literalStart)
            m_pieces.push_back({-1, m_strTemplate.mid(literalStart, at - literalStart)});
        // Only the first files placeholder marks the split between header and footer; a later one
        // stays an ordinary piece, which PieceText writes as its own name.
        if (which == PH_FILES && !filesFound) {
            filesFound = true;
            m_nFilesPiece = m_pieces.size();
        }
        m_pieces.push_back({which, QString()});
        found[static_cast<size_t>(which)] = true;
        at += names[static_cast<size_t>(which)].size();
        literalStart = at;
    }
    if (literalStart < m_strTemplate.size())
        m_pieces.push_back({-1, m_strTemplate.mid(literalStart)});
    // Every placeholder must appear at least once, or the template is refused.
    for (bool present : found) {
        if (!present)
            throw std::runtime_error("Invalid template!");
    }
}

const QString& CExplorerHtmlOutput::PieceText(const Piece& piece) const {
    if (piece.placeholder < 0)
        return piece.text;
    // The files placeholder has no value because the rows take its place, so any further
    // occurrence is written literally.
    if (piece.placeholder == PH_FILES)
        return PlaceholderNames()[static_cast<size_t>(piece.placeholder)];
    return m_values[static_cast<size_t>(piece.placeholder)];
}

void CExplorerHtmlOutput::EmitPieces(size_t from, size_t to,
                                     const std::function<void(const QString&)>& sink) const {
    for (size_t i = from; i < to && i < m_pieces.size(); ++i) {
        // The tree is never held in m_values; it is produced folder by folder and handed to sink
        // in parts.
        if (m_pieces[i].placeholder == PH_TREE)
            EmitTree(sink);
        else
            sink(PieceText(m_pieces[i]));
    }
}

QString CExplorerHtmlOutput::FillPieces(size_t from, size_t to) const {
    QString out;
    EmitPieces(from, to, [&out](const QString& part) { out += part; });
    return out;
}

void CExplorerHtmlOutput::PrepareHeaderValues() {
    const ListingOptions& o = Options();
    // Resets the row state so that a new listing in the same object starts with no folder array
    // open.
    m_nRowCount = 0;
    m_bNoFolderYet = true;
    m_bFirstRowInFolder = true;
    m_nOpenFolderId = 0;

    // The head, header and footer values are HTML in the page, not script strings, so EscapeText
    // must not add script escaping here.
    HtmlTextScope html(m_bHtmlText);
    m_values[PH_HEAD] = QStringLiteral("<meta charset=\"") + EscapeHtmlAttribute(GetCharsetName()) +
                        QStringLiteral("\">\n<title>") + EscapeHtmlAttribute(GetTitle()) +
                        QStringLiteral("</title>\n");
    m_values[PH_SCRIPTS] = EmbedScripts(kFolder);
    m_values[PH_STYLES] = BuildExplorerStyles();
    m_values[PH_USERSTYLES] = GetUserStyleSheet(o);
    m_values[PH_TABLEHEADERROW] = GetColumnNamesRow();
    // This is the same condition as the title line count in BuildExplorerStyles, so the header div
    // exists exactly when its height is set.
    const bool titleRow = !o.m_strTitle.isEmpty() || o.m_bProgramInfoInHeader ||
                          (o.m_bDisplaySummary && o.m_nSummaryPosition == 0);
    m_values[PH_HEADER] =
        titleRow ? QStringLiteral("<div id=\"header\">\n") + GetTitleRowText() + QStringLiteral("</div>\n")
                 : QString();
    m_values[PH_FOLDERICON] = m_strFolderIcon;
    m_values[PH_FILEICON] = m_strFileIcon;
    // The summary is known before the rows, so a footer placed above the file arrays is filled too.
    m_values[PH_FOOTER] = GetFooterText();
}

QString CExplorerHtmlOutput::GetHeader() {
    // Takes the same steps as BeginListing, but returns the header, tree included, whole as one
    // string.
    LoadExplorerTemplate();
    PrepareHeaderValues();
    return FillPieces(0, m_nFilesPiece);
}

QString CExplorerHtmlOutput::BuildExplorerStyles() const {
    const ListingOptions& o = Options();
    const HtmlElementStyle& header = o.m_htmlStyles[HTML_HEADER];
    // Pixel height of one header line: the font size in points times 1.4, scaled from 72 to the
    // screen's dpi. Example: 10 pt at 96 dpi gives 18.666667 px, so two title lines make the
    // header 37.333333 px high and #main starts there.
    const double lineHeight = header.m_nFontSize * 1.4 * m_listing.m_nScreenDpi / 72;
    const int titleLines = (o.m_strTitle.isEmpty() ? 0 : 1) + (o.m_bProgramInfoInHeader ? 1 : 0) +
                           (o.m_bDisplaySummary && o.m_nSummaryPosition == 0 ? 1 : 0);

    QString css = EmbedStyleFiles(m_strProgramFolder + kFolder);
    css += QStringLiteral("<style type=\"text/css\">\n");
    if (titleLines > 0) {
        const QString height = QString::asprintf("%f", titleLines * lineHeight);
        css += QStringLiteral("#header{height: ") + height + QStringLiteral("px;}\n#main{top: ") + height +
               QStringLiteral("px;}\n");
    } else {
        css += QStringLiteral("#main{top: 0;}\n");
    }
    // Position 1 puts the summary in a footer line below #main; any other position lets #main
    // reach down to the bottom.
    if (o.m_bDisplaySummary && o.m_nSummaryPosition == 1) {
        const QString height = QString::asprintf("%f", lineHeight);
        css += QStringLiteral("#footer{height: ") + height + QStringLiteral("px;}\n#main{bottom: ") + height +
               QStringLiteral("px;}\n");
    } else {
        css += QStringLiteral("#main{bottom: 0;}\n");
    }
    css += GetBodyStyle(o);
    auto element = [&o](HtmlElement which) {
        const HtmlElementStyle& s = o.m_htmlStyles[which];
        return FormatElementStyle(s.m_clrBackground, s.m_clrText, s.m_font,
                                  static_cast<uint32_t>(s.m_nFontSize));
    };
    css += QStringLiteral("#header,#footer{") + element(HTML_HEADER) + QStringLiteral("}\n");
    css += QStringLiteral("span.fancytree-title{") + element(HTML_DIRECTORY) + QStringLiteral("}\n");
    css += QStringLiteral("td, td a{") + element(HTML_ODD_ROW) + QStringLiteral("}\n");
    css += QStringLiteral(".e td, .e td a{") + element(HTML_EVEN_ROW) + QStringLiteral("}\n");

    const ColumnCells cells(m_listing.m_columns);
    const int pathParts = PathPartCount();
    // Column styles for the odd rows, and under ".e" for the even rows, each with its row's text
    // colour; the third call passes no colour.
    css += GetColumnStyles(cells, o, pathParts, QString(), o.m_htmlStyles[HTML_ODD_ROW].m_clrText, false);
    css += GetColumnStyles(cells, o, pathParts, QStringLiteral(".e"), o.m_htmlStyles[HTML_EVEN_ROW].m_clrText,
                           false);
    css += GetColumnStyles(cells, o, pathParts, QString(), std::nullopt, true);

    const QString width = QString::number(o.m_nFrameWidth);
    css += QStringLiteral("#main,.splitter-resizebar,th{border-color: #") + HtmlColorText(o.m_clrFrame) +
           QStringLiteral(";}\n");
    // The frame width borders #main at top and bottom and the resize bar on its right.
    css += QStringLiteral("#main{border-width: ") + width + QStringLiteral("px 0 ") + width +
           QStringLiteral("px 0;}\n");
    css += QStringLiteral(".splitter-resizebar{border-width: 0 ") + width + QStringLiteral("px 0 0;}\n");
    css += QStringLiteral("tr.colnames th{") + element(HTML_COLUMN_NAMES) + QStringLiteral("}\n");
    css += QStringLiteral("</style>\n");
    return css;
}

QString CExplorerHtmlOutput::GetTreeNodeName(const QString& path, bool endWithSeparator) {
    // The root keeps its "/", and other paths give their last component. Example: "/home/docs"
    // gives "docs", or "docs/" with endWithSeparator.
    if (path == QLatin1String("/"))
        return path;
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (endWithSeparator)
        name += QLatin1Char('/');
    return name;
}

QString CExplorerHtmlOutput::FormatTreeItem(const CAmFolderNode& folder) const {
    const ListingOptions& o = Options();
    QString name = GetTreeNodeName(folder.m_strPath, o.m_bEndDirsWithSeparator != 0);
    // The file count is formatted the way a byte count would be, using the listing's number
    // options.
    if (o.m_bFileCountInDirRow)
        name += QStringLiteral(" (") +
                FormatSize(Options(), static_cast<uint64_t>(folder.m_nFileCount), SizeBytes, 0, false) +
                QLatin1Char(')');
    // A mount point plays the part of a drive's root.
    if (o.m_bVolumeLabelForDrives && folder.m_bVolumeRoot)
        name += QStringLiteral(" (") + folder.m_strVolumeLabel + QLatin1Char(')');
    // The tree is HTML, not a script string.
    return Blanks(folder.m_nLevel) + QStringLiteral("<li id=\"%1\">").arg(folder.m_nId) +
           EscapeHtmlText(name) + QLatin1Char('\n');
}

void CExplorerHtmlOutput::EmitTree(const std::function<void(const QString&)>& sink) const {
    HtmlTextScope html(m_bHtmlText);
    // Handed on in parts of whole lines, so that no character pair is cut.
    constexpr qsizetype kPartCharacters = 1 << 20;
    QString part;
    const auto flushIfLarge = [&] {
        if (part.size() >= kPartCharacters) {
            sink(part);
            part.clear();
        }
    };
    // Each top-level node is walked on its own, sharing the one part buffer.
    if (m_listing.m_pFolderTree)
        for (const CAmFolderNode& folder : *m_listing.m_pFolderTree)
            AppendTreeFolder(folder, part, flushIfLarge);
    if (!part.isEmpty())
        sink(part);
}

void CExplorerHtmlOutput::AppendTreeFolder(const CAmFolderNode& top, QString& tree,
                                           const std::function<void()>& written) const {
    const ListingOptions& o = Options();
    // The folders whose lists may be open, on a stack of their own: a tree may be deeper than the
    // thread's stack would take. A folder's list is opened with its first child: a folder whose children
    // are all beyond the group level gets none, so that no empty list is written.
    struct OpenFolder {
        const CAmFolderNode* folder;
        size_t nextChild;
        bool listOpened;
    };
    // Depth-first walk: each entry remembers the next child to visit and whether its <ul> has been
    // written.
    std::vector<OpenFolder> open;
    const auto enter = [&](const CAmFolderNode& folder) {
        // With grouping on, a folder deeper than the group level is skipped along with its whole
        // subtree, because it is never pushed.
        if (o.m_bGroupDirs &&
            static_cast<uint32_t>(folder.m_nLevel) > static_cast<uint32_t>(o.m_nGroupDirsLevel))
            return;
        // The parent's <ul> is written only on entering its first shown child. Example: a folder
        // whose children all lie beyond the group level writes no <ul> and no </ul>.
        if (!open.empty() && !open.back().listOpened) {
            tree += Blanks(open.back().folder->m_nLevel) + QStringLiteral("<ul>\n");
            open.back().listOpened = true;
        }
        tree += FormatTreeItem(folder);
        written();
        open.push_back({&folder, 0, false});
    };
    enter(top);
    while (!open.empty()) {
        // The reference is taken afresh on each pass: enter's push_back may move the elements, so
        // it is not used after that call.
        OpenFolder& current = open.back();
        if (current.nextChild < current.folder->m_children.size()) {
            enter(current.folder->m_children[current.nextChild++]);
            continue;
        }
        // Once all children have been visited, the list is closed if one was opened and the folder
        // is dropped.
        if (current.listOpened) {
            tree += Blanks(current.folder->m_nLevel) + QStringLiteral("</ul>\n");
            written();
        }
        open.pop_back();
    }
}

QString CExplorerHtmlOutput::GetFolderRow(const CAmListingRow& row) {
    UseRow(row);
    return ExplorerFolderRow(row.m_nId);
}

QString CExplorerHtmlOutput::ExplorerFolderRow(int64_t folderId) {
    // Starts the array for folderId, and every folder but the first also closes the array before
    // it. Example: folders 5 and then 9 give "f5:[" and then "],\nf9:[".
    QString row = QStringLiteral("f%1:[\n").arg(folderId);
    if (m_bNoFolderYet)
        m_bNoFolderYet = false;
    else
        row.prepend(QStringLiteral("],\n"));
    // The next file row starts the array without a leading comma, and ExplorerFileRow compares its
    // own folder with m_nOpenFolderId.
    m_bFirstRowInFolder = true;
    m_nOpenFolderId = folderId;
    return row;
}

QString CExplorerHtmlOutput::GetFileRow(const CAmListingRow& row) {
    UseRow(row);
    return ExplorerFileRow(row.m_nId, row.m_nDisplayFolderId, row.IsSubfolder());
}

QString CExplorerHtmlOutput::ExplorerFileRow(int64_t recordId, int64_t displayFolderId, bool subdirectory) {
    ++m_nRowCount;
    const int32_t mode = m_listing.m_nRunMode;
    // The row count limits only previews: row kPreviewRowLimit becomes the truncation note, and
    // every later row is empty.
    const bool limited = Options().m_bLimitHtmlPreview && (mode == RUN_PREVIEW || mode == RUN_PRINT_PREVIEW);
    if (limited && m_nRowCount > kPreviewRowLimit)
        return {};

    // Without a folder row (no "Directory rows"), the file's own folder opens its array.
    QString row;
    // A folder id of 0 or below never opens an array here.
    if (displayFolderId > 0 && displayFolderId != m_nOpenFolderId)
        row = ExplorerFolderRow(displayFolderId);
    if (!m_bFirstRowInFolder)
        row += QStringLiteral(",\n");
    m_bFirstRowInFolder = false;
    if (limited && m_nRowCount == kPreviewRowLimit)
        return row + QStringLiteral("[\"") + EscapeScriptString(m_listing.m_strPreviewTruncated) +
               QStringLiteral("\"]");

    // A leading 0 marks a subfolder and a leading 1 marks a file.
    row += subdirectory ? QStringLiteral("[0,") : QStringLiteral("[1,");
    for (int id = 0; id < COLUMN_COUNT; ++id) {
        // Texts are built per column id first and emitted later in display order; a hidden column
        // leaves an empty text.
        QString& out = m_columnTexts[static_cast<size_t>(id)];
        out.clear();
        if (!Column(id).IsShown())
            continue;
        if (id == COL_NAME) {
            QString name;
            {
                // The Name cell with its link is HTML; the whole of it goes into the string.
                HtmlTextScope html(m_bHtmlText);
                name = GetLinkedName(recordId, false);
            }
            out = QLatin1Char('\'') + EscapeScriptString(name) + QStringLiteral("',");
        } else if (id == COL_PATH) {
            // The path column may produce several cells, each quoted and ended with a comma.
            out = BuildPathCells([this](const QString& part) {
                return QLatin1Char('\'') + EscapeText(part) + QStringLiteral("',");
            });
        } else {
            out = QLatin1Char('\'') + EscapeText(Cell(id).m_strText) + QStringLiteral("',");
        }
    }
    // DisplayId maps a display position to a column id, and positions without a valid id add
    // nothing.
    for (int position = 0; position < COLUMN_COUNT; ++position) {
        const int id = DisplayId(position);
        if (id >= 0 && id < COLUMN_COUNT)
            row += m_columnTexts[static_cast<size_t>(id)];
    }
    // Drops the comma after the last cell; when no cell is shown, it drops the one after the 0 or
    // 1.
    row.chop(1);
    return row + QLatin1Char(']');
}

QString CExplorerHtmlOutput::GetFooterText() const {
    const ListingOptions& o = Options();
    // Only a summary placed at the bottom (position 1) gets a footer, and its text is
    // HTML-escaped.
    if (!o.m_bDisplaySummary || o.m_nSummaryPosition != 1)
        return {};
    return QStringLiteral("<div id=\"footer\">\n") + EscapeHtmlText(m_listing.m_strSummaryLine) +
           QStringLiteral("\n</div>\n");
}

QString CExplorerHtmlOutput::GetFooter() {
    // The last folder array is still open if any folder row, or any file's own folder, started
    // one.
    QString footer = m_bNoFolderYet ? QString() : QStringLiteral("]\n");
    // The line feed that ends the template's "<%FILES%>" line is part of the cut.
    size_t next = m_nFilesPiece + 1;
    if (next < m_pieces.size() && m_pieces[next].placeholder < 0 &&
        m_pieces[next].text.startsWith(QLatin1Char('\n'))) {
        footer += m_pieces[next].text.mid(1);
        ++next;
    }
    return footer + FillPieces(next, m_pieces.size());
}
