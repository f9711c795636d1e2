#pragma once

#include <QString>

class CAmShellPropertySource;
struct DocumentProperties;

// Fills the document fields that are still empty (no text, date 0, present flag clear) from the shell
// property source: the summary properties 2 to 19 and the category, manager and company of the document
// summary. A property the source does not have leaves its field.
void ReadShellSummaryDetails(CAmShellPropertySource& source, DocumentProperties& properties);

// Drawings: no property handler for them exists here, so nothing is read and the record is left; false.
bool ReadShellPropertyStore(const QString& path, DocumentProperties& properties);
