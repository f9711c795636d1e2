// The preview's guard in front of Qt's XML reader, on one part of a workbook read as the preview reads it:
// the input is the part, stored as an entry of an archive and read through the part stream, in the pieces
// the stream takes. A part it lets through never shows the reader a document type or an entity it cannot
// resolve (the reader is stopped at one, but the scan refuses it first), wherever it stands and whatever
// encoding the part's first bytes show or its declaration names; and the reader reads every part to its end
// or an error.
#include "FuzzInput.h"
#include "app/window/preview/XlsxPartStream.h"
#include "archive/ZipReader.h"
#include "archive/ZipWriter.h"
#include "model/Globals.h"

#include <QFile>

#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

// The sanitizers' quarantine of freed memory is kept small, so that the resident size that
// scripts/fuzz.sh limits tells what the reader holds.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=32";
}

namespace {

const QString kPart = QStringLiteral("xl/worksheets/sheet1.xml");

// An archive whose one entry holds the input, in the memory file of FuzzInput: its path, or empty where the
// memory file cannot be written. The archive starts as an empty one behind a byte of its own (an end record
// at the file's start is taken for none).
QString ArchiveOf(const uint8_t* data, size_t size) {
    static const uint8_t kEmptyArchive[23] = {0, 'P', 'K', 5, 6};
    const QString path = FuzzInputFile(kEmptyArchive, sizeof kEmptyArchive);
    const int fd = path.isEmpty() ? -1 : open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return QString();
    ZipWriter writer;
    const bool written =
        writer.OpenAppend(fd, path) && writer.AddEntry(kPart, ZipFileInfo{}, QString()) == 0 &&
        writer.WriteUtf8(reinterpret_cast<const char*>(data), size) == 0 && writer.Close(QString()) == 0;
    close(fd);
    if (!written)
        __builtin_trap(); // the writer's own archive
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The texts a refusal is worded in, as the program loads them at its start.
    static const bool texts = (Globals().InitTextTableAndColumns(), true);
    (void)texts;
    const QString archive = ArchiveOf(data, size);
    if (archive.isEmpty())
        return 0;
    ZipReader zip;
    if (!zip.Open(archive))
        __builtin_trap(); // an archive the writer made
    CAmXlsxPartStream part(zip, zip.ArchiveSize());
    if (!part.Open(kPart))
        __builtin_trap();
    while (part.Next()) {
        if (!part.Xml().entityDeclarations().isEmpty())
            __builtin_trap();
    }
    if (part.ReaderMetDeclarations())
        __builtin_trap(); // the scan let a document type or an undeclared entity through
    return 0;
}
