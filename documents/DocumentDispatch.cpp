#include "documents/DocumentDispatch.h"

#include "documents/pdf/PdfReader.h"
#include "model/ReadContext.h"

bool ReadDocumentProperties(const QString& path, DocumentProperties& properties,
                            const CAmReadContext& context) {
    switch (context.ExtensionClassOf(path)) {
    case EC_PDF: {
        PdfReader reader;
        return reader.ReadProperties(path, properties);
    }
    default:
        return false;
    }
}
