#pragma once

#include <QString>

// Kind of database by the DBMS name its driver reports (case ignored, whole name).
enum DbmsKind : int {
    DBMS_OTHER = 0,
    DBMS_MYSQL = 1,
    DBMS_POSTGRESQL = 2,
    DBMS_SQL_SERVER = 3,
    DBMS_FIREBIRD = 4,
    DBMS_ACCESS = 5,
    DBMS_SQLITE = 6,
};

DbmsKind DbmsKindOf(const QString& dbmsName);

// True for a plain identifier ([A-Za-z_][A-Za-z0-9_]*), optionally prefixed by a schema of the same form.
bool IsPlainTableName(const QString& name);

// The name as one quoted identifier: quote + name (each quote doubled) + quote; a table name's schema part
// is quoted apart. Empty when the name is empty or holds a control character. A quote of a blank (the
// driver quotes nothing) falls back to the standard double quote.
QString QuoteIdentifier(const QString& name, QString quote, bool tableName = false);

// SQL type of a column by its value type (0 text, 1 32-bit, 2 64-bit, 3 date) and the database kind.
QString SqlColumnType(int valueType, DbmsKind kind);
