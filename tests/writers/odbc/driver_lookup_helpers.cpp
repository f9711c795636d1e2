/*
 * Builds a driver lookup for tests that accepts only the listed names, matching ASCII letters in
 * either case.
 */
#include "tests/writers/odbc/driver_lookup_helpers.h"

namespace {

// Only a to z change, so bytes of non-ASCII letters must match exactly.
QByteArray AsciiUpper(QByteArray bytes) {
    for (char& c : bytes)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return bytes;
}

} // namespace

ConnectionStringGuard::DriverLookup RegisteredAmong(const QStringList& names) {
    return [names](const QByteArray& name) {
        // Names are compared as UTF-8 bytes after folding.
        for (const QString& registered : names)
            if (AsciiUpper(registered.toUtf8()) == AsciiUpper(name))
                return true;
        return false;
    };
}
