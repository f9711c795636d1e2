#pragma once

#include <QString>

#include <functional>
#include <memory>

class CAmListingEngine;
class CDirInfo;
class CFileInfo;

// What row building needs of a listing writer. A writer lives for one output pass and one output file:
// it is opened, gets BeginListing, every row (BeginRow, the engine's cells filled, GetFileRow or
// GetFolderRow, Write), EndListing, and Close, which finishes the file.
class CAmListingWriter {
public:
    CAmListingWriter() = default;
    virtual ~CAmListingWriter() = default;
    CAmListingWriter(const CAmListingWriter&) = delete;
    CAmListingWriter& operator=(const CAmListingWriter&) = delete;

    // Opens the output file (with the default extension appended when asked).
    virtual bool Open(const QString& path, bool appendExtension) = 0;
    virtual bool BeginListing() = 0;
    virtual void BeginRow() = 0;
    virtual QString GetFileRow(const CFileInfo& file) = 0;
    virtual QString GetFolderRow(const CDirInfo& folder) = 0;
    // Writes the text as it stands.
    virtual bool Write(const QString& text) = 0;
    virtual bool EndListing() = 0;
    // Finishes the output file; false when it could not be opened or written in full.
    virtual bool Close() = 0;

    // What went wrong with the output file, empty when nothing did.
    virtual bool Failed() const = 0;
    virtual QString ErrorText() const = 0;
    // Per-folder listing files replace only files this program wrote.
    virtual void SetReplaceOwnFilesOnly(bool ownOnly) = 0;
    virtual bool RefusedForeignFile() const = 0;
    // True when building, formatting or writing a row may use the listing's database; only a writer
    // whose rows never do may be fed by a thread that reads the rows ahead.
    virtual bool RowsReadDatabase() const { return true; }
};

// Makes the writer of the engine's output type; null, with errorText saying why, when the type has none.
using ListingWriterFactory =
    std::function<std::unique_ptr<CAmListingWriter>(CAmListingEngine& engine, QString* errorText)>;
