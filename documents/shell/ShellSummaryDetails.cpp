/*
 * Copies summary properties from a CAmShellPropertySource into a DocumentProperties record, each
 * looked up by format id and property number and written only into a field not set already, so
 * values set before are kept.
 */
#include "documents/shell/ShellSummaryDetails.h"

#include "model/DocumentProperties.h"
#include "model/ShellPropertySource.h"

namespace {

// value is reset first so a failed lookup leaves no earlier contents.
bool Get(CAmShellPropertySource& source, const QUuid& fmtid, uint32_t pid, ShellValue& value) {
    value = ShellValue();
    return source.GetDetails({fmtid, pid}, value);
}

// A lookup happens only for an empty field.
void FillText(CAmShellPropertySource& source, const QUuid& fmtid, uint32_t pid, QString& field) {
    ShellValue value;
    if (field.isEmpty() && Get(source, fmtid, pid, value))
        VariantToText(value, field);
}

// Only a value of kind Date is taken; any other kind leaves the field at 0.
void FillDate(CAmShellPropertySource& source, uint32_t pid, FileTime& field) {
    ShellValue value;
    if (field == 0 && Get(source, ShellFormat::kSummaryInformation, pid, value) &&
        value.kind == ShellValue::Date)
        field = value.date;
}

void FillCount(CAmShellPropertySource& source, uint32_t pid, int64_t divisor, OptionalInt32& field) {
    ShellValue value;
    if (field.m_bPresent || !Get(source, ShellFormat::kSummaryInformation, pid, value))
        return;
    // VariantToNumber gets the field's value and sets present, which becomes the field's flag;
    // divisor is handed to it unchanged.
    uint32_t number = static_cast<uint32_t>(field.m_nValue);
    uint8_t present = 0;
    VariantToNumber(value, number, present, divisor);
    field.m_nValue = static_cast<int32_t>(number);
    field.m_bPresent = present;
}

} // namespace

void ReadShellSummaryDetails(CAmShellPropertySource& source, DocumentProperties& p) {
    const QUuid& summary = ShellFormat::kSummaryInformation;
    FillText(source, summary, 2, p.m_strTitle);
    FillText(source, summary, 3, p.m_strSubject);
    FillText(source, summary, 4, p.m_strAuthor);
    FillText(source, summary, 5, p.m_strKeywords);
    FillText(source, summary, 6, p.m_strComments);
    FillText(source, summary, 7, p.m_strTemplate);
    FillText(source, summary, 8, p.m_strLastAuthor);
    FillText(source, summary, 9, p.m_strRevision);
    FillText(source, summary, 18, p.m_strAppName);
    FillDate(source, 11, p.m_ftLastPrinted);
    FillDate(source, 12, p.m_ftCreated);
    FillDate(source, 13, p.m_ftLastSaved);
    FillCount(source, 14, 1, p.m_pageCount);
    FillCount(source, 15, 1, p.m_wordCount);
    FillCount(source, 16, 1, p.m_charCount);
    FillCount(source, 19, 1, p.m_security);
    // Edit time is the one count read with a divisor other than 1.
    FillCount(source, 10, 10000000, p.m_editTime);
    const QUuid& document = ShellFormat::kDocumentSummaryInformation;
    FillText(source, document, 2, p.m_strCategory);
    FillText(source, document, 14, p.m_strManager);
    FillText(source, document, 15, p.m_strCompany);
}

bool ReadShellPropertyStore(const QString& /*path*/, DocumentProperties& /*properties*/) {
    return false;
}
