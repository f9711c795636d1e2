// The connection-string guard: the input is a UTF-16 string (every code unit possible: NULs, halves of
// pairs, characters whose low byte is ";" or "{"), judged for each passage. A passage that hands the
// driver manager more forms of the string is judged more strictly: what the unknown passage takes the
// wide one takes, and what the wide one takes the narrow one takes.
#include "writers/odbc/ConnectionStringGuard.h"

#include <QStringList>

namespace {

bool IsRegistered(const QByteArray& name) {
    for (const char* registered : {"SQLITE3", "POSTGRESQL UNICODE"}) {
        QByteArray upper = name;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        if (upper == registered)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QString text(qsizetype(size / 2), Qt::Uninitialized);
    for (size_t i = 0; i + 1 < size; i += 2)
        text[qsizetype(i / 2)] = QChar(char16_t(data[i] | (data[i + 1] << 8)));
    const bool unknown = ConnectionStringGuard::Refusal(text, IsRegistered, DriverPassage::Unknown).isEmpty();
    const bool wide = ConnectionStringGuard::Refusal(text, IsRegistered, DriverPassage::Wide).isEmpty();
    const bool narrow = ConnectionStringGuard::Refusal(text, IsRegistered, DriverPassage::Narrow).isEmpty();
    if ((unknown && !wide) || (wide && !narrow))
        __builtin_trap();
    return 0;
}
