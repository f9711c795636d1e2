#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The defined symbols of a 64-bit ELF shared object's dynamic symbol table, read from its file without
// loading it (so none of its code runs).
class CAmElfDynamicSymbols {
public:
    // Reads the table of the file at path; false, with Error() telling why, when the file cannot be read
    // or is no 64-bit ELF object of this machine's byte order with a dynamic symbol table.
    bool Read(const QString& path);
    const QString& Error() const { return m_error; }

    // The names of the symbols the object defines (not those it takes from other objects), in table order.
    const QList<QByteArray>& Defined() const { return m_defined; }
    // Whether it defines a function of that name.
    bool DefinesFunction(const QByteArray& name) const;

private:
    QList<QByteArray> m_defined;
    QList<QByteArray> m_functions;
    QString m_error;
};
