/*
 * Writes a spreadsheet workbook. The template package is copied to the target and reopened as a
 * zip archive that entries are appended to, starting with the core properties. Row XML from
 * GetHeader, the row methods and GetFooter reaches Write, which only stores it in m_sheet. At
 * Close the stored rows are replayed into the sheet entry, with a dimension inserted after the
 * fixed sheet start, and the archive is finished. In the auto-width measuring pass, BuildSheetRow
 * only grows column and path-level widths and returns nothing. Fail keeps the first error.
 */
#include "writers/xlsx/ExcelOutput.h"

#include "model/ListingOptions.h"
#include "model/RunMode.h"
#include "platform/ErrnoText.h"
#include "platform/FileNameCodec.h"
#include "platform/ListingMark.h"
#include "platform/Paths.h"
#include "writers/xlsx/CoreProperties.h"
#include "writers/xlsx/SheetXml.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kSheetEntry = QStringLiteral("xl/worksheets/sheet1.xml");
const QString kCoreEntry = QStringLiteral("docProps/core.xml");
// What the sheet starts with; its dimension follows.
const QByteArray kSheetStart = QByteArrayLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"x14ac\""
    " xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\">");

// Columns whose formatted text is written rather than their number (rates, lengths, resolutions).
bool WrittenAsText(int id) {
    switch (id) {
    case 45:
    case 47:
    case 50:
    case 57:
    case 62:
    case 63:
    case 66:
    case 82:
        return true;
    default:
        return false;
    }
}

// For an I/O failure, the archive's recorded system error is shown when it has one.
QString ZipCodeText(int code, int systemError) {
    switch (code) {
    case kZipIoError:
        return systemError != 0 ? ErrnoText(systemError) : QStringLiteral("a read, write or seek failed");
    case kZipDamaged:
        return QStringLiteral("an entry too large for its header");
    case kZipNoMemory:
        return QStringLiteral("out of memory");
    case kZipEmptyName:
        return QStringLiteral("an empty entry name");
    default:
        return QStringLiteral("compression error %1").arg(code);
    }
}

} // namespace

ExcelOutput::ExcelOutput(const ListingOptions& options, FileTime listingTime)
    : CAmOutput(options, listingTime) {
    m_strDefaultExtension = QStringLiteral(".xlsx");
}

ExcelOutput::~ExcelOutput() {
    // An archive still open is finished here, so its sheet and directory get written; any error
    // then only stays in m_bFailed.
    if (m_bArchiveOpen)
        Close();
}

const QString& ExcelOutput::TemplateName() {
    static const QString name = QStringLiteral("ExcelTemplate.xlsx");
    return name;
}

void ExcelOutput::Fail(const QString& what, int code) {
    // Only the first failure is recorded, so the message names the earliest step that went wrong.
    if (m_bFailed)
        return;
    m_bFailed = true;
    m_strError = QStringLiteral("Cannot write the workbook \"%1\": %2").arg(m_strPath, what);
    if (code != 0)
        m_strError += QStringLiteral(": ") + ZipCodeText(code, m_archive.LastSystemError());
}

bool ExcelOutput::Failed() const {
    return m_bFailed || m_file.Failed();
}

QString ExcelOutput::ErrorText() const {
    // The class's own failure takes precedence over the output file's error.
    return m_bFailed ? m_strError : m_file.ErrorText();
}

bool ExcelOutput::Measuring() const {
    // Measuring is only possible with auto column widths; otherwise every pass writes.
    return Options().m_bAutoColumnWidths && MeasuringPass();
}

bool ExcelOutput::ReadTemplate(QByteArray& package) {
    const QString templatePath = JoinPath(m_strProgramFolder, TemplateName());
    QFile source(templatePath);
    if (source.open(QIODevice::ReadOnly))
        package = source.readAll();
    // A file that cannot be opened and an empty file are both refused.
    if (package.isEmpty()) {
        Fail(QStringLiteral("cannot read the template \"%1\": %2").arg(templatePath, source.errorString()),
             0);
        return false;
    }
    return true;
}

// The workbook starts as a copy of the template, to which the sheets are added.
bool ExcelOutput::Open(const QString& path, bool appendExtension) {
    m_strPath = appendExtension ? path + m_strDefaultExtension : path;
    // The template is read first, so that nothing is replaced when it is missing.
    QByteArray package;
    // The template bytes are written unconverted through the output file.
    if (!ReadTemplate(package) || !m_file.Open(m_strPath, CAmOutputFile::EncodingAnsi))
        return false;
    m_file.WriteBytes(package);
    // The copy is closed before being reopened as an archive in the same place.
    if (!m_file.Close(0))
        return false;
    return StartArchive(m_archive.OpenAppend(ParentPath(m_strPath), PathFileName(m_strPath)));
}

bool ExcelOutput::OpenFile(int fd, const QString& path) {
    m_strPath = path;
    QByteArray package;
    if (!ReadTemplate(package))
        return false;
    // Like Open, the template is read before the descriptor is written to.
    if (!m_file.OpenDescriptor(fd, m_strPath, CAmOutputFile::EncodingAnsi))
        return false;
    m_file.WriteBytes(package);
    if (!m_file.Close(0))
        return false;
    return StartArchive(m_archive.OpenAppend(fd, m_strPath));
}

bool ExcelOutput::StartArchive(bool opened) {
    // The copied bytes must form an archive that entries can be appended to.
    if (!opened) {
        Fail(QStringLiteral("the copy of the template is no archive that can be added to"), 0);
        return false;
    }
    // Setting the flag first lets Close finish the central directory even if a later step here
    // fails.
    m_bArchiveOpen = true;
    if (!WriteCoreProperties())
        return false;
    // m_sheet keeps the rows until Close, because the dimension must precede them and is known
    // only at the end.
    if (!m_sheet.Open()) {
        Fail(m_sheet.ErrorText(), 0);
        return false;
    }
    return true;
}

ZipFileInfo ExcelOutput::PartInfo() const {
    ZipFileInfo info;
    const FileTime listed = m_ftListingTime;
    // Entries carry the listing time, or the current time when the listing time is 0, as a DOS
    // date and time.
    info.dosDateTime = UtcFileTimeToDosTime(listed != 0 ? listed : CurrentFileTime());
    return info;
}

bool ExcelOutput::WriteCoreProperties() {
    const QString account = CurrentAccountName();
    const FileTime now = CurrentFileTime();
    // Each step runs only if the previous one succeeded, and the first nonzero code is reported
    // under the entry's name.
    int code = m_archive.AddEntry(kCoreEntry, PartInfo(), QString());
    if (code == kZipOk)
        code = m_archive.Write(BuildCoreProperties(account, now));
    if (code == kZipOk)
        code = m_archive.CloseEntry();
    if (code != kZipOk)
        Fail(kCoreEntry, code);
    return code == kZipOk;
}

bool ExcelOutput::Write(const QString& text) {
    // Empty text succeeds without touching the sheet.
    if (text.isEmpty())
        return true;
    // Nothing open: a measuring pass, or an open that failed.
    if (!m_bArchiveOpen || !m_sheet.IsOpen())
        return !Failed();
    // Rows are stored as UTF-8 and reach the archive only in WriteSheet.
    const QByteArray bytes = text.toUtf8();
    if (!m_sheet.Append(bytes.constData(), static_cast<size_t>(bytes.size()))) {
        Fail(m_sheet.ErrorText(), 0);
        return false;
    }
    return true;
}

// The kept rows go into the sheet entry, the dimension after the sheet's start.
bool ExcelOutput::WriteSheet() {
    // The row count and last column are final by now, so the dimension can be built.
    int code = m_archive.AddEntry(kSheetEntry, PartInfo(), QString());
    QByteArray head;
    bool started = false;
    // The entry's code is kept, and a false return is handed back to the replay.
    const auto put = [this, &code](const char* bytes, size_t count) {
        code = m_archive.WriteUtf8(bytes, count);
        return code == kZipOk;
    };
    // The first bytes are collected until they are at least as long as the sheet start. If they
    // begin with it, the dimension goes in right after it. Either way they are written once, and
    // later chunks pass straight through.
    const auto sink = [&](const char* bytes, size_t count) {
        if (started)
            return put(bytes, count);
        head.append(bytes, static_cast<qsizetype>(count));
        if (head.size() < kSheetStart.size())
            return true;
        started = true;
        QByteArray text = head;
        if (head.startsWith(kSheetStart))
            text.insert(kSheetStart.size(), BuildDimension(m_nRowCount, m_lastColumn).toUtf8());
        return put(text.constData(), static_cast<size_t>(text.size()));
    };
    const bool replayed = code == kZipOk && m_sheet.Replay(sink);
    // Stored text shorter than the sheet start is still written as collected, without a dimension.
    if (code == kZipOk && !started && !head.isEmpty())
        put(head.constData(), static_cast<size_t>(head.size()));
    // The store is closed whether or not the entry succeeded.
    m_sheet.Close();
    if (code == kZipOk)
        code = m_archive.CloseEntry();
    // A zip error is reported before a replay error.
    if (code != kZipOk) {
        Fail(kSheetEntry, code);
        return false;
    }
    if (!replayed) {
        Fail(m_sheet.ErrorText(), 0);
        return false;
    }
    return true;
}

bool ExcelOutput::Close() {
    if (m_bArchiveOpen) {
        // The flag is cleared first so the destructor does not close a second time.
        m_bArchiveOpen = false;
        // After an earlier failure the rows are not written, but the archive is still closed
        // below.
        if (m_sheet.IsOpen() && !m_bFailed)
            WriteSheet();
        m_sheet.Close();
        const int code = m_archive.Close(
            m_listing.m_bListingMarkInside ? ListingMarkText(ListingMarkForm::ArchiveComment) : QString());
        if (code != kZipOk)
            Fail(QStringLiteral("the central directory"), code);
        // Notices are added only for a workbook that was written without failure.
        if (!m_bFailed && m_nRowCount > kSheetRowLimit)
            m_notices.append(
                QStringLiteral(
                    "The workbook \"%1\" has %2 rows; spreadsheet programs load only the first %3.")
                    .arg(m_strPath)
                    .arg(m_nRowCount)
                    .arg(kSheetRowLimit));
        // The count covers only cells cut in a writing pass, since cuts while measuring are not
        // counted.
        if (!m_bFailed && m_cutCells > 0)
            m_notices.append(
                QStringLiteral("The workbook \"%1\" has %2 cells whose text is longer than the %3 characters "
                               "a cell holds; they were cut, ending in \"%4\".")
                    .arg(m_strPath)
                    .arg(m_cutCells)
                    .arg(kCellTextLimit)
                    .arg(QChar(kCutMark)));
    }
    return !Failed();
}

QString ExcelOutput::EscapeText(QString text) const {
    // Shown before the cut, so that the cell's limit counts what the cell holds.
    text = ShowUndecodableBytes(text);
    if (text.size() > kCellTextLimit) {
        // Cut before a character, not inside a surrogate pair.
        qsizetype keep = kCellTextLimit - 1;
        if (text.at(keep - 1).isHighSurrogate())
            --keep;
        text.truncate(keep);
        text += QChar(kCutMark);
        if (!Measuring())
            ++m_cutCells;
    }
    return EscapeSheetText(text);
}

QString ExcelOutput::OpenSheetRow() {
    // GetHeader resets the count, so the first row is numbered 1.
    ++m_nRowCount;
    return QStringLiteral("<row r=\"%1\">").arg(m_nRowCount);
}

QString ExcelOutput::BuildTextRow(const QString& text) {
    // A text row fills column 1, so the dimension covers at least one column.
    m_lastColumn = std::max(m_lastColumn, 1);
    return OpenSheetRow() + QStringLiteral("<c t=\"inlineStr\"><is><t>") + text +
           QStringLiteral("</t></is></c></row>");
}

int ExcelOutput::DateStyle() const {
    const ListingOptions& o = Options();
    // Each of the four date formats owns four styles: date only at 4d+1, with time at 4d+2+t. Date
    // format 2 gives 9, or 11 with time format 1. Out-of-range options are clamped.
    const int date = std::clamp(o.m_nDateFormat, 0, 3);
    if (!o.m_bShowTimeInDates)
        return 4 * date + 1;
    return 4 * date + 2 + std::clamp(o.m_nTimeFormat, 0, 2);
}

QString ExcelOutput::OpenCell(int type) const {
    switch (type) {
    case 1:
    case 2:
        // Types 1 and 2 are plain numbers, and type 3 is a day serial number shown through a date
        // style.
        return QStringLiteral("<c t=\"n\"><v>");
    case 3:
        return QStringLiteral("<c s=\"%1\"><v>").arg(DateStyle());
    default:
        return QStringLiteral("<c t=\"inlineStr\"><is><t>");
    }
}

QString ExcelOutput::CloseCell(int type) {
    // Closes what OpenCell opened for the same type.
    return type >= 1 && type <= 3 ? QStringLiteral("</v></c>") : QStringLiteral("</t></is></c>");
}

// Columns are numbered from 1 in display order. A shown path column expands to one element per
// path part, with width 0 for parts that have no level width yet.
QString ExcelOutput::BuildColumnList() const {
    QString elements;
    int n = 1;
    const QList<int32_t>& levels = m_listing.m_pathLevelWidths;
    for (int position = 0; position < COLUMN_COUNT; ++position) {
        const int id = DisplayId(position);
        if (id < 0 || id >= COLUMN_COUNT || !Column(id).IsShown())
            continue;
        if (id == COL_PATH) {
            int part = 0;
            elements += BuildPathCells([&](const QString&) {
                const int width = part < levels.size() ? levels[part] : 0;
                ++part;
                return BuildColumnElement(n++, width);
            });
        } else {
            elements += BuildColumnElement(n++, Column(id).m_nWidth);
        }
    }
    // A <cols> element without any <col> is not valid.
    return elements.isEmpty() ? QString() : QStringLiteral("<cols>") + elements + QStringLiteral("</cols>");
}

QString ExcelOutput::GetHeader() {
    const ListingOptions& o = Options();
    m_nRowCount = 0;
    // The header begins with exactly the stored sheet start, which lets WriteSheet find it and
    // place the dimension.
    QString xml = QString::fromUtf8(kSheetStart);
    xml += BuildColumnList();
    xml += QStringLiteral("<sheetData>");
    if (!o.m_strTitle.isEmpty())
        xml += BuildTextRow(EscapeText(m_listing.m_strTitle));
    if (o.m_bProgramInfoInHeader)
        xml += BuildTextRow(EscapeText(m_listing.m_strGeneratedOn + QLatin1Char(' ') +
                                       m_listing.m_strListingTime + QLatin1Char(' ') + m_listing.m_strBy +
                                       QStringLiteral(" Ambrelon v" AM_VERSION)));
    if (o.m_bDisplaySummary && o.m_nSummaryPosition == 0)
        xml += BuildTextRow(EscapeText(m_listing.m_strSummaryLine));
    if (o.m_bColumnNamesInHeader)
        xml += BuildSheetRow(-1, true, false, EscapeText(Cell(COL_NAME).m_strText));
    return xml;
}

QString ExcelOutput::BuildSheetRow(int depth, bool header, bool subfolder, const QString& name) {
    const ListingOptions& o = Options();
    const int32_t mode = m_listing.m_nRunMode;
    // When the preview limit is reached, one notice row is written, as BuildTextRow counts it.
    // Every later row is then left out.
    if (o.m_bLimitHtmlPreview && (mode == RUN_PREVIEW || mode == RUN_PRINT_PREVIEW) &&
        m_nRowCount >= kPreviewRowLimit) {
        if (m_nRowCount == kPreviewRowLimit)
            return BuildTextRow(EscapeText(m_listing.m_strPreviewTruncated));
        return {};
    }
    const bool measuring = Measuring();
    QList<int32_t>& levels = m_listing.m_pathLevelWidths;
    std::array<int, COLUMN_COUNT> cells{};
    // The first pass builds each shown column's cell by id and counts how many sheet columns it
    // takes. The second pass joins them in display order.
    for (int id = 0; id < COLUMN_COUNT; ++id) {
        QString& out = m_columnTexts[static_cast<size_t>(id)];
        out.clear();
        CAmListingColumn& column = Column(id);
        if (!column.IsShown())
            continue;
        const CColumnCell& cell = Cell(id);
        qsizetype measured = 0;
        cells[static_cast<size_t>(id)] = 1;
        if (id == COL_PATH) {
            int part = 0;
            out = BuildPathCells([&](const QString& text) {
                // Only path levels already listed are widened here; new levels are not added.
                if (measuring && part < levels.size())
                    levels[part] = std::max<int32_t>(levels[part],
                                                     static_cast<int32_t>(ShowUndecodableBytes(text).size()));
                ++part;
                return QStringLiteral("<c t=\"inlineStr\"><is><t>") + EscapeText(text) +
                       QStringLiteral("</t></is></c>");
            });
            cells[static_cast<size_t>(id)] = part;
        } else if (id == COL_NAME) {
            measured = name.size();
            if (o.m_bDrawDirsTree && depth >= 0)
                out = QStringLiteral("<c t=\"inlineStr\" s=\"%1\"><is><t>")
                          .arg(kFirstDepthStyle + std::min(depth, kDepthStyles - 1));
            else
                out = QStringLiteral("<c t=\"inlineStr\"><is><t>");
            out += name + QStringLiteral("</t></is></c>");
        } else {
            int type = column.m_nType;
            // Unknown types, the header row, the columns kept as text and a subfolder's size are
            // all written as text.
            if (type < 0 || type > 3 || header || WrittenAsText(id) || (id == COL_SIZE && subfolder))
                type = 0;
            out = OpenCell(type);
            // A cell without a value still gets its opening and closing tags, so it keeps its
            // place in the row.
            if (cell.m_bHasValue || header) {
                QString value;
                switch (type) {
                case 1:
                    value = QString::number(cell.m_nValue);
                    measured = value.size();
                    break;
                case 2:
                    value = QString::number(static_cast<qlonglong>(cell.m_llValue));
                    measured = value.size();
                    break;
                case 3:
                    value = FormatDaySerial(cell.m_ftDate);
                    // A date measures 10 characters, or 11 plus the time width when a time is
                    // shown.
                    measured = o.m_bShowTimeInDates ? 11 + o.m_nTimeWidth : 10;
                    break;
                default:
                    value = EscapeText(cell.m_strText);
                    if (measuring)
                        measured = ShowUndecodableBytes(cell.m_strText).size();
                    break;
                }
                out += value;
            }
            out += CloseCell(type);
        }
        if (measuring)
            column.m_nWidth = std::max<int32_t>(column.m_nWidth, static_cast<int32_t>(measured));
    }
    if (measuring)
        return {};
    QString row = OpenSheetRow();
    int columns = 0;
    for (int position = 0; position < COLUMN_COUNT; ++position) {
        const int id = DisplayId(position);
        // Hidden columns add an empty text and zero columns.
        if (id >= 0 && id < COLUMN_COUNT) {
            row += m_columnTexts[static_cast<size_t>(id)];
            columns += cells[static_cast<size_t>(id)];
        }
    }
    // The widest row sets the last column of the dimension.
    m_lastColumn = std::max(m_lastColumn, columns);
    return row + QStringLiteral("</row>");
}

QString ExcelOutput::GetFileRow(const CAmListingRow& row) {
    UseRow(row);
    // The outline level is one below the folder the file is listed under.
    const int depth = std::max(0, row.m_nLevel) + 1;
    // In a subfolder row the size is written as text, not as a number.
    const bool subfolder = row.IsSubfolder();
    return BuildSheetRow(depth, false, subfolder, EscapeText(BuildNameCell()));
}

QString ExcelOutput::GetFolderRow(const CAmListingRow& row) {
    UseRow(row);
    return BuildSheetRow(row.m_nLevel, false, false, EscapeText(BuildFolderNameCell()));
}

QString ExcelOutput::GetFooter() {
    const ListingOptions& o = Options();
    QString xml;
    if (o.m_bDisplaySummary && o.m_nSummaryPosition == 1)
        xml += BuildTextRow(EscapeText(m_listing.m_strSummaryLine));
    // Closes the sheet data and worksheet that GetHeader opened.
    return xml + QStringLiteral("</sheetData></worksheet>");
}
