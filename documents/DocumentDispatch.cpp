/*
 * Routes a file to the property reader of the extension class that the read context reports for
 * its path. Most readers receive the context itself. The PDF reader instead gets a stop poll and a
 * problem callback that forward to the context.
 */
#include "documents/DocumentDispatch.h"

#include "documents/OlePropertySets.h"
#include "documents/html/HtmlReader.h"
#include "documents/pdf/PdfReader.h"
#include "documents/shell/ShellSummaryDetails.h"
#include "documents/xml/PackageReaders.h"
#include "model/ListingOptions.h"
#include "model/ReadContext.h"

bool ReadDocumentProperties(const QString& path, DocumentProperties& properties,
                            const CAmReadContext& context) {
    switch (context.ExtensionClassOf(path)) {
    case EC_OOXML:
        return ReadOoxmlProperties(path, properties, context);
    case EC_ODF:
        return ReadOdfProperties(path, properties, context);
    case EC_PDF: {
        PdfReader reader;
        // Both lambdas capture by reference; they stay valid because the reader is local and lives
        // only for this call.
        reader.SetStopPoll([&context] { return context.IsStopRequested(); });
        reader.SetProblemReport(
            [&context, &path](const QString& reason) { context.ReportProblem(path, reason); });
        return reader.ReadProperties(path, properties);
    }
    case EC_DWG:
        return ReadShellPropertyStore(path, properties);
    case EC_EPUB:
        return ReadEpubProperties(path, properties, context);
    case EC_FB2:
        return ReadFb2Properties(path, properties, context);
    case EC_FB2_ZIP:
        return ReadFb2ZipProperties(path, properties, context);
    case EC_HTML:
        return ReadHtmlProperties(path, properties);
    case EC_OLE:
    case EC_IMAGE:
        return ReadOlePropertySets(path, properties, context);
    default:
        // A file of any other class is read as a compound document only when the option asks for
        // it. Otherwise nothing is read and the call still returns true.
        if (context.Options().m_bCompoundProperties)
            return ReadOlePropertySets(path, properties, context);
        return true;
    }
}
