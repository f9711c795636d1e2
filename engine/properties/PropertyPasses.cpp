#include "engine/properties/PropertyPasses.h"

#include "documents/ChecksumJob.h"
#include "documents/DocumentDispatch.h"
#include "engine/db/DirInfo.h"
#include "engine/db/FileInfo.h"
#include "engine/db/ListingDb.h"
#include "engine/db/RecordStorage.h"
#include "engine/properties/EngineReadContext.h"
#include "engine/properties/OwnerName.h"
#include "engine/properties/TypeName.h"
#include "engine/properties/VersionInfoReader.h"
#include "engine/properties/VolumeInfoReader.h"
#include "engine/run/ListingEngine.h"
#include "engine/run/ProgressReport.h"
#include "engine/scan/MountTable.h"
#include "media/MediaDispatch.h"
#include "model/Utilities.h"
#include "platform/FileNameCodec.h"
#include "platform/Paths.h"

#include <sqlite3.h>

#include <cerrno>
#include <exception>
#include <initializer_list>
#include <sys/stat.h>

namespace {

bool ColumnOn(const CAmListingEngine& engine, int column) {
    return engine.m_options.m_columnOn.at(static_cast<size_t>(column)) != 0;
}

bool AnyColumnOn(const CAmListingEngine& engine, std::initializer_list<int> columns) {
    for (int c : columns)
        if (ColumnOn(engine, c))
            return true;
    return false;
}

bool AnyColumnInRange(const CAmListingEngine& engine, int first, int last) {
    for (int c = first; c <= last; ++c)
        if (ColumnOn(engine, c))
            return true;
    return false;
}

bool VersionColumnsOn(const CAmListingEngine& engine) {
    return AnyColumnInRange(engine, COL_FILE_VERSION, COL_LANGUAGE);
}

bool DocumentColumnsOn(const CAmListingEngine& engine) {
    return AnyColumnInRange(engine, COL_DOC_TITLE, COL_DOC_SECURITY) ||
           AnyColumnOn(engine, {COL_DOC_EDIT_TIME, COL_DOC_MANAGER, COL_DOC_COMPANY});
}

bool MediaColumnsOn(const CAmListingEngine& engine) {
    if (AnyColumnInRange(engine, COL_VIDEO_FORMAT, COL_GENRE) ||
        AnyColumnOn(engine, {COL_VIDEO_BITRATE, COL_AUDIO_BITRATE, COL_VERT_RESOLUTION}) ||
        AnyColumnInRange(engine, COL_CAMERA, COL_ISO_SPEED) ||
        AnyColumnOn(engine, {COL_DOC_TITLE, COL_DOC_KEYWORDS, COL_DOC_COMMENTS, COL_DOC_CREATED}))
        return true;
    for (int32_t on : engine.m_options.m_storedMusicOn)
        if (on)
            return true;
    return false;
}

bool FilePropertiesWanted(CAmListingEngine& engine) {
    if (VersionColumnsOn(engine) || DocumentColumnsOn(engine) || MediaColumnsOn(engine) ||
        AnyColumnOn(engine, {COL_TYPE, COL_OWNER}))
        return true;
    for (bool on : ChecksumRun::OfContext(MakeReadContext(engine)).selection)
        if (on)
            return true;
    return false;
}

void NoteFailure(CAmListingEngine& engine, const QString& step, const std::exception& e) {
    engine.m_problems.Add(engine.m_strCurrentPath, step, QString::fromLocal8Bit(e.what()));
}

// Whether a listed file holds data for its checksums: a regular file, or a link to one. A link to a
// folder, a dangling link, a FIFO, a device or an entry of an archive (whose path runs through the
// archive file; nothing is extracted) is not read: its cells stay empty, and that is no fault. An entry
// that cannot be examined otherwise is read all the same, so that its reason is reported.
bool HoldsFileData(const QString& path) {
    const std::string bytes = EncodeFileName(path);
    struct stat st {};
    if (stat(bytes.c_str(), &st) == 0)
        return S_ISREG(st.st_mode);
    if (errno == ENOTDIR)
        return false;
    return !(lstat(bytes.c_str(), &st) == 0 && S_ISLNK(st.st_mode));
}

void NoteStoreFailure(CAmListingEngine& engine, CAmListingDb* db) {
    engine.m_problems.Add(engine.m_strCurrentPath, QStringLiteral("storing the properties"),
                          QString::fromUtf8(sqlite3_errmsg(db->Connection())));
}

} // namespace

bool UpdateVersionInfo(CAmListingEngine& engine, CFileInfo& file) {
    if (!VersionColumnsOn(engine) || file.m_version.m_bExeCounted)
        return false;
    try {
        VersionTexts texts{file.m_version.m_strFileVersion, file.m_version.m_strProductVersion,
                           file.m_version.m_strProductName, file.m_version.m_strComments,
                           file.m_version.m_strCompany,     file.m_version.m_strDescription,
                           file.m_version.m_strCopyright,   file.m_version.m_strLanguage};
        ReadVersionInfo(engine.m_strCurrentPath, texts);
        file.m_version.m_strFileVersion = texts.fileVersion;
        file.m_version.m_strProductVersion = texts.productVersion;
        file.m_version.m_strProductName = texts.productName;
        file.m_version.m_strComments = texts.comments;
        file.m_version.m_strCompany = texts.companyName;
        file.m_version.m_strDescription = texts.fileDescription;
        file.m_version.m_strCopyright = texts.legalCopyright;
        file.m_version.m_strLanguage = texts.language;
    } catch (const std::exception& e) {
        NoteFailure(engine, QStringLiteral("reading the version information"), e);
    }
    file.m_version.m_bExeCounted = 1;
    return true;
}

bool UpdateDocumentProperties(CAmListingEngine& engine, CFileInfo& file) {
    if (!DocumentColumnsOn(engine) || file.m_document.m_bDocCounted)
        return false;
    try {
        ReadDocumentProperties(engine.m_strCurrentPath, file.m_document, MakeReadContext(engine));
    } catch (const std::exception& e) {
        NoteFailure(engine, QStringLiteral("reading the document properties"), e);
    }
    file.m_document.m_bDocCounted = 1;
    return true;
}

bool UpdateChecksums(CAmListingEngine& engine, CFileInfo& file) {
    const DigestSelection chosen = ChecksumRun::OfContext(MakeReadContext(engine)).selection;
    bool missing = false;
    for (size_t k = 0; k < DIGEST_COUNT; ++k)
        missing = missing || (chosen[k] && file.m_digests[int(k)].isEmpty());
    if (!missing || !HoldsFileData(engine.m_strCurrentPath))
        return false;
    ChecksumJob job(engine.m_strCurrentPath, file.m_digests, ChecksumRun::OfContext(MakeReadContext(engine)));
    if (!job.Run() && !job.ErrorText().isEmpty())
        engine.m_problems.AddUnread(engine.m_strCurrentPath, QStringLiteral("computing checksums"),
                                    job.ErrorText());
    return true;
}

bool UpdateMultimediaProperties(CAmListingEngine& engine, CFileInfo& file) {
    if (!MediaColumnsOn(engine) || file.m_media.m_bMulCounted)
        return false;
    try {
        const CAmPropertyRecords records{&file.m_media, &file.m_tags, &file.m_document, &file.m_version};
        ReadMultimediaProperties(engine.m_strCurrentPath, records, MakeReadContext(engine));
    } catch (const std::exception& e) {
        NoteFailure(engine, QStringLiteral("reading the media properties"), e);
    }
    file.m_media.m_bMulCounted = 1;
    return true;
}

bool UpdateType(CAmListingEngine& engine, const QString& path, QString& type, int64_t typeId, bool isFolder) {
    if (!ColumnOn(engine, COL_TYPE) || typeId > 0)
        return false;
    try {
        type = GetTypeName(engine, path, isFolder, true);
    } catch (const std::exception& e) {
        NoteFailure(engine, QStringLiteral("finding the type"), e);
    }
    return true;
}

bool UpdateOwner(CAmListingEngine& engine, const QString& path, QString& owner, int64_t ownerId) {
    if (!ColumnOn(engine, COL_OWNER) || ownerId != 0)
        return false;
    try {
        owner = GetOwnerName(path);
    } catch (const std::exception& e) {
        NoteFailure(engine, QStringLiteral("finding the owner"), e);
    }
    return true;
}

void ReadVolumeInfo(CAmListingEngine& engine, const QString& path, CDirInfo& folder) {
    if ((!ColumnOn(engine, COL_DRIVE_VOLUME) && !IsRootPath(path)) || folder.m_volume.m_nVolumeId != 0)
        return;
    VolumeDetails details;
    if (!QueryVolume(path, details))
        return;
    folder.m_volume.m_strRootPath = details.root;
    folder.m_volume.m_strLabel = details.label;
    folder.m_volume.m_strSerial = details.serial;
    folder.m_volume.m_strFileSystem = details.fileSystem;
}

bool ReadFileProperties(CAmListingEngine& engine, CFileInfo& file, const CDirInfo& folder) {
    engine.m_strCurrentPath = ToLongPath(JoinPath(folder.m_strPath, file.m_strName));
    ReportProgress(engine, engine.m_strCurrentPath, engine.m_nFilesDone, engine.m_nFilesTotal,
                   engine.m_nFoldersDone, engine.m_nFoldersTotal, engine.m_nBytesDone, engine.m_nBytesTotal);
    engine.m_nFilesDone += 1;
    // The readers report the bytes of this file read so far on top of the bytes done: the file's own
    // size joins them once it has been read.
    bool read = UpdateVersionInfo(engine, file);
    read = UpdateDocumentProperties(engine, file) || read;
    read = UpdateChecksums(engine, file) || read;
    read = UpdateType(engine, engine.m_strCurrentPath, file.m_strType, file.m_nTypeId, false) || read;
    read = UpdateOwner(engine, engine.m_strCurrentPath, file.m_strOwner, file.m_nOwnerId) || read;
    read = UpdateMultimediaProperties(engine, file) || read;
    engine.m_nBytesDone =
        SaturatingAdd(engine.m_nBytesDone, static_cast<uint64_t>(std::max<int64_t>(file.m_nSize, 0)));
    return read;
}

void ReadFolderProperties(CAmListingEngine& engine, CDirInfo& folder) {
    engine.m_strCurrentPath = ToLongPath(folder.m_strPath);
    if (engine.m_pDb) {
        try {
            ChecksumJob(ChecksumRun::OfContext(MakeReadContext(engine)), folder.m_digests,
                        engine.m_pDb->ChildDigests())
                .RunFolder();
        } catch (const std::exception& e) {
            NoteFailure(engine, QStringLiteral("computing the folder checksums"), e);
        }
    }
    try {
        ReadVolumeInfo(engine, engine.m_strCurrentPath, folder);
    } catch (const std::exception& e) {
        NoteFailure(engine, QStringLiteral("reading the volume"), e);
    }
    UpdateOwner(engine, engine.m_strCurrentPath, folder.m_strOwner, folder.m_nOwnerId);
    UpdateType(engine, engine.m_strCurrentPath, folder.m_strType, folder.m_nTypeId, true);
}

void FilePropertyPass(CAmListingEngine& engine) {
    CAmListingDb* db = engine.m_pDb.get();
    if (!db)
        return;
    if (!FilePropertiesWanted(engine)) {
        // Nothing to read for any file: the pass is done at once.
        engine.m_nFilesDone = engine.m_nFilesTotal;
        engine.m_nBytesDone = engine.m_nBytesTotal;
        engine.m_nFoldersDone = engine.m_nFoldersTotal;
        return;
    }
    sqlite3_stmt* files = db->Statement(STMT_FOLDER_FILES);
    if (!files)
        return;
    db->ForEachFolderRow([&](sqlite3_stmt* row) {
        CDirInfo folder(db, false);
        ReadFolderRow(folder, row);
        engine.m_nFoldersDone += 1;
        sqlite3_reset(files);
        sqlite3_bind_int64(files, 1, folder.m_nId);
        db->ForEachFileRow(files, [&](sqlite3_stmt* fileRow) {
            CFileInfo file(db, true);
            ReadFileRow(file, fileRow, false);
            // A record nothing was read for would be written back unchanged.
            if (ReadFileProperties(engine, file, folder)) {
                if (!file.Store())
                    NoteStoreFailure(engine, db);
            } else
                file.m_bWriteBack = 0;
        });
    });
}

void FolderPropertyPass(CAmListingEngine& engine) {
    CAmListingDb* db = engine.m_pDb.get();
    if (!db)
        return;
    db->ForEachFolderRowBottomUp([&](sqlite3_stmt* row) {
        CDirInfo folder(db, true);
        ReadFolderRow(folder, row);
        ReadFolderProperties(engine, folder);
        if (!folder.Store())
            NoteStoreFailure(engine, db);
    });
}
