#include "documents/DocumentDispatch.h"

#include "documents/pdf/PdfReader.h"

#include "documents/OlePropertySets.h"
#include "documents/shell/ShellSummaryDetails.h"
#include "model/ListingOptions.h"
#include "model/ReadContext.h"

bool ReadDocumentProperties(const QString& path, DocumentProperties& properties,
                            const CAmReadContext& context) {
    switch (context.ExtensionClassOf(path)) {
    case EC_OOXML:
        return false; // not wired yet: ReadOoxmlProperties(path, properties)
    case EC_ODF:
        return false; // not wired yet: ReadOdfProperties(path, properties)
    case EC_PDF: {
        PdfReader reader;
        return reader.ReadProperties(path, properties);
    }
    case EC_DWG:
        return ReadShellPropertyStore(path, properties);
    case EC_EPUB:
        return false; // not wired yet: ReadEpubProperties(path, properties)
    case EC_FB2:
        return false; // not wired yet: ReadFb2Properties(path, properties)
    case EC_FB2_ZIP:
        return false; // not wired yet: ZipReader, LoadZipEntryXml("*.fb2"), ReadFb2Xml
    case EC_HTML:
        return false; // not wired yet: ReadHtmlProperties(path, properties)
    case EC_OLE:
    case EC_IMAGE:
        return ReadOlePropertySets(path, properties, context);
    default:
        if (context.Options().m_bCompoundProperties)
            return ReadOlePropertySets(path, properties, context);
        return true;
    }
}
