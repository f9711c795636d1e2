/*
 * Answers summary and document-summary property requests from a file's extended attributes.
 * kAttributeRows maps each property set and pid to one or two attribute names. GetDetails scans
 * the rows for the requested key and takes the first name that is present. It converts that
 * attribute's UTF-8 bytes into a text, or into a text array for tag lists.
 */
#include "model/ShellPropertySource.h"

#include "platform/ExtendedAttributes.h"

namespace {

struct AttributeRow {
    bool documentSummary; // else SummaryInformation
    uint32_t pid;
    const char* names[2]; // the first one present answers
    bool list;            // a comma-separated list, answered as a text array
};

const AttributeRow kAttributeRows[] = {
    {false, 2, {"user.dublincore.title", nullptr}, false},
    {false, 3, {"user.dublincore.subject", nullptr}, false},
    {false, 4, {"user.dublincore.creator", nullptr}, false},
    {false, 5, {"user.xdg.tags", nullptr}, true},
    {false, 6, {"user.xdg.comment", "user.dublincore.description"}, false},
    {false, 18, {"user.xdg.creator", nullptr}, false},
    {true, 15, {"user.dublincore.publisher", "user.xdg.publisher"}, false},
};

} // namespace

CAmAttributeShellSource::CAmAttributeShellSource(const QString& path)
    : m_attributes(ReadUserAttributes(path)) {}

CAmAttributeShellSource::CAmAttributeShellSource(QHash<QByteArray, QByteArray> attributes)
    : m_attributes(std::move(attributes)) {}

bool CAmAttributeShellSource::GetDetails(const ShellPropertyKey& key, ShellValue& value) {
    // A file with no attributes answers no key at all.
    if (m_attributes.isEmpty())
        return false;
    const bool documentSummary = key.fmtid == ShellFormat::kDocumentSummaryInformation;
    // Only these two property sets have rows, so any other format id fails without a scan.
    if (!documentSummary && key.fmtid != ShellFormat::kSummaryInformation)
        return false;
    for (const AttributeRow& row : kAttributeRows) {
        if (row.documentSummary != documentSummary || row.pid != key.pid)
            continue;
        for (const char* name : row.names) {
            if (!name)
                continue;
            const auto found = m_attributes.constFind(QByteArray(name));
            if (found == m_attributes.constEnd())
                continue;
            QString text = QString::fromUtf8(*found);
            // The text stops at the first NUL, so an attribute stored with a terminating zero
            // gives no trailing NUL character.
            const qsizetype nul = text.indexOf(QChar(0));
            if (nul >= 0)
                text.truncate(nul);
            if (row.list) {
                QStringList items;
                // Items are split on commas and trimmed, and blank ones are dropped; e.g. "a, ,b"
                // gives ["a","b"].
                for (const QString& item : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
                    if (!item.trimmed().isEmpty())
                        items.append(item.trimmed());
                value = ShellValue::OfTexts(items);
            } else {
                value = ShellValue::OfText(text);
            }
            // A present name answers even when its text is empty, and the row's later names are
            // not tried.
            return true;
        }
    }
    return false;
}
