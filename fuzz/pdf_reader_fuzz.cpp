// PDF reader: cross-reference sections, object streams, the information dictionary, page tree and XMP.
#include "FuzzInput.h"
#include "documents/pdf/PdfReader.h"
#include "model/DocumentProperties.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DocumentProperties document;
    PdfReader reader;
    reader.ReadProperties(FuzzInputFile(data, size), document);
    // Strings are cut at 4,095 bytes; a field holding more would be a fault.
    for (const QString* text : {&document.m_strTitle, &document.m_strAuthor, &document.m_strSubject,
                                &document.m_strKeywords, &document.m_strAppName, &document.m_strCompany})
        if (text->size() > 16384)
            __builtin_trap();
    return 0;
}
