/*
 * Maps what the driver reports, and the writer's value types, onto SQL text. DbmsKindOf picks a
 * kind from the DBMS name, the name functions check and quote identifiers, and SqlColumnType
 * chooses a column type. Value types 1, 2, 3 and any other number match the int32, int64,
 * timestamp and text bindings of CAmOdbcConnection::Prepare.
 */
#include "writers/odbc/SqlDialect.h"

#include <QRegularExpression>

DbmsKind DbmsKindOf(const QString& dbmsName) {
    static const struct {
        const char* name;
        DbmsKind kind;
    } kinds[] = {{"MySQL", DBMS_MYSQL},
                 {"PostgreSQL", DBMS_POSTGRESQL},
                 {"Microsoft SQL Server", DBMS_SQL_SERVER},
                 {"Firebird", DBMS_FIREBIRD},
                 {"Access", DBMS_ACCESS},
                 {"SQLite", DBMS_SQLITE}};
    // The whole name must match, ignoring case: "postgresql" matches, while "SQLite3" becomes
    // DBMS_OTHER.
    for (const auto& k : kinds)
        if (dbmsName.compare(QLatin1String(k.name), Qt::CaseInsensitive) == 0)
            return k.kind;
    return DBMS_OTHER;
}

// One or two ASCII identifiers joined by a dot: "main.events" passes, "my table" and "a.b.c" do
// not.
bool IsPlainTableName(const QString& name) {
    static const QRegularExpression plain(
        QStringLiteral("\\A(?:[A-Za-z_][A-Za-z0-9_]*\\.)?[A-Za-z_][A-Za-z0-9_]*\\z"));
    return plain.match(name).hasMatch();
}

QString QuoteIdentifier(const QString& name, QString quote, bool tableName) {
    // Empty for an empty name or one holding a C0, DEL or C1 control character, so callers must
    // check the result.
    if (name.isEmpty())
        return QString();
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || (c.unicode() >= 0x80 && c.unicode() < 0xA0))
            return QString();
    quote = quote.trimmed();
    if (quote.isEmpty())
        quote = QStringLiteral("\"");
    // "[" closes with "]", and a closing quote inside the name is doubled: a]b becomes [a]]b].
    const QString close = quote == QLatin1String("[") ? QStringLiteral("]") : quote;
    if (tableName) {
        // The name is split at its first dot only; "s.t" gives "s"."t", and later dots stay inside
        // the second part.
        const qsizetype dot = name.indexOf(QLatin1Char('.'));
        if (dot > 0)
            return QuoteIdentifier(name.left(dot), quote) + QLatin1Char('.') +
                   QuoteIdentifier(name.mid(dot + 1), quote);
    }
    QString escaped = name;
    escaped.replace(close, close + close);
    return quote + escaped + close;
}

QString SqlColumnType(int valueType, DbmsKind kind) {
    switch (valueType) {
    case 1:
        return QStringLiteral("INT");
    case 2:
        return kind == DBMS_ACCESS ? QStringLiteral("DOUBLE") : QStringLiteral("BIGINT");
    case 3:
        return kind == DBMS_POSTGRESQL ? QStringLiteral("TIMESTAMP") : QStringLiteral("DATETIME");
    default:
        break;
    }
    switch (kind) {
    case DBMS_SQL_SERVER:
        // 2048 matches the longest text CAmOdbcConnection binds to a parameter.
        return QStringLiteral("NVARCHAR(2048)");
    case DBMS_ACCESS:
        return QStringLiteral("LONGTEXT");
    case DBMS_SQLITE:
    case DBMS_MYSQL: // VARCHAR(2048) in utf8mb4 soon exceeds MySQL's row size limit
        return QStringLiteral("TEXT");
    default:
        return QStringLiteral("VARCHAR(2048)");
    }
}
