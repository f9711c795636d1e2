#pragma once

#include <QString>

class CAmReadContext;
struct DocumentProperties;

// Fills the document properties of the file at path, choosing the reader by the path's extension class.
// No document reader is built in yet: the record is left as it was and the result is false.
bool ReadDocumentProperties(const QString& path, DocumentProperties& properties,
                            const CAmReadContext& context);
