#pragma once

#include "tests/support/writer_input.h"
#include "writers/text/TextOutput.h"

#include <QString>

// The real writer, fed with the cells the test fills in the listing it gives the writer (or, for the
// listings made through the engine's description, in the engine).
template <class Source = CWriterInput> class TxtWriterOf : public CFedWriter<CAmTxtOutput, Source> {
public:
    using CFedWriter<CAmTxtOutput, Source>::CFedWriter;
    QString FileRow() {
        this->Take(CAmListingRow::FILE);
        QString out;
        this->FormatColumns(out, [this] { return this->BuildNameCell(); });
        this->Kept();
        return out;
    }
    QString FolderRow() {
        this->Take(CAmListingRow::FOLDER);
        const QString out = this->FolderRowText([this] { return this->BuildFolderNameCell(); });
        this->Kept();
        return out;
    }
};
using TxtWriter = TxtWriterOf<>;
