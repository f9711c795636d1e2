/*
 * Reaches the one process-wide CAmGlobals and maps output types to the file extensions that their
 * file names should end with.
 */
#include "model/Globals.h"

#include "model/ColumnCatalog.h"
#include "model/ListingOptions.h"

void CAmGlobals::InitTextTableAndColumns() {
    m_texts.LoadBuiltInTexts();
    FillColumnCatalog(m_columns);
}

CAmGlobals& Globals() {
    static CAmGlobals* const instance = new CAmGlobals;
    return *instance;
}

QString GetOutputExtension(int outputType) {
    switch (outputType) {
    case 0:
    case 3:
        return QStringLiteral(".txt");
    case 1:
        return QStringLiteral(".html");
    case 2:
        return QStringLiteral(".csv");
    case 4:
        return QStringLiteral(".xlsx");
    default:
        return QString();
    }
}

bool HasOutputExtension(const QString& name, int outputType) {
    const QString ext = GetOutputExtension(outputType);
    if (!ext.isEmpty() && name.endsWith(ext, Qt::CaseInsensitive))
        return true;
    // An unknown type has an empty extension, so it skips the first test and only OUTPUT_HTML can
    // still match; e.g. "Index.HTM" with type 1 fails ".html" and passes here.
    return outputType == OUTPUT_HTML && name.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive);
}
