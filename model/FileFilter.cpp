/*
 * Turns a filter string of alternating description and pattern parts into the filter form of Qt's
 * file dialogs.
 */
#include "model/FileFilter.h"

#include <QStringList>

QString QtFileFilter(const QString& tableFilter) {
    // The %am placeholder is substituted before the string is split.
    const QStringList parts = QString(tableFilter)
                                  .replace(QStringLiteral("%am"), QStringLiteral("Ambrelon"))
                                  .split(u'|', Qt::SkipEmptyParts);
    QStringList filters;
    // Parts are taken in pairs and a trailing odd part is dropped. "Text (*.txt)|*.txt;*.csv|All
    // (*.*)|*.*" gives "Text (*.txt *.csv);;All (*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts.at(i);
        const qsizetype open = description.lastIndexOf(u'(');
        if (open > 0)
            description = description.left(open).trimmed();
        QStringList patterns = parts.at(i + 1).split(u';', Qt::SkipEmptyParts);
        for (QString& pattern : patterns) {
            if (pattern == QStringLiteral("*.*"))
                pattern = QStringLiteral("*");
        }
        filters << description + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return filters.join(QStringLiteral(";;"));
}
