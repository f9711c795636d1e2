#pragma once

#include "archive/ZipReader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace ziptest {

// Runs a program with an argument list (no shell); stdout is returned, or written to stdoutFile when
// given. exitCode receives the exit status, -1 when the program could not run.
QByteArray RunProgram(const QString& program, const QStringList& args, const QString& workDir, int* exitCode,
                      const QString& stdoutFile = QString());
bool HaveProgram(const QString& name);
// Runs a python3 script with arguments; true on exit status 0.
bool RunPython(const QString& script, const QStringList& args, const QString& workDir = QString());

void WriteFile(const QString& path, const QByteArray& data);
QByteArray ReadFile(const QString& path);

// One entry as `zipinfo -v` reports it.
struct ListedEntry {
    QString name;
    uint32_t crc32 = 0;
    uint64_t compressedSize = 0;
    uint64_t uncompressedSize = 0;
    QString dosTime;        // "2026 Dec 13 07:44:18"
    QString utcTime;        // the extended-timestamp field's modification time in UTC; empty without one
    int unixMode = -1;      // "Unix file attributes (100644 octal)", -1 when not shown
    int dosAttributes = -1; // "MS-DOS file attributes (20 hex)", -1 when not shown
};
std::vector<ListedEntry> ZipinfoVerbose(const QString& archive);
// The entries as `bsdtar -tv` lists them, in the archive's order: name as bsdtar reads it ('\' taken as a
// folder separator), a folder's with a trailing '/', and size; empty when bsdtar cannot run.
std::vector<ListedEntry> BsdtarVerbose(const QString& archive);

// A file time shown the way zipinfo shows a DOS date and time (local time).
QString FormatLocalLikeZipinfo(FileTime utc);
// zipinfo's modification time of an entry: the extended-timestamp field's where it has one, else the DOS
// date and time; and a file time shown the same way.
QString ZipinfoModified(const ListedEntry& listed);
QString FormatLikeZipinfoModified(const ListedEntry& listed, FileTime utc);

// Reads a whole entry through the reader in pieces of pieceSize; the codes of the read and the close
// are stored in readCode (last negative result or 0) and closeCode.
QByteArray ReadEntry(ZipReader& reader, const ZipEntryInfo& entry, uint32_t pieceSize, int* readCode,
                     int* closeCode);

} // namespace ziptest
