#pragma once

#include <QList>
#include <QString>

// The keys of an ODBC connection string ("KEY=value;KEY={value; with braces}"), read only to check and to
// mask it; the string itself goes to the driver manager as given.
class CAmConnectionString {
public:
    struct Pair {
        QString key;              // as written: neither trimmed nor folded
        QString value;            // braces removed ("}}" standing for one brace)
        qsizetype valueStart = 0; // where the value stands in the text, braces included
        qsizetype valueLength = 0;
    };

    // How a reader splits the text into pairs.
    enum class Reading {
        // As unixODBC's driver manager does: white space and ";" before a key are skipped, the key runs to
        // the next "=", a value in braces runs to its closing brace (and the next key may follow it
        // directly), any other value to the next ";".
        DriverManager,
        // As drivers that know no braces do (the SQLite driver): every ";" ends a pair, whatever
        // braces there are; a part without "=" is no pair.
        EverySemicolon,
    };
    static QList<Pair> Pairs(const QString& text, Reading reading);

    // What the driver manager connects through: of the keys "DSN" and "DRIVER" (compared as written,
    // letters in ASCII of either case) the one that comes first, with the last value given to it.
    struct Target {
        enum class Kind { None, DataSource, Driver };
        Kind kind = Kind::None;
        QString name;
        bool operator==(const Target&) const = default;
    };
    static Target ManagerTarget(const QString& text);

    explicit CAmConnectionString(const QString& text);

    // The text without a leading "ODBC;" (any case) when more follows it.
    static QString WithoutOdbcPrefix(const QString& text);

    // The value of a key as the driver manager reads it (key compared without its surrounding white space
    // and case); empty when the key is missing.
    QString Value(const QString& key) const;
    // The text with the values of PWD and Password replaced by "***".
    QString Masked() const;

private:
    QString m_text;
    QList<Pair> m_pairs;
};
