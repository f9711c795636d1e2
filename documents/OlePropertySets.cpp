/*
 * Reads the title, author, dates, counts and similar fields of a compound document into a
 * DocumentProperties record. ReadOlePropertySets opens the file and hands its descriptor to the
 * compound storage. It then reads the SummaryInformation set, followed by the
 * DocumentSummaryInformation set; each goes through OpenSet, which reads the root stream and
 * parses it against the expected format id. The Take helpers copy one property by id into one
 * field. When the storage cannot be opened or either set is missing, the shell property source of
 * the same path is read into the same record.
 */
#include "documents/OlePropertySets.h"

#include "documents/compound/CompoundFile.h"
#include "documents/compound/PropertySet.h"
#include "documents/shell/ShellSummaryDetails.h"
#include "model/DocumentProperties.h"
#include "model/ReadContext.h"
#include "model/ShellPropertySource.h"
#include "platform/MorFile.h"

namespace {

// A property set stream is read up to this size; values beyond it are not reached.
constexpr size_t kPropertyStreamLimit = 1 << 20;

// True only when the root stream was read, capped at kPropertyStreamLimit bytes into the caller's
// vector, and parsed as a set of the given format id.
bool OpenSet(CCompoundFile& storage, const QString& streamName, const QUuid& fmtid,
             std::vector<uint8_t>& stream, CPropertySet& set) {
    return storage.ReadRootStream(streamName, kPropertyStreamLimit, stream) && set.Parse(stream, fmtid);
}

// A missing property or one of another type leaves the field as it was, so a value set earlier
// survives.
void TakeFileTime(const CPropertySet& set, uint32_t pid, FileTime& field) {
    PropValue value;
    if (set.Read(pid, value) && value.type == PropValue::VT_FILETIME)
        field = static_cast<FileTime>(value.bits);
}

void TakeText(const CPropertySet& set, uint32_t pid, uint16_t codePage, QString& field) {
    PropValue value; // a property the set lacks reads as empty
    set.Read(pid, value);
    PropVariantToText(value, codePage, field);
}

// A missing property clears the presence flag; a present one lets PropVariantToInt set both the
// value and the flag.
void TakeInt(const CPropertySet& set, uint32_t pid, OptionalInt32& field) {
    PropValue value;
    if (set.Read(pid, value))
        PropVariantToInt(value, field.m_nValue, field.m_bPresent);
    else
        field.m_bPresent = 0;
}

} // namespace

bool ReadSummaryInformation(CCompoundFile& storage, DocumentProperties& p) {
    std::vector<uint8_t> stream;
    CPropertySet set;
    if (!OpenSet(storage, QStringLiteral(u"\u0005SummaryInformation"), ShellFormat::kSummaryInformation,
                 stream, set))
        return false;
    // Passed to every TakeText call so that the text properties of this set are converted with the
    // set's own code page.
    const uint16_t codePage = GetPropertySetCodePage(set);
    TakeText(set, 2, codePage, p.m_strTitle);
    TakeText(set, 3, codePage, p.m_strSubject);
    TakeText(set, 4, codePage, p.m_strAuthor);
    TakeText(set, 5, codePage, p.m_strKeywords);
    TakeText(set, 6, codePage, p.m_strComments);
    TakeText(set, 7, codePage, p.m_strTemplate);
    TakeText(set, 8, codePage, p.m_strLastAuthor);
    TakeText(set, 9, codePage, p.m_strRevision);
    TakeFileTime(set, 11, p.m_ftLastPrinted);
    TakeFileTime(set, 12, p.m_ftCreated);
    TakeFileTime(set, 13, p.m_ftLastSaved);
    TakeInt(set, 14, p.m_pageCount);
    TakeInt(set, 15, p.m_wordCount);
    TakeInt(set, 16, p.m_charCount);
    TakeText(set, 18, codePage, p.m_strAppName);
    TakeInt(set, 19, p.m_security);
    TakeInt(set, 10, p.m_editTime);
    return true;
}

bool ReadDocumentSummaryInformation(CCompoundFile& storage, DocumentProperties& p) {
    std::vector<uint8_t> stream;
    CPropertySet set;
    if (!OpenSet(storage, QStringLiteral(u"\u0005DocumentSummaryInformation"),
                 ShellFormat::kDocumentSummaryInformation, stream, set))
        return false;
    const uint16_t codePage = GetPropertySetCodePage(set);
    TakeText(set, 2, codePage, p.m_strCategory);
    TakeText(set, 14, codePage, p.m_strManager);
    TakeText(set, 15, codePage, p.m_strCompany);
    return true;
}

// Only a failed open returns false; a file that opens returns true even when neither set nor the
// shell source supplied anything.
bool ReadOlePropertySets(const QString& path, DocumentProperties& properties, const CAmReadContext& context) {
    CMorFile file;
    if (!file.Open(path)) {
        file.Close();
        return false;
    }
    CCompoundFile storage;
    bool complete = false;
    if (storage.OpenDescriptor(file.Descriptor(), static_cast<uint64_t>(file.Size())) &&
        ReadSummaryInformation(storage, properties))
        complete = ReadDocumentSummaryInformation(storage, properties);
    // complete is true only when the storage opened and both sets were read; otherwise the shell
    // source fills the record, and a null source leaves it as the sets left it.
    if (!complete) {
        const auto source = context.OpenShellSource(path);
        if (source)
            ReadShellSummaryDetails(*source, properties);
    }
    file.Close();
    return true;
}
