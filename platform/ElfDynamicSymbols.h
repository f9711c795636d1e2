#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// The defined symbols of a 64-bit ELF shared object's dynamic symbol table, read from its file without
// loading it (so none of its code runs). The names stay in the object's copy of the string table: however
// many symbols name one string, it is held once, and each symbol costs the same small work.
class CAmElfDynamicSymbols {
public:
    // Reads the table of the file at path; false, with Error() telling why, when the file cannot be read
    // or is no 64-bit ELF object of this machine's byte order with a dynamic symbol table.
    bool Read(const QString& path);
    const QString& Error() const { return m_error; }

    // The names of the symbols the object defines (not those it takes from other objects), in table order;
    // they point into this object and last as long as it does, until the next Read.
    const QList<QByteArrayView>& Defined() const { return m_defined; }
    // Whether it defines a function of that name.
    bool DefinesFunction(QByteArrayView name) const;

private:
    QByteArray m_names; // the string table
    QList<QByteArrayView> m_defined;
    QList<QByteArrayView> m_functions;
    QString m_error;
};
