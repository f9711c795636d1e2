// Packages whose properties are XML: the input is read as an OOXML, OpenDocument, EPUB and zipped
// FictionBook package, and as a plain FictionBook file.
#include "FuzzInput.h"
#include "documents/xml/PackageReaders.h"
#include "model/DocumentProperties.h"
#include "model/ReadContext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString path = FuzzInputFile(data, size);
    const CAmReadContext context;
    using Reader = bool (*)(const QString&, DocumentProperties&, const CAmReadContext&);
    for (const Reader read : {ReadOoxmlProperties, ReadOdfProperties, ReadEpubProperties,
                              ReadFb2ZipProperties, ReadFb2Properties}) {
        DocumentProperties document;
        read(path, document, context);
    }
    return 0;
}
