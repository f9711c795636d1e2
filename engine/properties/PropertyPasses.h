#pragma once

#include <QString>
#include <cstdint>
#include <functional>

struct CAmRunCounters;
struct CAmRunServices;
struct CAmRunSettings;
class CDirInfo;
class CFileInfo;

// The two property passes of a run, after the scan and its post-processing: every file of every listed
// folder, then every folder from the deepest level up. Each step reads what the chosen columns need and
// catches its own failures; the records are written back as each is done.
void FilePropertyPass(const CAmRunSettings& settings, CAmRunServices& services, CAmRunCounters& counters);
void FolderPropertyPass(const CAmRunSettings& settings, CAmRunServices& services, CAmRunCounters& counters);

// One file of a folder: version, document properties, checksums, type, owner and media properties.
// True when anything was read (the record then needs writing back).
bool ReadFileProperties(const CAmRunSettings& settings, CAmRunServices& services, CAmRunCounters& counters,
                        CFileInfo& file, const CDirInfo& folder);
// One folder, its children done: checksums from its children, volume, owner and type.
void ReadFolderProperties(const CAmRunSettings& settings, CAmRunServices& services, CAmRunCounters& counters,
                          CDirInfo& folder);

// Whether the current file's contents may be read; asked only by a step about to read them.
using MayReadContents = std::function<bool()>;

// The steps; each is true when it read something.
bool UpdateVersionInfo(const CAmRunSettings& settings, CAmRunServices& services, CAmRunCounters& counters,
                       CFileInfo& file, const MayReadContents& mayRead);
bool UpdateDocumentProperties(const CAmRunSettings& settings, CAmRunServices& services,
                              CAmRunCounters& counters, CFileInfo& file, const MayReadContents& mayRead);
bool UpdateChecksums(const CAmRunSettings& settings, CAmRunServices& services, CAmRunCounters& counters,
                     CFileInfo& file, const MayReadContents& mayRead);
bool UpdateMultimediaProperties(const CAmRunSettings& settings, CAmRunServices& services,
                                CAmRunCounters& counters, CFileInfo& file, const MayReadContents& mayRead);
bool UpdateType(const CAmRunSettings& settings, CAmRunServices& services, CAmRunCounters& counters,
                const QString& path, QString& type, int64_t typeId, bool isFolder);
bool UpdateOwner(const CAmRunSettings& settings, CAmRunServices& services, CAmRunCounters& counters,
                 const QString& path, QString& owner, int64_t ownerId);
void ReadVolumeInfo(const CAmRunSettings& settings, const QString& path, CDirInfo& folder);
