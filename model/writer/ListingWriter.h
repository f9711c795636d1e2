#pragma once

#include "model/writer/ListingDescription.h"
#include "model/writer/ListingRow.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

// What row building needs of a listing writer. A writer lives for one output pass and one output file:
// it is opened (a measuring pass leaves it without a file: what it writes is dropped), gets BeginListing
// with the description of the listing, every row (GetFileRow or GetFolderRow with the row's value and its
// finished cells, Write), EndListing, and Close, which finishes the file. A writer formats what it is
// given: it never reads the listing's database nor changes the cells or the run; what it measures it
// returns.
class CAmListingWriter {
public:
    CAmListingWriter() = default;
    virtual ~CAmListingWriter() = default;
    CAmListingWriter(const CAmListingWriter&) = delete;
    CAmListingWriter& operator=(const CAmListingWriter&) = delete;

    // Opens the output file by its name (with the default extension appended when asked).
    virtual bool Open(const QString& path, bool appendExtension) = 0;
    // Writes into a file that is open already, through a duplicate of fd (fd stays the caller's); path
    // only names it in messages. A regular file is written from its start, replacing what it held.
    virtual bool OpenFile(int fd, const QString& path) = 0;
    virtual bool BeginListing(const CAmListingDescription& listing) = 0;
    virtual QString GetFileRow(const CAmListingRow& row) = 0;
    virtual QString GetFolderRow(const CAmListingRow& row) = 0;
    // Writes the text as it stands.
    virtual bool Write(const QString& text) = 0;
    virtual bool EndListing() = 0;
    // Finishes the output file; false when it could not be opened or written in full.
    virtual bool Close() = 0;

    // What went wrong with the output file, empty when nothing did.
    virtual bool Failed() const = 0;
    virtual QString ErrorText() const = 0;
    // What a measuring pass found, for the pass that writes.
    virtual CAmColumnWidths MeasuredWidths() const = 0;
    // What the writer noticed that did not fail it (a workbook too long for spreadsheet programs).
    virtual QStringList Notices() const { return {}; }
};

// Makes a writer of the run's output type; null, with errorText saying why, when the type has none.
using ListingWriterFactory = std::function<std::unique_ptr<CAmListingWriter>(QString* errorText)>;
