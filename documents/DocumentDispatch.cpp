#include "documents/DocumentDispatch.h"

#include "documents/html/HtmlReader.h"
#include "documents/xml/PackageReaders.h"
#include "model/ReadContext.h"

bool ReadDocumentProperties(const QString& path, DocumentProperties& properties, const CAmReadContext& context) {
    switch (context.ExtensionClassOf(path)) {
    case EC_OOXML:
        return ReadOoxmlProperties(path, properties);
    case EC_ODF:
        return ReadOdfProperties(path, properties);
    case EC_EPUB:
        return ReadEpubProperties(path, properties);
    case EC_FB2:
        return ReadFb2Properties(path, properties);
    case EC_FB2_ZIP:
        return ReadFb2ZipProperties(path, properties);
    case EC_HTML:
        return ReadHtmlProperties(path, properties);
    default:
        return false;
    }
}
