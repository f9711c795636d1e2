#pragma once

#include "model/writer/ListingWriter.h"

#include <QStringList>

// The writers of a run: the writer of the output pass under way, the factory of the per-folder
// listing files' writers, and why listing files were not written, or not in full.
struct CAmRunOutput {
    CAmListingWriter* m_pOutput = nullptr; // the writer of the output pass under way
    // Makes the writers of per-folder listing files; set with the output pass's writer.
    ListingWriterFactory m_makeWriter;
    QStringList m_outputProblems;
};
