#pragma once

#include <QString>
#include <QStringList>

// The keys of an ODBC connection string ("KEY=value;KEY={value; with braces}"), read only to check and to
// mask it; the string itself goes to the driver manager as given.
class CAmConnectionString {
public:
    explicit CAmConnectionString(const QString& text);

    // The text without a leading "ODBC;" (any case) when more follows it.
    static QString WithoutOdbcPrefix(const QString& text);

    // The value of a key (case ignored, braces removed); empty when the key is missing.
    QString Value(const QString& key) const;
    // Why the string may not be used, empty when it may: a driver given as a library path or not among
    // the registered ones, or a key that loads code into the driver.
    QString Refusal(const QStringList& registeredDrivers) const;
    // The text with the values of PWD and Password replaced by "***".
    QString Masked() const;

private:
    struct Pair {
        QString key;
        QString value;            // braces removed
        qsizetype valueStart = 0; // where the value stands in the text, braces included
        qsizetype valueLength = 0;
    };
    QString m_text;
    QList<Pair> m_pairs;
};
