#pragma once

#include <QString>

class CAmReadContext;
struct DocumentProperties;

// Fills the document properties of the file at path, choosing the reader by the path's extension class.
// Classes without a reader leave the record as it was and give false.
bool ReadDocumentProperties(const QString& path, DocumentProperties& properties,
                            const CAmReadContext& context);
