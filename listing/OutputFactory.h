#pragma once

#include <QString>

#include <memory>

class CAmListingEngine;
class CAmOutput;

// The writer of an output type: 0 and any unknown value text, 1 HTML, 2 CSV,
// 3 database, 4 XLSX; a type not built into this program yet (Explorer-mode
// HTML) gives no writer, with errorText saying so.
std::unique_ptr<CAmOutput> MakeOutput(CAmListingEngine& engine, QString* errorText = nullptr);

// Whether the output of the engine's options could take a listing at all, told before anything is
// scanned: false, with the reason as the engine's only output problem, for a database whose connection
// string the guard refuses.
bool CheckOutput(CAmListingEngine& engine);

// Creates the writer for the engine's output type into the engine's output
// member and opens it on the path (the default extension appended when asked),
// or on the run's lent output file when it has one (path then only names it).
// A measuring pass opens no file. False when no writer exists; a writer whose
// file did not open stays in place and writes nothing (CloseOutput then
// reports the failure).
bool CreateOutput(CAmListingEngine& engine, const QString& path, bool addExtension);

// Finishes and deletes the engine's writer (the file flushed, stamped with the
// listing time and closed) and leaves the output member null. False when the
// file could not be written in full; the reason is added to the engine's output
// problems.
bool CloseOutput(CAmListingEngine& engine);
