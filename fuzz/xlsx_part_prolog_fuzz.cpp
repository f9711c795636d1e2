// The preview's look at what stands before the root element of a workbook's XML part: a part it lets
// through never shows the XML parser a document type, whatever encoding its first bytes show or its
// declaration names.
#include "app/window/preview/XlsxPartProlog.h"

#include <QByteArray>
#include <QXmlStreamReader>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray part = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (ReadXlsxProlog(part) != XlsxProlog::Plain)
        return 0;
    QXmlStreamReader xml(part);
    while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::StartElement) {
        if (xml.isDTD())
            __builtin_trap();
    }
    return 0;
}
