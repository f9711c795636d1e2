#pragma once

#include <QString>

class CAmReadContext;
class CCompoundFile;
struct DocumentProperties;

// Fills the record from the summary and document summary property sets of the root storage of a compound
// file, and what they leave empty from the file's shell property source. False when the file cannot be
// opened for reading; true otherwise.
bool ReadOlePropertySets(const QString& path, DocumentProperties& properties, const CAmReadContext& context);

// The SummaryInformation set of the compound file into the record; false when the file has none.
bool ReadSummaryInformation(CCompoundFile& storage, DocumentProperties& properties);
// The category, manager and company of the DocumentSummaryInformation set; false when it has none.
bool ReadDocumentSummaryInformation(CCompoundFile& storage, DocumentProperties& properties);
