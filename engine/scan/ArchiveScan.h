#pragma once

#include "engine/scan/ArchiveEntries.h"

#include <QString>
#include <cstdint>

class CAmArchiveFolders;
class CAmDirectoryScan;
struct CAmRunServices;

// The contents of an archive listed like a folder: every folder inside it becomes a folder record
// below the archive's own, every file a file record with the size, times, attributes and CRC-32 the
// archive keeps. Nothing is extracted and no path inside an archive is looked up on disk.

// A ZIP or PK3 (archiveType 1) or RAR (2) archive at path; other types list nothing. zipTimes: the
// times a ZIP archive's entries are read for.
void ScanArchiveContents(CAmRunServices& services, CAmDirectoryScan& scan, const QString& path,
                         int32_t rootLength, int archiveType, ZipEntryTimes zipTimes);
void ScanZipArchive(CAmRunServices& services, CAmDirectoryScan& scan, const QString& path, int32_t rootLength,
                    ZipEntryTimes times);
void ScanRarArchive(CAmRunServices& services, CAmDirectoryScan& scan, const QString& path,
                    int32_t rootLength);
// Records one entry of the archive at archivePath, with the folders above it; the folder records it
// changes stay in folders until they are stored.
void AddArchiveEntry(CAmDirectoryScan& scan, CAmArchiveFolders& folders, const QString& archivePath,
                     const ArchiveEntry& entry, int32_t rootLength);
