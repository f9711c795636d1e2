#include "writers/text/TextOutput.h"

#include "engine/rows/CellFormatting.h"
#include "engine/rows/ListingSummary.h"
#include "engine/rows/Placeholders.h"
#include "engine/run/ListingEngine.h"
#include "model/Globals.h"

#include <algorithm>

namespace {

// Line breaks inside a cell would break the fixed-width layout; other control characters (C0, DEL and
// C1) show as '?' so that printing the listing cannot drive a terminal.
bool NeedsOneLine(char16_t u) {
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

QString OneLine(const QString& text) {
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    qsizetype first = 0;
    while (first < n && !NeedsOneLine(units[first]))
        ++first;
    if (first == n)
        return text; // shared, not copied
    QString out = text;
    for (qsizetype i = first; i < n; ++i) {
        const char16_t u = units[i];
        if (u == u'\n' || u == u'\r')
            out[i] = QLatin1Char(' ');
        else if (NeedsOneLine(u))
            out[i] = QLatin1Char('?');
    }
    return out;
}

void AppendSpaces(QString& out, qsizetype count) {
    static const QString spaces(64, QLatin1Char(' '));
    for (; count > 0; count -= spaces.size())
        out.append(QStringView(spaces).left(std::min(count, spaces.size())));
}

// Appends text padded with spaces to width by the alignment (0 left, 1 right, 2 centred).
void AppendAligned(QString& out, const QString& text, int width, int alignment) {
    const int missing = width - static_cast<int>(text.size());
    if (missing <= 0) {
        out.append(text);
        return;
    }
    const int before = alignment == 1 ? missing : alignment == 2 ? missing / 2 : 0;
    AppendSpaces(out, before);
    out.append(text);
    AppendSpaces(out, missing - before);
}

QString Aligned(const QString& text, int width, int alignment) {
    const int missing = width - static_cast<int>(text.size());
    if (missing <= 0)
        return text;
    switch (alignment) {
    case 1:
        return QString(missing, QLatin1Char(' ')) + text;
    case 2:
        return QString(missing / 2, QLatin1Char(' ')) + text +
               QString(missing - missing / 2, QLatin1Char(' '));
    default:
        return text + QString(missing, QLatin1Char(' '));
    }
}

const QString kBranch = QStringLiteral("\u251C\u2500");
const QString kLastBranch = QStringLiteral("\u2514\u2500");
const QString kBar = QStringLiteral("\u2502 ");

} // namespace

CAmTxtOutput::CAmTxtOutput(CAmListingEngine& engine) : CAmOutput(engine) {
    m_strDefaultExtension = QStringLiteral(".txt");
}

bool CAmTxtOutput::MeasuringPass() const {
    return m_pEngine->m_row.m_bMeasuringPass;
}

QString CAmTxtOutput::FitCell(const QString& text, int& lineWidth, int32_t& width, int alignment, int line,
                              bool& continued) const {
    lineWidth += width + 1;
    if (MeasuringPass()) {
        if (text.size() > width)
            width = static_cast<int32_t>(text.size());
        return text;
    }
    const bool wrap = Options().m_bWrapColumns != 0;
    if (line == 0 && text.size() <= width) {
        QString cell;
        cell.reserve(1 + width);
        cell.append(QLatin1Char(' '));
        AppendAligned(cell, text, width, alignment);
        return cell;
    }
    QString fitted;
    if (line == 0) {
        if (text.size() > width) {
            fitted = text.left(width);
            // A column without width never continues: it would continue for ever.
            if (wrap && width > 0)
                continued = true;
        } else {
            fitted = Aligned(text, width, alignment);
        }
    } else if (text.size() <= width) {
        fitted = QString(width, QLatin1Char(' '));
    } else {
        if (width > 0 && text.size() - static_cast<qsizetype>(line + 1) * width > 0)
            continued = true;
        fitted = Aligned(text.mid(static_cast<qsizetype>(line) * width, width), width, alignment);
    }
    return QLatin1Char(' ') + fitted;
}

int CAmTxtOutput::FormatColumns(QString& output, const std::function<QString()>& nameCallback) {
    const ListingOptions& o = Options();
    QString rowText;
    int lineWidth = 0;
    int line = 0;
    bool continued = false;
    do {
        lineWidth = 0;
        continued = false;
        for (int i = 0; i < COLUMN_COUNT; ++i) {
            m_columnTexts[i].clear();
            CColumnCell& cell = Cell(i);
            if (!cell.IsShown())
                continue;
            QString text;
            if (i == COL_NAME) {
                text = OneLine(nameCallback());
            } else if (i == COL_PATH && o.m_bSplitPath) {
                QList<int32_t>& levels = m_pEngine->m_row.m_pathLevelWidths;
                qsizetype k = 0;
                text = BuildPathCells([&](const QString& part) {
                    int ignoredWidth = 0;
                    bool ignoredContinued = false;
                    while (k >= levels.size())
                        levels.append(1);
                    return FitCell(OneLine(part), ignoredWidth, levels[k++], cell.m_nAlign, line,
                                   ignoredContinued);
                });
                text.remove(0, 1);
            } else {
                text = OneLine(cell.m_strText);
            }
            m_columnTexts[i] = FitCell(text, lineWidth, cell.m_nWidth, cell.m_nAlign, line, continued);
        }
        // The line leaves out its first character (the first cell's leading space).
        if (!MeasuringPass())
            AppendColumnTexts(rowText);
        ++line;
    } while (continued);
    output += rowText;
    return lineWidth;
}

QString CAmTxtOutput::GetHeader() {
    const ListingOptions& o = Options();
    CAmListingEngine& e = *m_pEngine;
    QString header;
    if (!o.m_strTitle.isEmpty())
        header += QStringLiteral("# ") + OneLine(ExpandPlaceholders(e.m_settings, e.m_counters)) +
                  QLatin1Char('\n');
    if (o.m_bProgramInfoInHeader)
        header += QStringLiteral("# ") + Globals().Text(IDS_GENERATED_ON) + QLatin1Char(' ') +
                  FormatListingDateTime(e.m_settings.m_options, e.m_counters.m_ftListingTime) +
                  QLatin1Char(' ') + Globals().Text(IDS_BY) + QStringLiteral(" Ambrelon v" AM_VERSION "\n");
    if (o.m_bDisplaySummary && o.m_nSummaryPosition == 0)
        header += QStringLiteral("# ") + OneLine(e.m_counters.m_strSummary[SUMMARY_LINE]) + QLatin1Char('\n');
    if (!header.isEmpty())
        header += QLatin1Char('\n');
    if (o.m_bColumnNamesInHeader)
        FormatColumns(header, [this] { return Cell(COL_NAME).m_strText; });
    return header;
}

QString CAmTxtOutput::GetFooter() {
    const ListingOptions& o = Options();
    if (o.m_bDisplaySummary && o.m_nSummaryPosition == 1)
        return QStringLiteral("\n# ") + OneLine(m_pEngine->m_counters.m_strSummary[SUMMARY_LINE]) +
               QLatin1Char('\n');
    return QString();
}

QString CAmTxtOutput::FolderRowText(const std::function<QString()>& nameCallback) {
    QString lines;
    const int width = FormatColumns(lines, nameCallback);
    const ListingOptions& o = Options();
    if (o.m_bFileRows && !o.m_bDrawDirsTree) {
        const QString dashes(std::max(0, width - 1), QLatin1Char('-'));
        return dashes + QLatin1Char('\n') + lines + dashes + QLatin1Char('\n');
    }
    return lines;
}

QString CAmTxtOutput::GetFileRow(const CAmListingRow& row) {
    QString text;
    const bool tree = Options().m_bDrawDirsTree != 0;
    FormatColumns(text, [&] {
        QString name = BuildNameCell();
        if (tree)
            DrawTreePrefix(row.m_treeBranches, name);
        return name;
    });
    return text;
}

QString CAmTxtOutput::GetFolderRow(const CAmListingRow& row) {
    const bool tree = Options().m_bDrawDirsTree != 0;
    return FolderRowText([&] {
        QString name = BuildFolderNameCell();
        if (tree)
            DrawTreePrefix(row.m_treeBranches, name);
        return name;
    });
}

void CAmTxtOutput::DrawTreePrefix(const std::vector<bool>& branches, QString& name) {
    if (branches.empty())
        return;
    name.prepend(branches.front() ? kBranch : kLastBranch);
    for (size_t i = 1; i < branches.size(); ++i)
        name.prepend(branches[i] ? kBar : QStringLiteral("  "));
}
