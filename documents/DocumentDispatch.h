#pragma once

#include <QString>

class CAmReadContext;
struct DocumentProperties;

// Fills the document properties of the file at path, choosing the reader by the path's extension class:
// the XML package, HTML and PDF readers, the drawing property store, or the OLE property sets (for
// compound documents and images, and for every other class when "Display NTFS compound properties" is
// on). The result is the reader's; true for a class that no reader takes.
bool ReadDocumentProperties(const QString& path, DocumentProperties& properties,
                            const CAmReadContext& context);
