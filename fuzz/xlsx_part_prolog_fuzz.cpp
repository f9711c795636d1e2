// The preview's guard in front of Qt's XML reader, on one part of a workbook given in pieces split where
// the input's first byte says: a part it lets through never shows the reader a document type or an entity
// it cannot resolve (the reader is stopped at one, but the scan refuses it first), wherever it stands and
// whatever encoding the part's first bytes show or its declaration names; and the reader reads every part to
// its end or an error.
#include "app/window/preview/XlsxGuardedXml.h"

#include <cstddef>
#include <cstdint>

// The sanitizers' quarantine of freed memory is kept small, so that the resident size that
// scripts/fuzz.sh limits tells what the reader holds.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=32";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const size_t piece = 1 + data[0] % 64 * 37; // from 1 to 2,332 bytes
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    size_t left = size - 1;
    CAmXlsxGuardedXml guard;
    guard.Clear();
    for (;;) {
        const CAmXlsxGuardedXml::Step step = guard.Next();
        if (step == CAmXlsxGuardedXml::Step::Done)
            break;
        if (step == CAmXlsxGuardedXml::Step::NeedData) {
            if (left == 0) {
                guard.End();
                continue;
            }
            const size_t n = left < piece ? left : piece;
            guard.Add(QByteArrayView(bytes, qsizetype(n)));
            bytes += n;
            left -= n;
            continue;
        }
        if (!guard.Xml().entityDeclarations().isEmpty())
            __builtin_trap();
    }
    if (guard.ReaderMetDeclarations())
        __builtin_trap(); // the scan let a document type or an undeclared entity through
    return 0;
}
