/*
 * Generates the CSS of an HTML listing from the options. Colour and font helpers feed the element
 * rules, and GetColumnStyles turns the column order, alignments and shown cells into positional
 * sibling-selector rules. BuildListingStyleRules joins the body, frame, element, column, print and
 * indentation rules into one string. GetUserStyleSheet reads an external style sheet through a
 * POSIX descriptor, decodes it by byte-order mark or a UTF-16LE test, normalises its line ends and
 * wraps it in a style element.
 */
#include "writers/html/HtmlStyle.h"

#include "writers/html/HtmlEscape.h"

#include "platform/FileNameCodec.h"
#include "platform/PosixFile.h"

#include <QStringDecoder>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Text files without a byte-order mark are UTF-8 here; UTF-16LE only when the bytes plainly are
// (NUL bytes in odd places and none in even ones).
bool LooksLikeUtf16Le(const QByteArray& bytes) {
    // An odd or too short length cannot hold whole UTF-16 units. A NUL in an even (low-byte)
    // position rejects the bytes at once, and at least one NUL high byte is needed, so "A\0B\0"
    // counts while plain ASCII never does.
    if (bytes.size() < 2 || bytes.size() % 2 != 0)
        return false;
    bool oddNul = false;
    for (qsizetype i = 0; i < bytes.size(); i += 2) {
        if (bytes.at(i) == 0)
            return false;
        if (bytes.at(i + 1) == 0)
            oddNul = true;
    }
    return oddNul;
}

QString DecodeStyleSheet(const QByteArray& bytes) {
    // A UTF-8 byte-order mark is stripped before decoding, the UTF-16LE mark is tested next and
    // its two bytes dropped, and anything else is decoded as UTF-8.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    const bool bom16 = bytes.startsWith("\xFF\xFE");
    if (bom16 || LooksLikeUtf16Le(bytes)) {
        QStringDecoder decoder(QStringConverter::Utf16LE);
        return decoder(bytes.mid(bom16 ? 2 : 0));
    }
    return QString::fromUtf8(bytes);
}

// Reads what the file gives; false when it cannot be opened (a read error keeps what was read).
bool ReadStyleSheetFile(int fd, QByteArray& bytes) {
    char buffer[65536];
    for (;;) {
        // Reads until end of file or until an error other than EINTR, which restarts the call;
        // bytes appended before an error stay in bytes.
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return true;
        bytes.append(buffer, n);
    }
}

QString StyleSheetFileLines(const std::string& path) {
    const int fd = OpenLongPath(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    struct stat st {};
    QByteArray bytes;
    // Only regular files are read; a directory or device opened by the path gives no bytes and so
    // an empty result.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        ReadStyleSheetFile(fd, bytes);
    close(fd);
    QString text = DecodeStyleSheet(bytes);
    QString out;
    // Empty parts are kept so that blank lines survive, and each line loses a trailing CR and gets
    // one line feed. For "a\r\nb\n" the parts are "a\r", "b" and "", giving "a\nb\n\n", and the
    // chop below restores "a\nb\n". An empty text gives "\n", which is chopped to empty.
    for (QString line : text.split(QLatin1Char('\n'), Qt::KeepEmptyParts)) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        out += line + QLatin1Char('\n');
    }
    // The text after the last line feed is a last line only when it is not empty.
    if (text.isEmpty() || text.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

} // namespace

QString HtmlColorText(ColorRef color) {
    // Red sits in the low byte, then green, then blue, and the text is written red first:
    // 0x00FF8040 gives "4080ff". Bits above 23 are ignored.
    return QString::asprintf("%02x%02x%02x", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

QString FormatFontStyle(const FontSpec& font, uint32_t size) {
    QString style = QStringLiteral("font-size:%1pt;").arg(size);
    style += QStringLiteral("font-family:\"") + EscapeCssString(font.m_strFaceName) + QStringLiteral("\";");
    style += font.m_bItalic ? QStringLiteral("font-style:italic;") : QStringLiteral("font-style:normal;");
    style += QStringLiteral("font-weight:%1;").arg(font.m_nWeight);
    if (font.m_bStrikeOut || font.m_bUnderline) {
        style += QStringLiteral("text-decoration:");
        if (font.m_bStrikeOut)
            style += QStringLiteral("line-through ");
        if (font.m_bUnderline)
            style += QStringLiteral("underline ");
        style += QLatin1Char(';');
    } else {
        style += QStringLiteral("text-decoration:none;");
    }
    return style;
}

QString FormatElementStyle(ColorRef background, ColorRef text, const FontSpec& font, uint32_t size) {
    return QStringLiteral("background-color:#") + HtmlColorText(background) + QStringLiteral(";color:#") +
           HtmlColorText(text) + QLatin1Char(';') + FormatFontStyle(font, size);
}

QString GetBodyStyle(const ListingOptions& options) {
    return QStringLiteral("body{background-color:#") + HtmlColorText(options.m_clrBackground) +
           QStringLiteral(";}\n");
}

QString GetColumnStyles(ColumnCells cells, const ListingOptions& layout, int pathParts, const QString& prefix,
                        std::optional<ColorRef> color, bool headerCells) {
    std::array<QString, COLUMN_COUNT> bodies;
    for (int id = 0; id < COLUMN_COUNT; ++id) {
        const CAmListingColumn& cell = cells[static_cast<size_t>(id)];
        if (!cell.IsShown())
            continue;
        QString body = QStringLiteral(" {");
        // Alignment code 1 is right and 2 is center; any other value falls back to left.
        switch (layout.m_columnAlign[static_cast<size_t>(id)]) {
        case 1:
            body += QStringLiteral("text-align:right;");
            break;
        case 2:
            body += QStringLiteral("text-align:center;");
            break;
        default:
            body += QStringLiteral("text-align:left;");
        }
        if (id == COL_NAME)
            body += QStringLiteral(" white-space:normal; text-wrap:normal;");
        else
            body += QStringLiteral(" white-space:nowrap; text-wrap:none;");
        if (color) {
            ColorRef shown = *color;
            // Columns other than Name get each channel moved halfway towards white, 128 + c / 2:
            // black 0x000000 becomes 808080, and a channel of 0xFF stays ff.
            if (id != COL_NAME) {
                shown = 0;
                for (int shift = 0; shift < 24; shift += 8)
                    shown |= (128 + ((*color >> shift) & 0xFF) / 2) << shift;
            }
            body += QStringLiteral("color:#") + HtmlColorText(shown) + QLatin1Char(';');
        }
        body += QStringLiteral(" }\n");
        bodies[static_cast<size_t>(id)] = body;
    }

    const QString cellName = headerCells ? QStringLiteral("th") : QStringLiteral("td");
    // The selector grows by "+td" or "+th" for every position it fills, so the k-th rule matches
    // cells with at least k-1 preceding siblings. Being more specific, it overrides the earlier
    // rules for those cells, which leaves each position styled by its own rule.
    QString selector = prefix + QLatin1Char(' ') + cellName;
    QString rules;
    for (int position = 0; position < COLUMN_COUNT; ++position) {
        const int id = layout.m_columnOrder[static_cast<size_t>(position)];
        // Ids out of range and columns that are not shown take no position, so they do not shift
        // the selectors of later columns.
        if (id < 0 || id >= COLUMN_COUNT || bodies[static_cast<size_t>(id)].isEmpty())
            continue;
        // The Path column is split into pathParts cells, so its body is repeated once per part.
        // The order Name, Path with 2 parts, Size gives td, td+td, td+td+td and td+td+td+td, with
        // the middle two carrying the Path rule.
        const int repeat = id == COL_PATH ? pathParts : 1;
        for (int part = 0; part < repeat; ++part) {
            rules += selector + bodies[static_cast<size_t>(id)];
            selector += QLatin1Char('+') + cellName;
        }
    }
    return rules;
}

QString BuildListingStyleRules(const ListingOptions& o, ColumnCells cells, int pathParts,
                               uint32_t displayedLevels) {
    QString css = GetBodyStyle(o);
    const QString w = QString::number(o.m_nFrameWidth);
    const QString f = HtmlColorText(o.m_clrFrame);
    css += QStringLiteral(".ambrelontable\n{\n  border-spacing:0px;\n  border-collapse:collapse;\n"
                          "  border-style:solid;\n  border-color:#") +
           f + QStringLiteral(";\n  border-width:") + w + QStringLiteral("px;\n}\n");
    css += QStringLiteral(".ambrelontable th, .ambrelontable td\n\n{\n  padding-top:1px;padding-bottom:1px;\n"
                          "  padding-left:3px;padding-right:3px;\n  border-style:solid;\n  border-color:#") +
           f + QStringLiteral(";\n}\n");
    // Cells of class d rows keep borders on all four sides, because ".ambrelontable .d td"
    // outweighs the plain td rule below, which zeroes the top and bottom borders.
    css += QStringLiteral(".ambrelontable th, .ambrelontable .d td\n{\n  border-width:") + w +
           QStringLiteral("px;\n}\n");
    css += QStringLiteral(".ambrelontable td\n{\n  border-top-width:0px;\n  border-bottom-width:0px;\n"
                          "  border-left-width:") +
           w + QStringLiteral("px;\n  border-right-width:") + w + QStringLiteral("px;\n}\n");

    auto element = [&](HtmlElement which) {
        const HtmlElementStyle& s = o.m_htmlStyles[which];
        return FormatElementStyle(s.m_clrBackground, s.m_clrText, s.m_font,
                                  static_cast<uint32_t>(s.m_nFontSize));
    };
    css += QStringLiteral(".ambrelontable th, .ambrelontable th a\n{\n") + element(HTML_HEADER) +
           QStringLiteral("  text-align:center;\n}\n");
    css += QStringLiteral(".ambrelontable .colnames th\n{\n") + element(HTML_COLUMN_NAMES) +
           QStringLiteral("}\n");
    css += QStringLiteral(".ambrelontable td, .ambrelontable td a\n{\n") + element(HTML_ODD_ROW) +
           QStringLiteral("}\n");
    css += QStringLiteral(".ambrelontable .e td, .ambrelontable .e td a\n{\n") + element(HTML_EVEN_ROW) +
           QStringLiteral("}\n");
    css += QStringLiteral(".ambrelontable .d td, .ambrelontable .d td a\n{\n") + element(HTML_DIRECTORY) +
           QStringLiteral("}\n");

    // The page's own column rules carry no colour and style td cells only.
    css += GetColumnStyles(cells, o, pathParts, QStringLiteral(".ambrelontable"), std::nullopt, false);
    css += QStringLiteral(
        "@media print\n{\n  tr\n  {\n    page-break-inside:avoid;page-break-after:auto;\n  }\n}\n");

    if (o.m_bDrawDirsTree) {
        // Levels run from 0 to displayedLevels inclusive, 15px apart, and file cells sit 15px
        // deeper than folder cells: level 2 gives td.d2 50px and td.f2 65px.
        for (uint32_t level = 0; level <= displayedLevels; ++level) {
            css += QStringLiteral("td.d%1\n{\npadding-left: %2px;\n}\n").arg(level).arg(20 + 15 * level);
            css += QStringLiteral("td.f%1\n{\npadding-left: %2px;\n}\n").arg(level).arg(35 + 15 * level);
        }
    }
    return css;
}

QString GetUserStyleSheet(const ListingOptions& options) {
    if (!options.m_bExternalCss || options.m_strExternalCssPath.isEmpty())
        return {};
    const QString& text = options.m_strExternalCssPath;
    const std::string path = EncodeFileName(text);
    struct stat st {};
    QString rules;
    // A path that stat finds is read as a file, and a non-regular file gives empty rules;
    // otherwise the option text itself is used as the rules.
    if (stat(path.c_str(), &st) == 0)
        rules = StyleSheetFileLines(path);
    else
        rules = text;
    // The file's text and the literal option text both pass through NeutraliseRawText, so neither
    // can end the style element early.
    return QStringLiteral("<style type=\"text/css\">\n") + NeutraliseRawText(rules, QStringLiteral("style")) +
           QStringLiteral("</style>\n");
}
