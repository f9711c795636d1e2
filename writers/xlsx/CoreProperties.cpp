/*
 * Provides the two inputs of a workbook's core properties part. CurrentAccountName looks up the
 * effective user in the user database, then in the environment. BuildCoreProperties places that
 * name, escaped, and a UTC time stamp into a fixed XML text.
 */
#include "writers/xlsx/CoreProperties.h"

#include "platform/FileNameCodec.h"
#include "writers/MarkupEscape.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

QString CurrentAccountName() {
    const long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf can report no limit (-1), and then a 16384-byte buffer is used.
    std::vector<char> buffer(hint > 0 ? static_cast<size_t>(hint) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // A buffer too small (ERANGE) is doubled and the call retried, until it reaches 1 MiB. Other
    // errors, or no entry, leave found null.
    while (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20))
        buffer.resize(buffer.size() * 2);
    // An entry with an empty name counts as none and falls back to the environment.
    if (found && found->pw_name && *found->pw_name)
        return DecodeFileName(found->pw_name);
    // USER is tried before LOGNAME, and an empty value is skipped.
    for (const char* variable : {"USER", "LOGNAME"}) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return DecodeFileName(value);
    }
    return {};
}

QString BuildCoreProperties(const QString& account, FileTime now) {
    QString time;
    SystemTime st;
    // When the time is 0 or cannot be converted, both time elements stay empty.
    if (now != 0 && FileTimeToUtcSystemTime(now, st))
        time = QString::asprintf("%04hu-%02hu-%02huT%02hu:%02hu:%02hu.%03huZ", st.year, st.month, st.day,
                                 st.hour, st.minute, st.second, st.milliseconds);
    // A property, not a cell string: no spreadsheet escapes.
    const QString user = EscapeMarkup(account, MarkupCharacters::Xml);
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
               "<cp:coreProperties"
               " xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\""
               " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
               " xmlns:dcterms=\"http://purl.org/dc/terms/\""
               " xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\""
               " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">") +
           QStringLiteral("<dc:creator>") + user + QStringLiteral("</dc:creator><cp:lastModifiedBy>") + user +
           QStringLiteral("</cp:lastModifiedBy><dcterms:created xsi:type=\"dcterms:W3CDTF\">") + time +
           QStringLiteral("</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">") + time +
           QStringLiteral("</dcterms:modified></cp:coreProperties>");
}
