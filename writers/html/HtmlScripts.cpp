/*
 * Builds the inline script and style elements of an HTML listing. EmbedFolderFiles lists a
 * folder's files that match a pattern, reads each one through ReadProgramTextFile, passes the text
 * through NeutraliseRawText and wraps it in the element; EmbedScriptFiles and EmbedStyleFiles are
 * its two uses. FloatTheadReadyScript adds the fixed element that locks the table header.
 */
#include "writers/html/HtmlScripts.h"

#include "writers/html/HtmlEscape.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>

namespace {

// The files of a folder matching the pattern, each inside an element, in ordinal order of their paths.
QString EmbedFolderFiles(const QString& folder, const QString& pattern, const QString& element,
                         const QString& startTag) {
    QDir dir(folder);
    dir.setNameFilters({pattern});
    dir.setFilter(QDir::Files | QDir::Hidden | QDir::CaseSensitive);
    QStringList paths;
    // The name is appended straight to folder, so folder must already end with a path separator.
    for (const QString& name : dir.entryList())
        paths << folder + name;
    // Sorting the full paths with QString's ordering compares UTF-16 code units, so the order does
    // not depend on the locale or on QDir's own listing order.
    std::sort(paths.begin(), paths.end());
    QString out;
    for (const QString& path : paths)
        out += startTag + NeutraliseRawText(ReadProgramTextFile(path), element) + QStringLiteral("</") +
               element + QStringLiteral(">\n");
    return out;
}

} // namespace

QString ReadProgramTextFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    QString out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // A text that ends in a line feed, or an empty text, splits into a last empty element.
        // Skipping it turns "a\r\nb\n" into "a\nb\n" without adding a blank line, and "a\r\nb"
        // gives the same "a\nb\n".
        if (i == lines.size() - 1 && line.isEmpty())
            break;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        out += line + QLatin1Char('\n');
    }
    return out;
}

QString EmbedScriptFiles(const QString& folder) {
    return EmbedFolderFiles(folder, QStringLiteral("*.js"), QStringLiteral("script"),
                            QStringLiteral("<script type=\"text/javascript\">\n"));
}

QString EmbedStyleFiles(const QString& folder) {
    return EmbedFolderFiles(folder, QStringLiteral("*.css"), QStringLiteral("style"),
                            QStringLiteral("<style type=\"text/css\">\n"));
}

QString FloatTheadReadyScript() {
    return QStringLiteral("<script type=\"text/javascript\">\n"
                          "$( document ).ready(function() { var $table = $('table.ambrelontable'); "
                          "$table.floatThead({top:5}); }); "
                          "</script>\n");
}
