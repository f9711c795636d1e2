#pragma once

#include <QString>
#include <cstdint>

class CAmListingEngine;
class CDirInfo;
class CFileInfo;

// The two property passes of a run, after the scan and its post-processing: every file of every listed
// folder, then every folder from the deepest level up. Each step reads what the chosen columns need and
// catches its own failures; the records are written back as each is done.
void FilePropertyPass(CAmListingEngine& engine);
void FolderPropertyPass(CAmListingEngine& engine);

// One file of a folder: version, document properties, checksums, type, owner and media properties.
// True when anything was read (the record then needs writing back).
bool ReadFileProperties(CAmListingEngine& engine, CFileInfo& file, const CDirInfo& folder);
// One folder, its children done: checksums from its children, volume, owner and type.
void ReadFolderProperties(CAmListingEngine& engine, CDirInfo& folder);

// The steps; each is true when it read something.
bool UpdateVersionInfo(CAmListingEngine& engine, CFileInfo& file);
bool UpdateDocumentProperties(CAmListingEngine& engine, CFileInfo& file);
bool UpdateChecksums(CAmListingEngine& engine, CFileInfo& file);
bool UpdateMultimediaProperties(CAmListingEngine& engine, CFileInfo& file);
bool UpdateType(CAmListingEngine& engine, const QString& path, QString& type, int64_t typeId, bool isFolder);
bool UpdateOwner(CAmListingEngine& engine, const QString& path, QString& owner, int64_t ownerId);
void ReadVolumeInfo(CAmListingEngine& engine, const QString& path, CDirInfo& folder);
