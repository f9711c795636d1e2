// PE version-resource reader: parse the file, query the string tables the version columns use.
#include "documents/PeVersionReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    CAmPeVersionReader reader;
    if (!reader.LoadFromBytes(bytes))
        return 0;
    QString value;
    for (const QString& table : reader.Translations())
        if (reader.QueryString(table, QStringLiteral("FileVersion"), value) && value.size() > bytes.size())
            __builtin_trap(); // a value never holds more than the file
    reader.QueryString(QStringLiteral("040904B0"), QStringLiteral("ProductName"), value);
    return 0;
}
