// The preview's XLSX sheet reader: read the input as a workbook; every cell lies within the sheet's limits
// and its row and column counts.
#include "FuzzInput.h"
#include "app/window/preview/XlsxSheetReader.h"
#include "model/Globals.h"

// The sanitizers' quarantine of freed memory is kept small, so that the resident size that
// scripts/fuzz.sh limits tells what the reader holds.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=32";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The texts a refusal is worded in, as the program loads them at its start.
    static const bool texts = (Globals().InitTextTableAndColumns(), true);
    (void)texts;
    CAmXlsxSheetReader reader;
    QString error;
    if (!reader.Read(FuzzInputFile(data, size), &error)) {
        if (error.isEmpty())
            __builtin_trap(); // a refusal always says why
        return 0;
    }
    for (const CAmXlsxSheetReader::Cell& cell : reader.Cells()) {
        if (cell.row < 0 || cell.column < 0 || cell.row >= reader.RowCount() ||
            cell.column >= reader.ColumnCount() || reader.RowCount() > CAmXlsxSheetReader::kMaxRows ||
            reader.ColumnCount() > CAmXlsxSheetReader::kMaxColumns)
            __builtin_trap();
    }
    return 0;
}
