/*
 * Builds the listing writer that the engine's options call for and ties its life to the engine's
 * output member. MakeOutput picks the writer class and, for Explorer-mode HTML, loads its
 * template. CreateOutput replaces any writer already held, opens its file unless this is a
 * measuring pass, and leaves behind a factory that makes further writers the same way. CloseOutput
 * closes and deletes the writer. Problems met along the way are added to the engine's output
 * problems, which CheckOutput starts afresh.
 */
#include "listing/OutputFactory.h"

#include "engine/run/ListingEngine.h"
#include "model/Globals.h"
#include "writers/html/ExplorerHtmlOutput.h"
#include "writers/html/HtmlOutput.h"
#include "writers/odbc/DatabaseOutput.h"
#include "writers/text/CsvOutput.h"
#include "writers/text/TextOutput.h"
#include "writers/xlsx/ExcelOutput.h"

#include <stdexcept>

namespace {

std::unique_ptr<CAmOutput> MakeWriter(const ListingOptions& o, FileTime listingTime) {
    switch (o.m_nOutputType) {
    case OUTPUT_CSV:
        return std::make_unique<CAmCsvOutput>(o, listingTime);
    case OUTPUT_HTML:
        if (o.m_bExplorerMode)
            return std::make_unique<CExplorerHtmlOutput>(o, listingTime);
        return std::make_unique<CAmHtmlOutput>(o, listingTime);
    case OUTPUT_DATABASE:
        return std::make_unique<CAmDatabaseOutput>(o, listingTime);
    case OUTPUT_XLSX:
        return std::make_unique<ExcelOutput>(o, listingTime);
    default:
        return std::make_unique<CAmTxtOutput>(o, listingTime);
    }
}

} // namespace

std::unique_ptr<CAmOutput> MakeOutput(CAmListingEngine& engine, QString* errorText) {
    std::unique_ptr<CAmOutput> output =
        MakeWriter(engine.m_settings.m_options, engine.m_counters.m_ftListingTime);
    output->SetProgramFolder(Globals().m_strProgramFolder);
    auto* explorer = dynamic_cast<CExplorerHtmlOutput*>(output.get());
    // Only the Explorer writer needs further setup; every other writer is returned as made.
    if (!explorer)
        return output;
    try {
        // A template that cannot be used fails the run before the output file is made.
        explorer->LoadExplorerTemplate();
        return output;
    } catch (const std::exception& e) {
        if (errorText)
            *errorText = QString::fromUtf8(e.what());
        return nullptr;
    }
}

bool CheckOutput(CAmListingEngine& engine) {
    engine.m_output.m_outputProblems.clear();
    const ListingOptions& o = engine.m_settings.m_options;
    if (o.m_nOutputType != OUTPUT_DATABASE)
        return true;
    const QString refusal = CAmDatabaseOutput::ConnectionRefusal(o);
    if (refusal.isEmpty())
        return true;
    engine.m_output.m_outputProblems.append(refusal);
    return false;
}

bool CreateOutput(CAmListingEngine& engine, const QString& path, bool addExtension) {
    // A writer still held is closed first, so its file is finished and its problems are reported
    // before the new writer takes its place.
    if (engine.m_output.m_pOutput)
        CloseOutput(engine);
    QString error;
    std::unique_ptr<CAmOutput> output = MakeOutput(engine, &error);
    if (!output) {
        engine.m_output.m_outputProblems.append(error);
        return false;
    }
    // A measuring pass writes into no file: the writing pass writes it once, from its start (a FIFO or a
    // device gets the listing only once).
    if (!engine.m_row.m_bMeasuringPass) {
        if (engine.m_settings.m_nOutputFd >= 0)
            output->OpenFile(engine.m_settings.m_nOutputFd, path);
        else
            output->Open(path, addExtension);
    }
    engine.m_output.m_pOutput = output.release();
    // The factory captures the engine by reference, so it must not outlive it; each call builds a
    // fresh writer from the options as they stand at that moment.
    engine.m_output.m_makeWriter = [&engine](QString* errorText) -> std::unique_ptr<CAmListingWriter> {
        return MakeOutput(engine, errorText);
    };
    return true;
}

bool CloseOutput(CAmListingEngine& engine) {
    // Ownership is taken before closing, so the writer is deleted even when Close fails, and the
    // member is null on every path.
    std::unique_ptr<CAmListingWriter> output(engine.m_output.m_pOutput);
    engine.m_output.m_pOutput = nullptr;
    if (!output)
        return true;
    const bool done = output->Close();
    if (!done)
        engine.m_output.m_outputProblems.append(output->ErrorText());
    engine.m_output.m_outputProblems.append(output->Notices());
    return done;
}
