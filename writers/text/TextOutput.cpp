/*
 * Renders listing rows as fixed-width text columns. FormatColumns builds one output line per pass:
 * each shown column's cell is fitted by AppendFittedCell into its own buffer in m_columnTexts, and
 * AppendColumnTexts writes the line. Passes repeat while any cell still has text to continue.
 * During the measuring pass nothing is written; AppendFittedCell only grows the column widths, and
 * the split-path level widths in m_listing, that the writing pass then pads to. OneLine turns line
 * breaks and control characters into printable ones before any cell is measured or padded.
 */
#include "writers/text/TextOutput.h"

#include "model/ListingOptions.h"
#include "platform/FileNameCodec.h"

#include <algorithm>

namespace {

// Line breaks inside a cell would break the fixed-width layout; other control characters (C0, DEL and
// C1) show as '?' so that printing the listing cannot drive a terminal.
bool NeedsOneLine(char16_t u) {
    // C0 includes tab, line feed and carriage return; the range up to 0x9F also takes DEL and the
    // C1 controls.
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

// The cell as one line of the width it is written in: bytes of names that are not UTF-8 shown before
// the cell is measured and padded.
QString OneLine(const QString& text) {
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    qsizetype first = 0;
    // A quick scan finds the first unit that needs work. Any surrogate, paired or lone, also sends
    // the text through ShowUndecodableBytes.
    while (first < n && !NeedsOneLine(units[first]) && !QChar::isSurrogate(units[first]))
        ++first;
    if (first == n)
        return text; // shared, not copied
    QString out = ShowUndecodableBytes(text);
    // Line breaks become blanks and other controls become question marks: "a\tb\nc" gives "a?b c".
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t u = out.at(i).unicode();
        if (u == u'\n' || u == u'\r')
            out[i] = QLatin1Char(' ');
        else if (NeedsOneLine(u))
            out[i] = QLatin1Char('?');
    }
    return out;
}

void AppendSpaces(QString& out, qsizetype count) {
    // Blanks are appended in slices of one 64-blank string: a count of 150 appends 64, 64 and then
    // 22.
    static const QString spaces(64, QLatin1Char(' '));
    for (; count > 0; count -= spaces.size())
        out.append(QStringView(spaces).left(std::min(count, spaces.size())));
}

// Appends a blank and text padded with blanks to width (at least its length) by the alignment.
void AppendPadded(QString& out, QStringView text, int width, int alignment) {
    // The cell is sized once and filled in place. Callers pass only text no longer than the width,
    // so missing is never below zero.
    const qsizetype at = out.size();
    const int missing = width - static_cast<int>(text.size());
    out.resize(at + 1 + text.size() + std::max(missing, 0));
    QChar* cell = out.data() + at;
    *cell++ = QLatin1Char(' ');
    if (missing <= 0) {
        std::copy(text.begin(), text.end(), cell);
        return;
    }
    // Right alignment puts all the blanks in front. Centring puts half in front, rounded down:
    // width 10 with 3 characters gives 3 blanks before and 4 after. Any other value aligns left.
    const int before = alignment == 1 ? missing : alignment == 2 ? missing / 2 : 0;
    cell = std::fill_n(cell, before, QLatin1Char(' '));
    cell = std::copy(text.begin(), text.end(), cell);
    std::fill_n(cell, missing - before, QLatin1Char(' '));
}

// Appends text padded with spaces to width by the alignment (0 left, 1 right, 2 centred).
void AppendAligned(QString& out, QStringView text, int width, int alignment) {
    const int missing = width - static_cast<int>(text.size());
    if (missing <= 0) {
        out.append(text);
        return;
    }
    // Same split of blanks as AppendPadded, but without the leading blank cell separator.
    const int before = alignment == 1 ? missing : alignment == 2 ? missing / 2 : 0;
    AppendSpaces(out, before);
    out.append(text);
    AppendSpaces(out, missing - before);
}

// Each tree piece is two characters wide, so every ancestor level adds two columns in front of a
// name.
const QString kBranch = QStringLiteral("\u251C\u2500");
const QString kLastBranch = QStringLiteral("\u2514\u2500");
const QString kBar = QStringLiteral("\u2502 ");

} // namespace

CAmTxtOutput::CAmTxtOutput(const ListingOptions& options, FileTime listingTime)
    : CAmOutput(options, listingTime) {
    m_strDefaultExtension = QStringLiteral(".txt");
}

// In the measuring pass the raw text is returned, so a caller joining several parts measures their
// full length rather than an empty fitted cell.
QString CAmTxtOutput::FitCell(const QString& text, int& lineWidth, int32_t& width, int alignment, int line,
                              bool& continued) const {
    QString cell;
    AppendFittedCell(cell, text, lineWidth, width, alignment, line, continued);
    return MeasuringPass() ? text : cell;
}

void CAmTxtOutput::AppendFittedCell(QString& out, const QString& text, int& lineWidth, int32_t& width,
                                    int alignment, int line, bool& continued) const {
    // Each cell counts its width plus one for its leading blank. In the measuring pass this uses
    // the width as it stood on entry.
    lineWidth += width + 1;
    if (MeasuringPass()) {
        // Returning here before continued can be set makes the measuring pass produce exactly one
        // line per row.
        if (text.size() > width)
            width = static_cast<int32_t>(text.size());
        return;
    }
    if (line == 0 && text.size() <= width) {
        AppendPadded(out, text, width, alignment);
        return;
    }
    // Every non-padded case starts with the single separating blank, then writes exactly width
    // characters.
    out.append(QLatin1Char(' '));
    if (line == 0) {
        // On the first line, a long text is cut to the width: width 5 and "abcdefgh" give "
        // abcde".
        out.append(QStringView(text).left(width));
        // A column without width never continues: it would continue for ever.
        if (Options().m_bWrapColumns && width > 0)
            continued = true;
    } else if (text.size() <= width) {
        // A text that fit on the first line leaves only blanks on the continuation lines.
        AppendSpaces(out, width);
    } else {
        if (width > 0 && text.size() - static_cast<qsizetype>(line + 1) * width > 0)
            continued = true;
        AppendAligned(out, QStringView(text).mid(static_cast<qsizetype>(line) * width, width), width,
                      alignment);
    }
}

// The returned width is that of the last line built. Each line restarts at zero, so the value
// equals the width of every line.
int CAmTxtOutput::FormatColumns(QString& output, const std::function<QString()>& nameCallback) {
    const ListingOptions& o = Options();
    int lineWidth = 0;
    int line = 0;
    bool continued = false;
    do {
        lineWidth = 0;
        continued = false;
        for (int i = 0; i < COLUMN_COUNT; ++i) {
            // Each column's text keeps its room from row to row.
            QString& out = m_columnTexts[i];
            if (!out.isEmpty())
                out.truncate(0);
            CAmListingColumn& cell = Column(i);
            // Hidden columns keep empty buffers and add nothing to the line width.
            if (!cell.IsShown())
                continue;
            const int align = m_listing.Align(i);
            if (i == COL_NAME) {
                AppendFittedCell(out, OneLine(nameCallback()), lineWidth, cell.m_nWidth, align, line,
                                 continued);
            } else if (i == COL_PATH && o.m_bSplitPath) {
                // Each path part is fitted to its own level width, and missing levels start at
                // width 1. The parts' own line widths and continuation flags are ignored, so only
                // the joined cell decides wrapping.
                QList<int32_t>& levels = m_listing.m_pathLevelWidths;
                qsizetype k = 0;
                QString text = BuildPathCells([&](const QString& part) {
                    int ignoredWidth = 0;
                    bool ignoredContinued = false;
                    while (k >= levels.size())
                        levels.append(1);
                    return FitCell(OneLine(part), ignoredWidth, levels[k++], align, line, ignoredContinued);
                });
                // The joined parts begin with the first part's blank; it is removed because
                // AppendFittedCell adds its own leading blank to the whole cell.
                text.remove(0, 1);
                AppendFittedCell(out, text, lineWidth, cell.m_nWidth, align, line, continued);
            } else {
                AppendFittedCell(out, OneLine(Cell(i).m_strText), lineWidth, cell.m_nWidth, align, line,
                                 continued);
            }
        }
        // The line leaves out its first character (the first cell's leading space).
        if (!MeasuringPass())
            AppendColumnTexts(output);
        // Continuation lines reuse the same cell texts with a higher line number, so each pass
        // takes the next width-sized slice.
        ++line;
    } while (continued);
    return lineWidth;
}

QString CAmTxtOutput::GetHeader() {
    const ListingOptions& o = Options();
    QString header;
    if (!o.m_strTitle.isEmpty())
        header += QStringLiteral("# ") + OneLine(m_listing.m_strTitle) + QLatin1Char('\n');
    if (o.m_bProgramInfoInHeader)
        header += QStringLiteral("# ") + m_listing.m_strGeneratedOn + QLatin1Char(' ') +
                  m_listing.m_strListingTime + QLatin1Char(' ') + m_listing.m_strBy +
                  QStringLiteral(" Ambrelon v" AM_VERSION "\n");
    if (o.m_bDisplaySummary && o.m_nSummaryPosition == 0)
        header += QStringLiteral("# ") + OneLine(m_listing.m_strSummaryLine) + QLatin1Char('\n');
    // A blank line separates the comment lines from the column names, but only when there are
    // comment lines.
    if (!header.isEmpty())
        header += QLatin1Char('\n');
    if (o.m_bColumnNamesInHeader)
        FormatColumns(header, [this] { return Cell(COL_NAME).m_strText; });
    return header;
}

QString CAmTxtOutput::GetFooter() {
    const ListingOptions& o = Options();
    if (o.m_bDisplaySummary && o.m_nSummaryPosition == 1)
        return QStringLiteral("\n# ") + OneLine(m_listing.m_strSummaryLine) + QLatin1Char('\n');
    return QString();
}

QString CAmTxtOutput::FolderRowText(const std::function<QString()>& nameCallback) {
    QString lines;
    const int width = FormatColumns(lines, nameCallback);
    const ListingOptions& o = Options();
    if (o.m_bFileRows && !o.m_bDrawDirsTree) {
        // The dashes are one shorter than the line width because the written line leaves out the
        // first cell's leading blank: widths 10, 5 and 8 give 26, so 25 dashes.
        const QString dashes(std::max(0, width - 1), QLatin1Char('-'));
        return dashes + QLatin1Char('\n') + lines + dashes + QLatin1Char('\n');
    }
    return lines;
}

QString CAmTxtOutput::GetFileRow(const CAmListingRow& row) {
    UseRow(row);
    // Built in buffers that keep their room from row to row.
    m_rowText.truncate(0);
    // The callback runs once per output line of a wrapped row, which is why the name buffer is
    // cleared each time.
    FormatColumns(m_rowText, [this, &row] {
        m_name.truncate(0);
        AppendNameCell(m_name);
        if (Options().m_bDrawDirsTree)
            DrawTreePrefix(row.m_treeBranches, m_name);
        return m_name;
    });
    return m_rowText;
}

QString CAmTxtOutput::GetFolderRow(const CAmListingRow& row) {
    UseRow(row);
    const bool tree = Options().m_bDrawDirsTree != 0;
    return FolderRowText([&] {
        // The folder's name cell gets the same tree prefix as files when a tree is drawn.
        QString name = BuildFolderNameCell();
        if (tree)
            DrawTreePrefix(row.m_treeBranches, name);
        return name;
    });
}

// Pieces are prepended, so the first entry lands next to the name and later ones further left. The
// entries true, false, true give a bar, two blanks, then the branch, then the name.
void CAmTxtOutput::DrawTreePrefix(const std::vector<bool>& branches, QString& name) {
    if (branches.empty())
        return;
    name.prepend(branches.front() ? kBranch : kLastBranch);
    for (size_t i = 1; i < branches.size(); ++i)
        name.prepend(branches[i] ? kBar : QStringLiteral("  "));
}
