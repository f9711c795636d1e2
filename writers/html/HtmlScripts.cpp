#include "writers/html/HtmlScripts.h"

#include "writers/html/HtmlEscape.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>

namespace {

QString ScriptFileText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    QString out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (i == lines.size() - 1 && line.isEmpty())
            break;
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        out += line + QLatin1Char('\n');
    }
    return NeutraliseRawText(out, QStringLiteral("script"));
}

} // namespace

QString EmbedScriptFiles(const QString& folder) {
    QDir dir(folder);
    dir.setNameFilters({QStringLiteral("*.js")});
    dir.setFilter(QDir::Files | QDir::Hidden | QDir::CaseSensitive);
    QStringList paths;
    for (const QString& name : dir.entryList())
        paths << folder + name;
    std::sort(paths.begin(), paths.end());
    QString out;
    for (const QString& path : paths)
        out += QStringLiteral("<script type=\"text/javascript\">\n") + ScriptFileText(path) +
               QStringLiteral("</script>\n");
    return out;
}

QString FloatTheadReadyScript() {
    return QStringLiteral("<script type=\"text/javascript\">\n"
                          "$( document ).ready(function() { var $table = $('table.ambrelontable'); "
                          "$table.floatThead({top:5}); }); "
                          "</script>\n");
}
