#pragma once

class CAmListingEngine;
struct DocumentProperties;

// Fills the document properties of the file at the engine's current path, choosing the reader by the
// path's extension class. No document reader is built in yet: the record is left as it was and the result
// is false.
bool ReadDocumentProperties(CAmListingEngine& engine, DocumentProperties& properties);
