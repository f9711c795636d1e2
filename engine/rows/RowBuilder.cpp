/*
 * Turns the listing database's folder and file records into rows and feeds them to listing
 * writers. GenerateListing drives one output pass: it resets the progress counters, begins the
 * main writer's listing, then walks the folders (depth first with a tree, in statement order
 * without one, or read ahead on a second thread) or all entries at once. Each folder gets its
 * folder row, its file rows and, in a save run's writing pass, its own listing file. BuildFileRow
 * and BuildFolderRow clear the shared row cells, fill those of shown columns and hand the row to
 * the target's writer.
 */
#include "engine/rows/RowBuilder.h"

#include "engine/db/DirInfo.h"
#include "engine/db/FileInfo.h"
#include "engine/db/ListingDb.h"
#include "engine/db/RecordStorage.h"
#include "engine/rows/CellFormatting.h"
#include "engine/rows/CellSetters.h"
#include "engine/rows/ColumnCellSetup.h"
#include "engine/rows/FolderInArchive.h"
#include "engine/rows/ListingDescriber.h"
#include "engine/rows/ListingSummary.h"
#include "engine/rows/OutputPass.h"
#include "engine/rows/RowReader.h"
#include "engine/rows/RowState.h"
#include "engine/rows/RowTarget.h"
#include "engine/rows/RunOutput.h"
#include "engine/rows/TreeBranches.h"
#include "engine/state/PerFolderListing.h"
#include "engine/state/ProgressReport.h"
#include "engine/state/RunCounters.h"
#include "engine/state/RunServices.h"
#include "engine/state/RunSettings.h"
#include "model/Globals.h"
#include "model/StagingFailureText.h"
#include "model/Utilities.h"
#include "model/writer/ListingWriter.h"
#include "platform/Paths.h"
#include "platform/StagedFile.h"

#include <algorithm>
#include <sqlite3.h>

#include <cerrno>
#include <functional>
#include <stdexcept>

namespace {

// Columns that come from one record of the file: when any column of a group is on, the cells of
// the whole group are filled. The order of kVersionColumns matches the texts array in BuildFileRow
// entry by entry.
constexpr int kVersionColumns[] = {COL_FILE_VERSION, COL_PRODUCT_VERSION, COL_PRODUCT_NAME, COL_DESCRIPTION,
                                   COL_COPYRIGHT,    COL_COMPANY,         COL_COMMENTS,     COL_LANGUAGE};
constexpr int kDocumentColumns[] = {
    COL_DOC_TITLE,      COL_DOC_SUBJECT,     COL_DOC_AUTHOR,     COL_DOC_KEYWORDS,     COL_DOC_COMMENTS,
    COL_DOC_TEMPLATE,   COL_DOC_LAST_AUTHOR, COL_DOC_REVISION,   COL_DOC_LAST_PRINTED, COL_DOC_CREATED,
    COL_DOC_LAST_SAVED, COL_DOC_PAGE_COUNT,  COL_DOC_WORD_COUNT, COL_DOC_CHAR_COUNT,   COL_DOC_APP_NAME,
    COL_DOC_CATEGORY,   COL_DOC_SECURITY,    COL_DOC_EDIT_TIME,  COL_DOC_MANAGER,      COL_DOC_COMPANY};
constexpr int kMediaColumns[] = {
    COL_VIDEO_FORMAT,  COL_WIDTH,        COL_HEIGHT,          COL_BPP,
    COL_FRAMES,        COL_FPS,          COL_AUDIO_FORMAT,    COL_FREQUENCY,
    COL_BPC,           COL_CHANNELS,     COL_LENGTH,          COL_VIDEO_BITRATE,
    COL_AUDIO_BITRATE, COL_CAMERA,       COL_HORZ_RESOLUTION, COL_VERT_RESOLUTION,
    COL_BODY_SERIAL,   COL_LENS,         COL_LENS_SERIAL,     COL_APERTURE,
    COL_EXPOSURE,      COL_FOCAL_LENGTH, COL_ISO_SPEED};
constexpr int kMusicColumns[] = {COL_TRACK, COL_ARTIST, COL_ALBUM, COL_YEAR, COL_GENRE};

// The array's size N comes from the reference, so no count is passed and a group cannot be read
// past its end.
template <size_t N> bool AnyOn(const ListingOptions& o, const int (&columns)[N]) {
    for (int id : columns)
        if (o.m_columnOn[static_cast<size_t>(id)])
            return true;
    return false;
}

bool AnyMusicOn(const ListingOptions& o) {
    if (AnyOn(o, kMusicColumns))
        return true;
    // Any nonzero entry of m_storedMusicOn also turns the music cells on, even with no music
    // column shown.
    for (int32_t on : o.m_storedMusicOn)
        if (on)
            return true;
    return false;
}

bool On(const ListingOptions& o, int id) {
    return o.m_columnOn[static_cast<size_t>(id)] != 0;
}

// Every database use goes through here; a pass without a database throws, and GenerateListing
// turns that into a problem and a false result.
CAmListingDb& Db(const CAmOutputPass& pass) {
    if (!pass.services.m_pDb)
        throw std::logic_error("the listing has no database");
    return *pass.services.m_pDb;
}

// The listings in each folder: a save run's, in its writing pass (the measuring pass of auto column widths
// writes none), of every output type but the database.
bool PerFolderListings(const CAmOutputPass& pass) {
    return WritesPerFolderListings(pass.settings) && !pass.row.m_bMeasuringPass;
}

// A problem of the run, reported with the others once the run ends.
void ReportPerFolderProblem(const CAmOutputPass& pass, const QString& problem) {
    pass.output.m_outputProblems.append(problem);
}

QString StagingProblem(const CAmStagedFile& staged, const QString& path) {
    // The two refusals get texts of their own; every other failure names the path together with
    // the staged file's failure text.
    switch (staged.LastFailure()) {
    case CAmStagedFile::Failure::NotOwnListing:
        return Globals().Text(IDS_FOLDER_LISTING_NOT_OURS).arg(path);
    case CAmStagedFile::Failure::OtherUsersFile:
        return Globals().Text(IDS_FOLDER_LISTING_OTHER_USER).arg(path);
    default:
        return Globals().Text(IDS_FOLDER_LISTING_NOT_WRITTEN).arg(path, StagingFailureText(staged));
    }
}

// A row starts from empty cells: nothing of the row before shows through.
void ClearCells(const CAmOutputPass& pass) {
    // Only the text and the has-value flag are reset; the cell array itself is kept and reused by
    // every row.
    for (CColumnCell& cell : pass.row.m_cells) {
        cell.m_strText.clear();
        cell.m_bHasValue = false;
    }
}

void Report(const CAmOutputPass& pass) {
    ReportCounters(pass.counters, pass.services, pass.settings.m_options);
}

// Counts a drawn row in the folder of id; a refused count is a problem of the run, under the folder's path.
void StepWithId(const CAmOutputPass& pass, ListingStatement which, int64_t id, const QString& path) {
    // The statement is shared and reused: it is reset before binding and again after stepping, so
    // it is never left mid-step for its next use. With no statement nothing is counted.
    CAmListingDb& db = Db(pass);
    sqlite3_stmt* statement = db.Statement(which);
    if (!statement)
        return;
    sqlite3_reset(statement);
    sqlite3_bind_int64(statement, 1, id);
    // Anything but SQLITE_DONE is logged as a problem under the folder's path; the row is still
    // written.
    if (sqlite3_step(statement) != SQLITE_DONE)
        pass.services.m_problems.Add(path, Globals().Text(IDS_STEP_COUNTING_DRAWN_ROWS),
                                     QString::fromUtf8(sqlite3_errmsg(db.Connection())));
    sqlite3_reset(statement);
}

// "%0*u" of the counter as wide as the total, grouped by the thousand
// separator.
QString ZeroPaddedNumber(const CAmOutputPass& pass, uint32_t counter) {
    // The width is the digit count of the total: with 1234 files, counter 7 becomes "0007", and
    // with ',' as separator "0,007".
    const int digits = static_cast<int>(QString::number(pass.counters.m_nFilesTotal).size());
    QString text = QString::number(counter).rightJustified(digits, QLatin1Char('0'));
    const QChar separator = pass.settings.m_options.m_chThousandSep;
    if (separator.isNull())
        return text;
    // Inserting from the right keeps the positions still to come valid: "1234567" gets a separator
    // at 4, then at 1, giving "1,234,567".
    for (qsizetype at = text.size() - 3; at > 0; at -= 3)
        text.insert(at, separator);
    return text;
}

// The format must take exactly one double.
QString FixedDecimal(const char* format, double value) {
    return QString::asprintf(format, value);
}

// A folder that is the mount point of its volume plays the part of a drive's
// root.
bool IsVolumeRoot(const CDirInfo& folder) {
    // An empty root path never matches, so a folder without volume data is never a root.
    return !folder.m_volume.m_strRootPath.isEmpty() && folder.m_volume.m_strRootPath == folder.m_strPath;
}

// The size cell of a row, by the size options.
void SetSizeCell(const CAmOutputPass& pass, int64_t size) {
    const ListingOptions& o = pass.settings.m_options;
    // The raw size goes in as the cell's value beside the formatted text.
    SetCell64(pass.row, pass.settings.m_options, COL_SIZE,
              FormatSize(pass.settings.m_options, static_cast<uint64_t>(size), o.m_nSizeDisplay,
                         o.m_nSizePrecision, false),
              size);
}

// The three date cells of a row, each when its column is shown.
void SetDateCells(const CAmOutputPass& pass, FileTime created, FileTime written, FileTime accessed) {
    const ListingOptions& o = pass.settings.m_options;
    if (On(o, COL_CREATION_DATE))
        SetDateCell(pass.row, pass.settings.m_options, COL_CREATION_DATE, created);
    if (On(o, COL_LAST_WRITE_DATE))
        SetDateCell(pass.row, pass.settings.m_options, COL_LAST_WRITE_DATE, written);
    if (On(o, COL_LAST_ACCESS_DATE))
        SetDateCell(pass.row, pass.settings.m_options, COL_LAST_ACCESS_DATE, accessed);
}

} // namespace

const CDirInfo& CAmRowFolder::Of(int64_t folderId, CAmListingDb& db) {
    // Consecutive rows often share a folder, so it is loaded again only when the id changes; the
    // reference returned holds until a call with another id.
    if (!m_folder || m_folder->m_nId != folderId)
        m_folder.emplace(CDirInfo::LoadById(folderId, &db));
    return *m_folder;
}

int32_t CAmRowFolder::LevelOf(int64_t displayFolderId, CAmListingDb& db) {
    // The display folder's level is cached on its own id, apart from the folder cache, since the
    // two ids are read from separate fields.
    if (!m_bLevelKnown || m_nLevelFolderId != displayFolderId) {
        m_nLevel = db.GetFolderLevel(displayFolderId);
        m_nLevelFolderId = displayFolderId;
        m_bLevelKnown = true;
    }
    return m_nLevel;
}

void BuildFileRow(const CAmOutputPass& pass, const CFileInfo& file, uint32_t& counter, CAmRowTarget& target,
                  CAmRowFolder& folders) {
    const ListingOptions& o = pass.settings.m_options;
    // Subfolder entries are dropped before any database lookup when subfolders are not listed.
    if (file.m_bIsFolder && !o.m_bSubdirectories)
        return;
    CAmListingDb& db = Db(pass);
    const CDirInfo& folder = folders.Of(file.m_nFolderId, db);
    const int32_t level = folders.LevelOf(file.m_nDisplayFolderId, db);
    BuildFileRow(pass, file, folder, level, counter, target);
}

void BuildFileRow(const CAmOutputPass& pass, const CFileInfo& file, const CDirInfo& folder,
                  int32_t displayFolderLevel, uint32_t& counter, CAmRowTarget& target) {
    const ListingOptions& o = pass.settings.m_options;
    const bool subfolder = file.m_bIsFolder != 0;
    // Checked again here because the read-ahead walk calls this overload directly.
    if (subfolder && !o.m_bSubdirectories)
        return;

    // The joined path is only needed by a progress report that is due.
    if (ProgressReportDue(pass.counters, pass.services)) {
        pass.counters.m_strCurrentPath = JoinPath(folder.m_strPath, file.m_strName);
        Report(pass);
    }
    // Progress counts every row, negative sizes as 0, and the byte total saturates instead of
    // wrapping.
    pass.counters.m_nFilesDone += 1;
    pass.counters.m_nBytesDone =
        SaturatingAdd(pass.counters.m_nBytesDone, static_cast<uint64_t>(std::max<int64_t>(file.m_nSize, 0)));

    // A name ending in a dot has no extension: splitting it would lose the dot in every join.
    QString name = file.m_strName;
    QString extension;
    // A folder keeps its whole name and an empty extension; "notes." keeps its dot in the name and
    // gets no extension.
    if (!subfolder && !name.endsWith(QLatin1Char('.')))
        SplitString(file.m_strName, name, extension, QLatin1Char('.'), true);

    // Cleared after the name is split and before any setter, so every column starts empty for this
    // row.
    ClearCells(pass);
    SetCellText(pass.row, pass.settings.m_options, COL_NAME, name);
    SetCellText(pass.row, pass.settings.m_options, COL_EXTENSION, extension);

    // Only files are numbered. The caller owns the counter: one per folder in a folder walk, one
    // for the whole listing when files are read all together.
    if (!subfolder && On(o, COL_NUMBER)) {
        // The cell's text gets ". " after the number, for example "7. ", while its value is the
        // bare counter.
        const QString number = o.m_bLeadingZeros ? ZeroPaddedNumber(pass, counter) : QString::number(counter);
        SetCellInt(pass.row, pass.settings.m_options, COL_NUMBER, number + QStringLiteral(". "),
                   static_cast<int32_t>(counter));
        ++counter;
    }
    SetCellText(pass.row, pass.settings.m_options, COL_PATH,
                DisplayPath(pass.settings.m_options, folder.m_nTopDirLength, folder.m_strPath,
                            o.m_bEndPathWithSeparator != 0));
    // A folder entry shows "<DIR>" with its stored size as the value; a file with a negative size
    // gets no size cell.
    if (On(o, COL_SIZE)) {
        if (subfolder)
            SetCell64(pass.row, pass.settings.m_options, COL_SIZE, QStringLiteral("<DIR>"), file.m_nSize);
        else if (file.m_nSize >= 0)
            SetSizeCell(pass, file.m_nSize);
    }
    SetDateCells(pass, file.m_ftCreationDate, file.m_ftLastWriteDate, file.m_ftLastAccessDate);
    if (On(o, COL_TYPE))
        SetCellText(pass.row, pass.settings.m_options, COL_TYPE, file.m_strType);
    if (On(o, COL_ATTRIBUTES))
        SetCellText(pass.row, pass.settings.m_options, COL_ATTRIBUTES, file.m_strAttributes);
    if (On(o, COL_OWNER))
        SetCellText(pass.row, pass.settings.m_options, COL_OWNER, file.m_strOwner);

    if (AnyOn(o, kVersionColumns)) {
        const CVersionInfo& v = file.m_version;
        const QString* texts[] = {&v.m_strFileVersion, &v.m_strProductVersion, &v.m_strProductName,
                                  &v.m_strDescription, &v.m_strCopyright,      &v.m_strCompany,
                                  &v.m_strComments,    &v.m_strLanguage};
        // Eight texts, one for each entry of kVersionColumns, taken in the same order.
        for (int i = 0; i < 8; ++i)
            SetCellText(pass.row, pass.settings.m_options, kVersionColumns[i], *texts[i]);
    }
    // Digest cells are set for every row; false marks a file row, where the folder row passes
    // true.
    SetDigestCells(pass.row, pass.settings.m_options, file.m_digests, false);

    if (AnyOn(o, kDocumentColumns)) {
        const DocumentProperties& d = file.m_document;
        SetCellText(pass.row, pass.settings.m_options, COL_DOC_TITLE, d.m_strTitle);
        SetCellText(pass.row, pass.settings.m_options, COL_DOC_SUBJECT, d.m_strSubject);
        SetCellText(pass.row, pass.settings.m_options, COL_DOC_AUTHOR, d.m_strAuthor);
        SetCellText(pass.row, pass.settings.m_options, COL_DOC_KEYWORDS, d.m_strKeywords);
        SetCellText(pass.row, pass.settings.m_options, COL_DOC_COMMENTS, d.m_strComments);
        SetCellText(pass.row, pass.settings.m_options, COL_DOC_TEMPLATE, d.m_strTemplate);
        SetCellText(pass.row, pass.settings.m_options, COL_DOC_LAST_AUTHOR, d.m_strLastAuthor);
        SetCellText(pass.row, pass.settings.m_options, COL_DOC_REVISION, d.m_strRevision);
        SetCellText(pass.row, pass.settings.m_options, COL_DOC_COMPANY, d.m_strCompany);
        SetCellText(pass.row, pass.settings.m_options, COL_DOC_MANAGER, d.m_strManager);
        SetDateCell(pass.row, pass.settings.m_options, COL_DOC_LAST_PRINTED, d.m_ftLastPrinted);
        SetDateCell(pass.row, pass.settings.m_options, COL_DOC_CREATED, d.m_ftCreated);
        SetDateCell(pass.row, pass.settings.m_options, COL_DOC_LAST_SAVED, d.m_ftLastSaved);
        // The edit time is scaled by 1000 before formatting, negatives clamped to 0 (90 becomes
        // 90000); the cell's value stays the stored number.
        if (d.m_editTime.m_bPresent)
            SetCellInt(pass.row, pass.settings.m_options, COL_DOC_EDIT_TIME,
                       FormatLength(pass.settings.m_options,
                                    static_cast<uint64_t>(std::max(0, d.m_editTime.m_nValue)) * 1000),
                       d.m_editTime.m_nValue);
        // Each count goes in with its presence flag.
        SetCellCount(pass.row, pass.settings.m_options, COL_DOC_PAGE_COUNT, d.m_pageCount.m_nValue,
                     d.m_pageCount.m_bPresent != 0);
        SetCellCount(pass.row, pass.settings.m_options, COL_DOC_WORD_COUNT, d.m_wordCount.m_nValue,
                     d.m_wordCount.m_bPresent != 0);
        SetCellCount(pass.row, pass.settings.m_options, COL_DOC_CHAR_COUNT, d.m_charCount.m_nValue,
                     d.m_charCount.m_bPresent != 0);
        SetCellCount(pass.row, pass.settings.m_options, COL_DOC_SECURITY, d.m_security.m_nValue,
                     d.m_security.m_bPresent != 0);
        SetCellText(pass.row, pass.settings.m_options, COL_DOC_APP_NAME, d.m_strAppName);
        SetCellText(pass.row, pass.settings.m_options, COL_DOC_CATEGORY, d.m_strCategory);
    }

    if (AnyOn(o, kMediaColumns)) {
        const CMultimediaInfo& m = file.m_media;
        SetCellText(pass.row, pass.settings.m_options, COL_VIDEO_FORMAT, m.m_strVideoFormat);
        SetCellText(pass.row, pass.settings.m_options, COL_AUDIO_FORMAT, m.m_strAudioFormat);
        SetCellNumber(pass.row, pass.settings.m_options, COL_WIDTH, m.m_nWidth);
        SetCellNumber(pass.row, pass.settings.m_options, COL_HEIGHT, m.m_nHeight);
        SetCellNumber(pass.row, pass.settings.m_options, COL_BPP, m.m_nBPP);
        SetCellNumber(pass.row, pass.settings.m_options, COL_FRAMES, m.m_nFrames);
        SetCellNumber(pass.row, pass.settings.m_options, COL_BPC, m.m_nBPC);
        SetCellNumber(pass.row, pass.settings.m_options, COL_CHANNELS, m.m_nChannels);
        SetCellNumber(pass.row, pass.settings.m_options, COL_ISO_SPEED, m.m_nISOSpeed);
        SetCellDecimal(pass.row, pass.settings.m_options, COL_FPS, m.m_nFPS, 2, QString());
        SetCellDecimal(pass.row, pass.settings.m_options, COL_FREQUENCY, m.m_nFrequency, 2,
                       QStringLiteral(" kHz"));
        SetCellDecimal(pass.row, pass.settings.m_options, COL_VIDEO_BITRATE, m.m_nVideoRate, 0,
                       QStringLiteral(" kbps"));
        SetCellDecimal(pass.row, pass.settings.m_options, COL_AUDIO_BITRATE, m.m_nAudioRate, 0,
                       QStringLiteral(" kbps"));
        // " (VBR)" is added to the already formatted bitrate text, only when there is a rate, the
        // file is variable-rate and the option is on.
        if (m.m_nAudioRate != 0 && m.m_bIsVBR && o.m_bDisplayVbr)
            pass.row.m_cells[COL_AUDIO_BITRATE].m_strText += QStringLiteral(" (VBR)");
        // A zero length leaves the cell empty.
        if (m.m_nLength != 0)
            SetCell64(pass.row, pass.settings.m_options, COL_LENGTH,
                      FormatLength(pass.settings.m_options, m.m_nLength), m.m_nLength);
        SetCellText(pass.row, pass.settings.m_options, COL_CAMERA, m.m_strCamera);
        SetCellText(pass.row, pass.settings.m_options, COL_BODY_SERIAL, m.m_strBodySerial);
        SetCellText(pass.row, pass.settings.m_options, COL_LENS, m.m_strLens);
        SetCellText(pass.row, pass.settings.m_options, COL_LENS_SERIAL, m.m_strLensSerial);
        SetCellDecimal(pass.row, pass.settings.m_options, COL_HORZ_RESOLUTION, m.m_nHorzResolution, 0,
                       QStringLiteral(" DPI"));
        SetCellDecimal(pass.row, pass.settings.m_options, COL_VERT_RESOLUTION, m.m_nVertResolution, 0,
                       QStringLiteral(" DPI"));
        // Values of 0 or less leave these cells empty; an aperture of 2.8 shows as "f/2.8".
        if (m.m_fAperture > 0)
            SetCellText(pass.row, pass.settings.m_options, COL_APERTURE,
                        FixedDecimal("f/%3.1f", m.m_fAperture));
        if (m.m_fExposure > 0) {
            QString exposure = FixedDecimal("%6.4f s", m.m_fExposure);
            // Exposures of half a second or less also show as a rounded fraction: 0.004 gives
            // "0.0040 s (1/250)", since 1/0.004 + 0.5 truncates to 250.
            if (m.m_fExposure <= 0.5)
                exposure += QStringLiteral(" (1/%1)").arg(static_cast<int>(1.0 / m.m_fExposure + 0.5));
            SetCellText(pass.row, pass.settings.m_options, COL_EXPOSURE, exposure);
        }
        if (m.m_fFocalLength > 0)
            SetCellText(pass.row, pass.settings.m_options, COL_FOCAL_LENGTH,
                        FixedDecimal("%4.1f mm", m.m_fFocalLength));
    }

    if (AnyMusicOn(o)) {
        const CMusicTagInfo& t = file.m_tags;
        SetCellTextInt(pass.row, pass.settings.m_options, COL_TRACK, t.m_strTrack,
                       LeadingInteger(t.m_strTrack));
        SetCellTextInt(pass.row, pass.settings.m_options, COL_YEAR, t.m_strYear, LeadingInteger(t.m_strYear));
        SetCellText(pass.row, pass.settings.m_options, COL_ARTIST, t.m_strArtist);
        SetCellText(pass.row, pass.settings.m_options, COL_ALBUM, t.m_strAlbum);
        SetCellText(pass.row, pass.settings.m_options, COL_GENRE, t.m_strGenre);
    }
    if (On(o, COL_DRIVE_VOLUME))
        SetCellText(pass.row, pass.settings.m_options, COL_DRIVE_VOLUME, folder.m_volume.m_strLabel);
    // For a file, the parent id is its display folder's id and the level is that folder's level.
    if (o.m_bIncludeFolderInfo) {
        SetCellId(pass.row, pass.settings.m_options, COL_PARENT_FOLDER_ID, file.m_nDisplayFolderId);
        SetCellCount(pass.row, pass.settings.m_options, COL_FOLDER_LEVEL, displayFolderLevel, true);
    }

    // Tree counters: only the main listing draws a tree (a per-folder file would
    // count twice).
    if (o.m_bDrawDirsTree && !pass.row.m_bMeasuringPass && &target.writer == pass.output.m_pOutput)
        StepWithId(pass, STMT_FILE_DRAWED_INCREMENT, folder.m_nId, folder.m_strPath);

    // The row points at the shared cell array, so the writer must use the cells before the next
    // row clears them.
    CAmListingRow row;
    row.m_kind = subfolder ? CAmListingRow::SUBFOLDER : CAmListingRow::FILE;
    row.m_nId = file.m_nId;
    row.m_nDisplayFolderId = file.m_nDisplayFolderId;
    row.m_nLevel = displayFolderLevel;
    row.m_strName = file.m_strName;
    row.m_pCells = pass.row.m_cells.data();
    // Tree branches need the database; without one the row goes without them.
    if (o.m_bDrawDirsTree && pass.services.m_pDb)
        row.m_treeBranches =
            target.treeBranches.ForFile(*pass.services.m_pDb, file.m_nFolderId, o.m_bSubdirectories != 0);
    // A failed write shows in the writer's Failed(), which GenerateListing reads at the end.
    target.writer.Write(target.writer.GetFileRow(row));
}

void BuildFolderRow(const CAmOutputPass& pass, const CDirInfo& folder, CAmRowTarget& target) {
    const ListingOptions& o = pass.settings.m_options;
    // Both sides are compared as unsigned, so a group level of -1 (no grouping) is the largest
    // value and every level passes; with grouping at level 2, folders of level 3 and deeper get no
    // row.
    if (!o.m_bDirectoryRows ||
        static_cast<uint32_t>(folder.m_nLevel) > static_cast<uint32_t>(pass.row.m_nGroupLevel))
        return;
    pass.counters.m_strCurrentPath = folder.m_strPath;
    Report(pass);
    // Counted only for folders that get a row.
    pass.counters.m_nFoldersDone += 1;
    const bool root = IsVolumeRoot(folder);
    // The display folder id 0 is not counted; as with files, only the main writer in a writing
    // pass counts drawn rows.
    if (o.m_bDrawDirsTree && folder.m_nDisplayFolderId != 0 && !pass.row.m_bMeasuringPass &&
        &target.writer == pass.output.m_pOutput)
        StepWithId(pass, STMT_DIR_DRAWED_INCREMENT, folder.m_nDisplayFolderId, folder.m_strPath);

    ClearCells(pass);

    // The path is split at its last separator; the root "/" is a name of its own.
    QString before;
    QString after;
    // On a false return the two parts are swapped, so the name is whatever SplitString left in
    // before.
    if (folder.m_strPath == QLatin1String("/"))
        after = folder.m_strPath;
    else if (!SplitString(folder.m_strPath, before, after, QLatin1Char('/'), true))
        std::swap(before, after);
    if (On(o, COL_PATH)) {
        QString path;
        // The path cell gets text only when there is a part before the name or the folder's path
        // is absolute; otherwise it is set empty.
        if (!before.isEmpty() || folder.m_strPath.startsWith(QLatin1Char('/'))) {
            path = DisplayPath(pass.settings.m_options, folder.m_nTopDirLength, before, false);
            if (o.m_bEndPathWithSeparator && !path.isEmpty())
                path += QLatin1Char('/');
        }
        SetCellText(pass.row, pass.settings.m_options, COL_PATH, path);
        // No second separator is added to a name that already ends with one, as the root "/" does.
        const bool addSeparator = o.m_bEndDirsWithSeparator && !after.endsWith(QLatin1Char('/'));
        SetCellText(pass.row, pass.settings.m_options, COL_NAME,
                    addSeparator ? after + QLatin1Char('/') : after);
    } else {
        // Without a path column the name cell carries the whole display path.
        SetCellText(pass.row, pass.settings.m_options, COL_NAME,
                    DisplayPath(pass.settings.m_options, folder.m_nTopDirLength, folder.m_strPath,
                                o.m_bEndDirsWithSeparator != 0));
    }
    // The folder's file count goes through FormatSize in bytes with no decimals and is wrapped in
    // parentheses; the cell's value is the plain count.
    if (o.m_bFileCountInDirRow)
        SetCellInt(pass.row, pass.settings.m_options, COL_COUNT,
                   QLatin1Char('(') +
                       FormatSize(pass.settings.m_options, static_cast<uint32_t>(folder.m_nFileCount),
                                  SizeBytes, 0, false) +
                       QLatin1Char(')'),
                   folder.m_nFileCount);
    if (On(o, COL_SIZE))
        SetSizeCell(pass, folder.m_nTotalSize);
    SetDateCells(pass, folder.m_ftCreationDate, folder.m_ftLastWriteDate, folder.m_ftLastAccessDate);
    // A volume's root shows its file system as its type, and its serial in the file version
    // column.
    if (On(o, COL_TYPE))
        SetCellText(pass.row, pass.settings.m_options, COL_TYPE,
                    root ? folder.m_volume.m_strFileSystem : folder.m_strType);
    if (On(o, COL_ATTRIBUTES))
        SetCellText(pass.row, pass.settings.m_options, COL_ATTRIBUTES, folder.m_strAttributes);
    if (On(o, COL_OWNER))
        SetCellText(pass.row, pass.settings.m_options, COL_OWNER, folder.m_strOwner);
    if (On(o, COL_FILE_VERSION) && root)
        SetCellText(pass.row, pass.settings.m_options, COL_FILE_VERSION, folder.m_volume.m_strSerial);
    SetDigestCells(pass.row, pass.settings.m_options, folder.m_digests, true);
    if (On(o, COL_LENGTH) && folder.m_nTotalLength != 0)
        SetCell64(pass.row, pass.settings.m_options, COL_LENGTH,
                  FormatLength(pass.settings.m_options, static_cast<uint64_t>(folder.m_nTotalLength)),
                  folder.m_nTotalLength);
    // The label is stored through SetCellText, then the shown text is replaced by the label in
    // parentheses, "(Backup)" for "Backup".
    if (o.m_bVolumeLabelForDrives && root) {
        CColumnCell& cell = pass.row.m_cells[COL_VOLUME_LABEL];
        SetCellText(pass.row, pass.settings.m_options, COL_VOLUME_LABEL, folder.m_volume.m_strLabel);
        cell.m_strText = QLatin1Char('(') + folder.m_volume.m_strLabel + QLatin1Char(')');
    }
    if (On(o, COL_DRIVE_VOLUME))
        SetCellText(pass.row, pass.settings.m_options, COL_DRIVE_VOLUME, folder.m_volume.m_strLabel);
    if (On(o, COL_TOTAL_FILE_COUNT))
        SetCell64(pass.row, pass.settings.m_options, COL_TOTAL_FILE_COUNT,
                  FormatSize(pass.settings.m_options, static_cast<uint64_t>(folder.m_nTotalFileCount),
                             SizeBytes, 0, false),
                  folder.m_nTotalFileCount);
    if (o.m_bIncludeFolderInfo) {
        SetCellId(pass.row, pass.settings.m_options, COL_FOLDER_ID, folder.m_nId);
        SetCellId(pass.row, pass.settings.m_options, COL_PARENT_FOLDER_ID, folder.m_nDisplayFolderId);
        SetCellCount(pass.row, pass.settings.m_options, COL_FOLDER_LEVEL, folder.m_nLevel, true);
    }
    CAmListingRow row;
    row.m_kind = CAmListingRow::FOLDER;
    row.m_nId = folder.m_nId;
    row.m_nDisplayFolderId = folder.m_nDisplayFolderId;
    row.m_nLevel = folder.m_nLevel;
    // A folder row's name is its full path.
    row.m_strName = folder.m_strPath;
    row.m_pCells = pass.row.m_cells.data();
    if (o.m_bDrawDirsTree && pass.services.m_pDb)
        row.m_treeBranches = target.treeBranches.ForFolder(*pass.services.m_pDb, folder);
    target.writer.Write(target.writer.GetFolderRow(row));
}

void WriteFolderFiles(const CAmOutputPass& pass, const CDirInfo& folder, CAmRowTarget& target) {
    // Without file rows there is nothing to read.
    if (!pass.settings.m_options.m_bFileRows)
        return;
    CAmListingDb& db = Db(pass);
    sqlite3_stmt* entries = db.Statement(STMT_FOLDER_ENTRIES);
    if (!entries)
        return;
    // Reset before binding because the statement was last used for another folder.
    sqlite3_reset(entries);
    sqlite3_bind_int64(entries, 1, folder.m_nId);
    // Numbering restarts at 1 for each folder, and a fresh cache serves the rows of this one
    // folder.
    uint32_t counter = 1;
    CAmRowFolder folders;
    db.ForEachFileRow(entries, [&](sqlite3_stmt* row) {
        // A new CFileInfo for each row, so nothing of the file before carries over.
        CFileInfo file(&db, false);
        ReadFileRow(file, row, true, &db.OutputColumns());
        BuildFileRow(pass, file, counter, target, folders);
    });
}

bool WritePerFolderListing(const CAmOutputPass& pass, const CDirInfo& folder) {
    // True means nothing here fails the run; a pass that writes no per-folder listings counts as
    // written.
    if (!PerFolderListings(pass))
        return true;
    const QString name = PerFolderListingName(pass.settings);
    if (name.isEmpty())
        return true; // a name that is no plain file name: refused once for the whole run by GenerateListing
    InitColumnCells(pass.row);
    std::unique_ptr<CAmListingWriter> writer =
        pass.output.m_makeWriter ? pass.output.m_makeWriter(nullptr) : nullptr;
    if (!writer)
        return true;
    // Written beside its place and put there once complete: a stop leaves the earlier listing. Whatever
    // keeps one folder from its listing is a problem of the run: the other listings go on.
    const QString path = JoinPath(folder.m_strPath, name);
    CAmStagedFile staged;
    // The path must lead to the folder listed, not to one put in its place since (a link to another
    // folder): nothing is made in any other.
    const auto listedFolder = [&](int folderFd) {
        return pass.services.m_folderIdentities.IsFolder(folder.m_nId, folderFd);
    };
    // Begin refuses a file this program did not write and, through listedFolder, a directory that
    // is no longer the one listed.
    if (!staged.Begin(path, CAmStagedFile::Mode::OwnListingOnly, pass.settings.m_staging, false,
                      listedFolder)) {
        // An archive listed like a folder, and the folders within it, are no place to write.
        if (staged.LastFailure() == CAmStagedFile::Failure::FolderMissing && staged.LastError() == ENOTDIR &&
            IsFolderInArchive(folder.m_strPath))
            return true;
        ReportPerFolderProblem(pass, StagingProblem(staged, path));
        // Only GivenUp makes the result false; after any other failure the run goes on with the
        // next folder.
        return staged.LastFailure() != CAmStagedFile::Failure::GivenUp;
    }
    // Where the file system keeps no extended attributes, the listing carries its mark in itself.
    const bool markInside = !staged.Marked();
    // The writer gets the staged descriptor, so it writes the staged file rather than the one in
    // place; the path is passed along as well.
    if (!writer->OpenFile(staged.Descriptor(), path)) {
        ReportPerFolderProblem(pass, writer->ErrorText());
        return true;
    }
    // The summary texts are switched to this folder's counts for its own listing, and set back to
    // the run's totals after Close, since the main listing reads the same counters.
    BuildSummary(pass.counters, pass.settings.m_options, pass.services.m_problems,
                 static_cast<uint32_t>(folder.m_nDirCount), static_cast<uint32_t>(folder.m_nFileCount),
                 static_cast<uint64_t>(folder.m_nSize));
    CAmListingDescription listing = DescribeListing(pass);
    listing.m_bListingMarkInside = markInside;
    writer->BeginListing(listing);
    CAmRowTarget target(*writer);
    // The listing holds this folder's row and its files only.
    BuildFolderRow(pass, folder, target);
    WriteFolderFiles(pass, folder, target);
    writer->EndListing();
    // Close finishes the staged file; Commit below puts it in place only when Close succeeded and
    // no stop was asked.
    const bool written = writer->Close();
    if (!written)
        ReportPerFolderProblem(pass, writer->ErrorText());
    // The writer's notices are kept whether or not Close succeeded.
    pass.output.m_outputProblems.append(writer->Notices());
    BuildSummary(pass.counters, pass.settings.m_options, pass.services.m_problems,
                 pass.counters.m_nFoldersTotal, pass.counters.m_nFilesTotal, pass.counters.m_nBytesTotal);
    // A walk that a stop cut short may have left rows out.
    if (written && !Db(pass).StopRequested() && !staged.Commit()) {
        ReportPerFolderProblem(pass, StagingProblem(staged, path));
        return staged.LastFailure() != CAmStagedFile::Failure::GivenUp;
    }
    return true;
}

namespace {

// The rows are read ahead on a second thread unless the row side uses the database too: a tree
// counts the rows drawn in it and reads the counts back, and a per-folder listing walks its folder's
// rows between those of the main listing.
bool CanReadAhead(const CAmOutputPass& pass) {
    return !pass.settings.m_options.m_bDrawDirsTree && !PerFolderListings(pass);
}

// The walk of GenerateListing without a tree, its rows read ahead by a CAmRowReader.
void WriteRowsReadAhead(const CAmOutputPass& pass, CAmRowTarget& target, bool folderWalk) {
    const ListingOptions& o = pass.settings.m_options;
    CAmListingDb& db = Db(pass);
    CAmRowReader::Walk walk;
    walk.folders = folderWalk;
    walk.fileRows = o.m_bFileRows != 0;
    walk.subfolderRows = o.m_bSubdirectories != 0;
    // The levels come with the rows, so BuildFileRow needs no database read from this thread.
    walk.folderLevels = true;
    CAmRowReader reader(db, walk);
    uint32_t counter = 1;
    while (CAmRowReader::Batch* batch = reader.Next()) {
        for (const CAmReadRow& row : *batch) {
            // The stop is checked before each row, so a stop ends the listing in the middle of a
            // batch.
            if (db.StopRequested())
                return;
            if (row.m_bFolder) {
                BuildFolderRow(pass, *row.m_folder, target);
                // Numbering restarts with each folder row, as in WriteFolderFiles.
                counter = 1;
            } else {
                BuildFileRow(pass, row.m_file, *row.m_folder, row.m_nDisplayFolderLevel, counter, target);
            }
        }
    }
}

} // namespace

bool GenerateListing(const CAmOutputPass& pass, RowWalk rowWalk) {
    const ListingOptions& o = pass.settings.m_options;
    CAmListingWriter* output = pass.output.m_pOutput;
    if (!output)
        return false;
    // Every pass starts its progress from zero, so the writing pass after a measuring pass counts
    // again from the start.
    pass.counters.m_nFilesDone = 0;
    pass.counters.m_nBytesDone = 0;
    pass.counters.m_nFoldersDone = 0;
    pass.counters.m_strCurrentPath.clear();
    // -1 means no grouping, which BuildFolderRow's unsigned comparison lets through at every
    // level.
    pass.row.m_nGroupLevel = o.m_bGroupDirs ? o.m_nGroupDirsLevel : -1;

    bool perFolderWritten = true;
    // An unusable name is reported once for the run and makes the pass's result false; the main
    // listing is still written.
    if (PerFolderListings(pass) && !IsPlainFileName(o.m_strListingName)) {
        pass.output.m_outputProblems.append(
            Globals().Text(IDS_FOLDER_LISTING_NAME_NOT_PLAIN).arg(o.m_strListingName));
        perFolderWritten = false;
    }

    try {
        CAmListingDb& db = Db(pass);
        // Cleared first so a tree read for an earlier pass never reaches this description.
        pass.row.m_folderTree.clear();
        if (o.m_nOutputType == OUTPUT_HTML && o.m_bExplorerMode)
            pass.row.m_folderTree = ReadFolderTree(db);
        // Described after the tree is read, since the description points at it.
        output->BeginListing(DescribeListing(pass));
        CAmRowTarget target(*output);
        PostPhaseMessage(pass.services, WM_AM_PROGRESS_DETERMINATE, 0, OPERATION_COPYING);
        // Every folder row is followed by its files and then its own listing; the listing is
        // always attempted, and a false from any folder makes the pass's result false while the
        // walk goes on.
        auto visitFolder = [&](sqlite3_stmt* row) -> CDirInfo {
            CDirInfo folder(&db, false);
            ReadFolderRow(folder, row);
            BuildFolderRow(pass, folder, target);
            WriteFolderFiles(pass, folder, target);
            perFolderWritten = WritePerFolderListing(pass, folder) && perFolderWritten;
            return folder;
        };
        // Folders are walked unless files are listed all together without folder rows; then one
        // statement gives every entry, when file rows are on.
        const bool folderWalk = !o.m_bFilesAllTogether || o.m_bDirectoryRows;
        // Read ahead only when asked and when the row side does not use the database.
        if (rowWalk == RowWalk::ReadAhead && CanReadAhead(pass)) {
            if (folderWalk || o.m_bFileRows)
                WriteRowsReadAhead(pass, target, folderWalk);
        } else if (folderWalk) {
            if (o.m_bDrawDirsTree) {
                // Depth first, each level's children on a stack of their own (a tree may be deeper than
                // the thread's stack would take).
                struct Level {
                    std::vector<int64_t> children;
                    size_t next = 0;
                };
                std::vector<Level> levels;
                // Starts from the children of id 0, the first level of the tree.
                levels.push_back({db.ChildFolderIds(0)});
                while (!levels.empty()) {
                    if (levels.back().next == levels.back().children.size()) {
                        levels.pop_back();
                        continue;
                    }
                    // next moves on before the visit, so when the folder's children are pushed on
                    // top, this level resumes at its following child.
                    const int64_t id = levels.back().children[levels.back().next++];
                    int64_t visited = 0;
                    db.VisitFolderRow(id, [&](sqlite3_stmt* row) { visited = visitFolder(row).m_nId; });
                    // visited stays 0 when the folder's record is not found, and its children are
                    // then not walked.
                    if (visited != 0)
                        levels.push_back({db.ChildFolderIds(visited)});
                }
            } else {
                // Without a tree, folders come in the statement's order.
                db.ForEachFolderRow([&](sqlite3_stmt* row) { visitFolder(row); });
            }
        } else if (o.m_bFileRows) {
            sqlite3_stmt* all = db.Statement(STMT_ALL_ENTRIES);
            uint32_t counter = 1;
            CAmRowFolder folders;
            if (all)
                db.ForEachFileRow(all, [&](sqlite3_stmt* row) {
                    CFileInfo file(&db, false);
                    ReadFileRow(file, row, true, &db.OutputColumns());
                    BuildFileRow(pass, file, counter, target, folders);
                });
        }
    } catch (const std::exception& e) {
        // Any std::exception, a missing database among them, ends the pass with a problem and a
        // false result before EndListing is called.
        pass.output.m_outputProblems.append(
            Globals().Text(IDS_LISTING_ENDS_EARLY).arg(QString::fromLocal8Bit(e.what())));
        return false;
    }
    // Reached only when the walk did not throw; a stop still ends the listing here.
    PostPhaseMessage(pass.services, WM_AM_PROGRESS_RESET, 0, 0);
    output->EndListing();
    // A measuring pass keeps its writer's widths for the writing pass that follows.
    if (pass.row.m_bMeasuringPass)
        KeepMeasuredWidths(pass, output->MeasuredWidths());
    // The pass fails when any per-folder listing was refused for its name or given up, or when the
    // main writer failed.
    return perFolderWritten && !output->Failed();
}
