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
void ReadFileProperties(CAmListingEngine& engine, CFileInfo& file, const CDirInfo& folder);
// One folder, its children done: checksums from its children, volume, owner and type.
void ReadFolderProperties(CAmListingEngine& engine, CDirInfo& folder);

// The steps.
void UpdateVersionInfo(CAmListingEngine& engine, CFileInfo& file);
void UpdateDocumentProperties(CAmListingEngine& engine, CFileInfo& file);
void UpdateChecksums(CAmListingEngine& engine, CFileInfo& file);
void UpdateMultimediaProperties(CAmListingEngine& engine, CFileInfo& file);
void UpdateType(CAmListingEngine& engine, const QString& path, QString& type, int64_t typeId, bool isFolder);
void UpdateOwner(CAmListingEngine& engine, const QString& path, QString& owner, int64_t ownerId);
void ReadVolumeInfo(CAmListingEngine& engine, const QString& path, CDirInfo& folder);
