/*
 * Runs the property passes over the listing database. FilePropertyPass walks every folder row and
 * that folder's file rows, reads each file's version, document, checksum, type, owner and media
 * values, and stores only the records that a step read for. FolderPropertyPass walks the folders
 * bottom-up and reads folder checksums from the stored child digests, then volume, owner and type.
 * Each Update step first checks that its columns are on and that the record still lacks its
 * values. A reader's exception becomes an entry in the problem list and does not stop the pass.
 * counters.m_strCurrentPath must be set before the steps run, because they read that path.
 */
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
#include "engine/state/ProgressReport.h"
#include "engine/state/RunCounters.h"
#include "engine/state/RunServices.h"
#include "engine/state/RunSettings.h"
#include "media/MediaDispatch.h"
#include "model/Globals.h"
#include "model/Utilities.h"
#include "platform/FileNameCodec.h"
#include "platform/MountTable.h"
#include "platform/Paths.h"
#include "platform/PosixFile.h"
#include "platform/PseudoFileSystem.h"

#include <sqlite3.h>

#include <cerrno>
#include <exception>
#include <initializer_list>
#include <optional>
#include <sys/stat.h>

namespace {

bool ColumnOn(const ListingOptions& options, int column) {
    // at() throws std::out_of_range for a column outside the options' table.
    return options.m_columnOn.at(static_cast<size_t>(column)) != 0;
}

bool AnyColumnOn(const ListingOptions& options, std::initializer_list<int> columns) {
    for (int c : columns)
        if (ColumnOn(options, c))
            return true;
    return false;
}

// Both ends are included: every column id from first to last counts.
bool AnyColumnInRange(const ListingOptions& options, int first, int last) {
    for (int c = first; c <= last; ++c)
        if (ColumnOn(options, c))
            return true;
    return false;
}

bool VersionColumnsOn(const ListingOptions& options) {
    return AnyColumnInRange(options, COL_FILE_VERSION, COL_LANGUAGE);
}

bool DocumentColumnsOn(const ListingOptions& options) {
    // A range of columns plus three document columns named one by one.
    return AnyColumnInRange(options, COL_DOC_TITLE, COL_DOC_SECURITY) ||
           AnyColumnOn(options, {COL_DOC_EDIT_TIME, COL_DOC_MANAGER, COL_DOC_COMPANY});
}

bool MediaColumnsOn(const ListingOptions& options) {
    // The media reader also writes into the document and version records (see
    // UpdateMultimediaProperties), so some document columns turn on the media pass too. So does
    // any stored music column that is on.
    if (AnyColumnInRange(options, COL_VIDEO_FORMAT, COL_GENRE) ||
        AnyColumnOn(options, {COL_VIDEO_BITRATE, COL_AUDIO_BITRATE, COL_VERT_RESOLUTION}) ||
        AnyColumnInRange(options, COL_CAMERA, COL_ISO_SPEED) ||
        AnyColumnOn(options, {COL_DOC_TITLE, COL_DOC_KEYWORDS, COL_DOC_COMMENTS, COL_DOC_CREATED}))
        return true;
    for (int32_t on : options.m_storedMusicOn)
        if (on)
            return true;
    return false;
}

bool FilePropertiesWanted(const CAmRunSettings& settings, CAmRunServices& services,
                          CAmRunCounters& counters) {
    if (VersionColumnsOn(settings.m_options) || DocumentColumnsOn(settings.m_options) ||
        MediaColumnsOn(settings.m_options) || AnyColumnOn(settings.m_options, {COL_TYPE, COL_OWNER}))
        return true;
    // Checksum columns are not in m_columnOn; the digest selection comes from a read context built
    // only to be asked.
    for (bool on : ChecksumRun::OfContext(MakeReadContext(settings, services, counters)).selection)
        if (on)
            return true;
    return false;
}

void NoteFailure(CAmRunServices& services, const CAmRunCounters& counters, const QString& step,
                 const std::exception& e) {
    // The exception's text is decoded as local 8-bit.
    services.m_problems.Add(counters.m_strCurrentPath, step, QString::fromLocal8Bit(e.what()));
}

// Whether a listed file holds data for its checksums: a regular file, or a link to one. A link to a
// folder, a dangling link, a FIFO, a device or an entry of an archive (whose path runs through the
// archive file; nothing is extracted) is not read: its cells stay empty, and that is no fault. An entry
// that cannot be examined otherwise is read all the same, so that its reason is reported.
bool HoldsFileData(const QString& path) {
    const std::string bytes = EncodeFileName(path);
    struct stat st {};
    // The first stat follows links, so a regular file or a link to one reads, and a folder, FIFO
    // or device does not. ENOTDIR means a path component is a file, as in an archive entry. When
    // the stat fails otherwise, only a link (a dangling one) is skipped; any other failure is read
    // so the checksum job reports its reason.
    if (StatLongPath(bytes, st))
        return S_ISREG(st.st_mode);
    if (errno == ENOTDIR)
        return false;
    return !(StatLongPath(bytes, st, false) && S_ISLNK(st.st_mode));
}

void NoteStoreFailure(CAmRunServices& services, const CAmRunCounters& counters, CAmListingDb* db) {
    // The reason is the connection's last error message.
    services.m_problems.Add(counters.m_strCurrentPath, Globals().Text(IDS_STEP_STORING_PROPERTIES),
                            QString::fromUtf8(sqlite3_errmsg(db->Connection())));
}

} // namespace

bool UpdateVersionInfo(const CAmRunSettings& settings, CAmRunServices& services, CAmRunCounters& counters,
                       CFileInfo& file, const MayReadContents& mayRead) {
    // mayRead is checked last, so the file system is queried only when this step would otherwise
    // read.
    if (!VersionColumnsOn(settings.m_options) || file.m_version.m_bExeCounted || !mayRead())
        return false;
    try {
        // The texts start from the record's current values and are copied back only after
        // ReadVersionInfo returns; on an exception the record keeps its earlier texts.
        VersionTexts texts{file.m_version.m_strFileVersion, file.m_version.m_strProductVersion,
                           file.m_version.m_strProductName, file.m_version.m_strComments,
                           file.m_version.m_strCompany,     file.m_version.m_strDescription,
                           file.m_version.m_strCopyright,   file.m_version.m_strLanguage};
        ReadVersionInfo(counters.m_strCurrentPath, texts);
        file.m_version.m_strFileVersion = texts.fileVersion;
        file.m_version.m_strProductVersion = texts.productVersion;
        file.m_version.m_strProductName = texts.productName;
        file.m_version.m_strComments = texts.comments;
        file.m_version.m_strCompany = texts.companyName;
        file.m_version.m_strDescription = texts.fileDescription;
        file.m_version.m_strCopyright = texts.legalCopyright;
        file.m_version.m_strLanguage = texts.language;
    } catch (const std::exception& e) {
        NoteFailure(services, counters, Globals().Text(IDS_STEP_READING_VERSION), e);
    }
    // The flag is set even after a failure, so each file is tried once. The true return makes the
    // caller store the record with the flag.
    file.m_version.m_bExeCounted = 1;
    return true;
}

bool UpdateDocumentProperties(const CAmRunSettings& settings, CAmRunServices& services,
                              CAmRunCounters& counters, CFileInfo& file, const MayReadContents& mayRead) {
    if (!DocumentColumnsOn(settings.m_options) || file.m_document.m_bDocCounted || !mayRead())
        return false;
    try {
        CAmReadContext context = MakeReadContext(settings, services, counters);
        // Problems the document reader reports itself go to the list under the path it names,
        // without ending the read.
        context.SetProblemReport([&services](const QString& path, const QString& reason) {
            services.m_problems.Add(path, Globals().Text(IDS_STEP_READING_DOCUMENT), reason);
        });
        ReadDocumentProperties(counters.m_strCurrentPath, file.m_document, context);
    } catch (const std::exception& e) {
        NoteFailure(services, counters, Globals().Text(IDS_STEP_READING_DOCUMENT), e);
    }
    file.m_document.m_bDocCounted = 1;
    return true;
}

bool UpdateChecksums(const CAmRunSettings& settings, CAmRunServices& services, CAmRunCounters& counters,
                     CFileInfo& file, const MayReadContents& mayRead) {
    const DigestSelection chosen =
        ChecksumRun::OfContext(MakeReadContext(settings, services, counters)).selection;
    bool missing = false;
    // For example, with two digests chosen and only the first stored, the empty second one makes
    // missing true.
    for (size_t k = 0; k < DIGEST_COUNT; ++k)
        missing = missing || (chosen[k] && file.m_digests[int(k)].isEmpty());
    // HoldsFileData runs last, because it calls stat.
    if (!missing || !mayRead() || !HoldsFileData(counters.m_strCurrentPath))
        return false;
    ChecksumJob job(counters.m_strCurrentPath, file.m_digests,
                    ChecksumRun::OfContext(MakeReadContext(settings, services, counters)));
    // A failed job is reported only when it gives an error text.
    if (!job.Run() && !job.ErrorText().isEmpty())
        services.m_problems.AddUnread(counters.m_strCurrentPath, Globals().Text(IDS_STEP_COMPUTING_CHECKSUMS),
                                      job.ErrorText());
    // Returns true even when the job failed, so the record is still stored.
    return true;
}

bool UpdateMultimediaProperties(const CAmRunSettings& settings, CAmRunServices& services,
                                CAmRunCounters& counters, CFileInfo& file, const MayReadContents& mayRead) {
    if (!MediaColumnsOn(settings.m_options) || file.m_media.m_bMulCounted || !mayRead())
        return false;
    try {
        // The records point at the file's own members, so the reader's values land in the record
        // that is later stored.
        const CAmPropertyRecords records{&file.m_media, &file.m_tags, &file.m_document, &file.m_version};
        ReadMultimediaProperties(counters.m_strCurrentPath, records,
                                 MakeReadContext(settings, services, counters));
    } catch (const std::exception& e) {
        NoteFailure(services, counters, Globals().Text(IDS_STEP_READING_MEDIA), e);
    }
    file.m_media.m_bMulCounted = 1;
    return true;
}

bool UpdateType(const CAmRunSettings& settings, CAmRunServices& services, CAmRunCounters& counters,
                const QString& path, QString& type, int64_t typeId, bool isFolder) {
    // A positive type id means the row already holds a type. No counted flag is kept: the step
    // runs each time the id is not positive.
    if (!ColumnOn(settings.m_options, COL_TYPE) || typeId > 0)
        return false;
    try {
        type = GetTypeName(settings, path, isFolder, true);
    } catch (const std::exception& e) {
        NoteFailure(services, counters, Globals().Text(IDS_STEP_FINDING_TYPE), e);
    }
    return true;
}

bool UpdateOwner(const CAmRunSettings& settings, CAmRunServices& services, CAmRunCounters& counters,
                 const QString& path, QString& owner, int64_t ownerId) {
    // A nonzero owner id means the row already holds an owner.
    if (!ColumnOn(settings.m_options, COL_OWNER) || ownerId != 0)
        return false;
    try {
        owner = GetOwnerName(path);
    } catch (const std::exception& e) {
        NoteFailure(services, counters, Globals().Text(IDS_STEP_FINDING_OWNER), e);
    }
    return true;
}

void ReadVolumeInfo(const CAmRunSettings& settings, const QString& path, CDirInfo& folder) {
    // The volume is read when the drive-volume column is on, or for a root path even when it is
    // off, and only while no volume id is known. m_nVolumeId itself is not set here.
    if ((!ColumnOn(settings.m_options, COL_DRIVE_VOLUME) && !IsRootPath(path)) ||
        folder.m_volume.m_nVolumeId != 0)
        return;
    VolumeDetails details;
    // When the query fails, the folder's volume fields stay as they were.
    if (!QueryVolume(path, details))
        return;
    folder.m_volume.m_strRootPath = details.root;
    folder.m_volume.m_strLabel = details.label;
    folder.m_volume.m_strSerial = details.serial;
    folder.m_volume.m_strFileSystem = details.fileSystem;
}

bool ReadFileProperties(const CAmRunSettings& settings, CAmRunServices& services, CAmRunCounters& counters,
                        CFileInfo& file, const CDirInfo& folder) {
    // This path, in its long form, is the one that every reader and problem report uses for the
    // file.
    counters.m_strCurrentPath = ToLongPath(JoinPath(folder.m_strPath, file.m_strName));
    // Counters are reported before m_nFilesDone grows, so the report shows the file about to be
    // read.
    ReportCounters(counters, services, settings.m_options);
    counters.m_nFilesDone += 1;
    // The readers report the bytes of this file read so far on top of the bytes done: the file's own
    // size joins them once it has been read. A file of a pseudo file system is never read for its
    // properties or checksums (its cells stay empty): /proc/self/pagemap, say, reads without end.
    // The file system is asked once, and only when a step is about to read.
    std::optional<bool> pseudo;
    const MayReadContents mayRead = [&] {
        if (!pseudo)
            pseudo = IsOnPseudoFileSystem(counters.m_strCurrentPath);
        return !*pseudo;
    };
    // Each later step is written as step() || read, so the step runs first and is never skipped by
    // short-circuiting once read is true.
    bool read = UpdateVersionInfo(settings, services, counters, file, mayRead);
    read = UpdateDocumentProperties(settings, services, counters, file, mayRead) || read;
    read = UpdateChecksums(settings, services, counters, file, mayRead) || read;
    read = UpdateType(settings, services, counters, counters.m_strCurrentPath, file.m_strType, file.m_nTypeId,
                      false) ||
           read;
    read = UpdateOwner(settings, services, counters, counters.m_strCurrentPath, file.m_strOwner,
                       file.m_nOwnerId) ||
           read;
    read = UpdateMultimediaProperties(settings, services, counters, file, mayRead) || read;
    // A negative size counts as 0, and the saturating add keeps the byte total from wrapping.
    counters.m_nBytesDone =
        SaturatingAdd(counters.m_nBytesDone, static_cast<uint64_t>(std::max<int64_t>(file.m_nSize, 0)));
    return read;
}

void ReadFolderProperties(const CAmRunSettings& settings, CAmRunServices& services, CAmRunCounters& counters,
                          CDirInfo& folder) {
    counters.m_strCurrentPath = ToLongPath(folder.m_strPath);
    // Folder checksums are built from the child digests that the database supplies, so they need a
    // database.
    if (services.m_pDb) {
        try {
            ChecksumJob(ChecksumRun::OfContext(MakeReadContext(settings, services, counters)),
                        folder.m_digests, services.m_pDb->ChildDigests())
                .RunFolder();
        } catch (const std::exception& e) {
            NoteFailure(services, counters, Globals().Text(IDS_STEP_FOLDER_CHECKSUMS), e);
        }
    }
    try {
        ReadVolumeInfo(settings, counters.m_strCurrentPath, folder);
    } catch (const std::exception& e) {
        NoteFailure(services, counters, Globals().Text(IDS_STEP_READING_VOLUME), e);
    }
    // Owner and type sit outside the try blocks because those steps catch their own exceptions.
    UpdateOwner(settings, services, counters, counters.m_strCurrentPath, folder.m_strOwner,
                folder.m_nOwnerId);
    UpdateType(settings, services, counters, counters.m_strCurrentPath, folder.m_strType, folder.m_nTypeId,
               true);
}

void FilePropertyPass(const CAmRunSettings& settings, CAmRunServices& services, CAmRunCounters& counters) {
    CAmListingDb* db = services.m_pDb.get();
    if (!db)
        return;
    if (!FilePropertiesWanted(settings, services, counters)) {
        // Nothing to read for any file: the pass is done at once.
        counters.m_nFilesDone = counters.m_nFilesTotal;
        counters.m_nBytesDone = counters.m_nBytesTotal;
        counters.m_nFoldersDone = counters.m_nFoldersTotal;
        return;
    }
    sqlite3_stmt* files = db->Statement(STMT_FOLDER_FILES);
    // Without the folder-files statement, the pass ends without reading anything.
    if (!files)
        return;
    db->ForEachFolderRow([&](sqlite3_stmt* row) {
        CDirInfo folder(db, false);
        ReadFolderRow(folder, row);
        counters.m_nFoldersDone += 1;
        // The one statement serves every folder: it is reset before its folder-id parameter is
        // bound again.
        sqlite3_reset(files);
        sqlite3_bind_int64(files, 1, folder.m_nId);
        db->ForEachFileRow(files, [&](sqlite3_stmt* fileRow) {
            CFileInfo file(db, true);
            ReadFileRow(file, fileRow, false);
            // A record nothing was read for would be written back unchanged.
            if (ReadFileProperties(settings, services, counters, file, folder)) {
                if (!file.Store())
                    NoteStoreFailure(services, counters, db);
            } else
                file.m_bWriteBack = 0;
        });
    });
}

void FolderPropertyPass(const CAmRunSettings& settings, CAmRunServices& services, CAmRunCounters& counters) {
    CAmListingDb* db = services.m_pDb.get();
    if (!db)
        return;
    // Without a property column to fill, a folder is written back only when its row lacks a value the
    // record would write.
    const bool writesProperties =
        FolderUpdateWritesProperties(CAmListingDb::StatementOptionsOf(settings.m_options));
    db->ForEachFolderRowBottomUp([&](sqlite3_stmt* row) {
        CDirInfo folder(db, true);
        ReadFolderRow(folder, row);
        // writeBack is decided from the row as read, before ReadFolderProperties changes the
        // record.
        const bool writeBack = writesProperties || !FolderRowHoldsScanValues(row);
        ReadFolderProperties(settings, services, counters, folder);
        // A failed store is reported with SQLite's message, and the pass goes on with the next
        // folder.
        if (writeBack && !folder.Store())
            NoteStoreFailure(services, counters, db);
    });
}
