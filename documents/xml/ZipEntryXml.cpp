/*
 * Finds an entry of a ZIP archive by name or by a mask with a leading "*", reads it whole into
 * memory within a size limit, and hands its bytes to an XmlSelection. ResolveZipEntryName picks
 * the entry, and ReadZipEntryBytes opens, reads and closes it through the reader, whose close
 * checks the data. SelectInZipEntry combines the two and puts the entry's name before any failure.
 */
#include "documents/xml/ZipEntryXml.h"

#include "archive/ZipReader.h"
#include "documents/xml/XmlSelection.h"

#include <algorithm>
#include <vector>

namespace {

// What one read asks the entry for.
constexpr size_t kReadPiece = 1 << 16;

// Only A to Z are folded; every other character keeps its case.
char16_t FoldAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

} // namespace

// "a/b.xml" against "*.xml": the star first takes nothing, each mismatch widens what it takes by
// one character, and from "." on the rest matches, using up the mask. A "*" is tested before "?",
// so a star in the mask is always a wildcard.
bool MatchesWildcard(const QString& name, const QString& mask) {
    // Greedy matching with one back-track point: linear in practice, never exponential.
    qsizetype n = 0, m = 0;
    qsizetype starMask = -1, starName = 0;
    while (n < name.size()) {
        if (m < mask.size() && mask.at(m) == u'*') {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && (mask.at(m) == u'?' ||
                                       FoldAscii(mask.at(m).unicode()) == FoldAscii(name.at(n).unicode()))) {
            ++m;
            ++n;
        } else if (starMask >= 0) {
            // Back to just after the last star, which now takes one more character of the name.
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest of the name, so "abc*" matches "abc".
    while (m < mask.size() && mask.at(m) == u'*')
        ++m;
    return m == mask.size();
}

QString ResolveZipEntryName(const ZipReader& reader, const QString& nameOrMask) {
    // A name without a leading star is used as given, even when it holds "?" or a later "*".
    if (nameOrMask.startsWith(u'*')) {
        for (const auto& [name, info] : reader.Entries()) {
            if (MatchesWildcard(name, nameOrMask))
                return name;
        }
    }
    return nameOrMask;
}

bool ReadZipEntryBytes(ZipReader& reader, const QString& nameOrMask, std::string& bytes, QString* problem) {
    bytes.clear();
    const auto fail = [&](const QString& reason) {
        bytes.clear();
        if (problem)
            *problem = reason;
        return false;
    };
    if (problem)
        problem->clear();
    const auto found = reader.Entries().find(ResolveZipEntryName(reader, nameOrMask));
    if (found == reader.Entries().end())
        return false;
    const ZipEntryInfo& entry = found->second;
    if (entry.uncompressedSize > kMaxXmlEntrySize)
        return fail(QStringLiteral("larger than %1 bytes").arg(kMaxXmlEntrySize));
    // Any entry the reader still has open is closed first, whatever that close returns.
    reader.CloseEntry();
    if (reader.OpenEntry(entry) != kZipOk) // also refuses methods other than stored and deflate
        return fail(QStringLiteral("damaged or packed in a method not read"));
    // The reader never delivers more than the declared size, so a deflate bomb stops there. The bytes grow
    // with what it delivers: a header may claim the whole limit for a few bytes of data.
    const size_t declared = static_cast<size_t>(entry.uncompressedSize);
    while (bytes.size() < declared) {
        const size_t filled = bytes.size();
        // At most one piece more is asked for at a time: a declared 150000 bytes are read as
        // 65536, 65536 and 18928. After each read the string is cut back to what arrived.
        bytes.resize(filled + std::min(kReadPiece, declared - filled));
        const int64_t n = reader.Read(bytes.data() + filled, static_cast<uint32_t>(bytes.size() - filled));
        bytes.resize(filled + static_cast<size_t>(std::max<int64_t>(n, 0)));
        // Zero or an error ends the reading; the bytes read so far are kept, and the close below
        // decides whether the call still fails.
        if (n <= 0)
            break;
    }
    if (reader.CloseEntry() != kZipOk)
        return fail(QStringLiteral("damaged (its data or CRC-32 does not check)"));
    return true;
}

bool SelectInZipEntry(ZipReader& reader, const QString& nameOrMask, XmlSelection& selection,
                      XmlEntryEncoding encoding, QString* problem) {
    std::string bytes;
    QString reason;
    bool read = ReadZipEntryBytes(reader, nameOrMask, bytes, &reason);
    if (read) {
        read = encoding == XmlEntryEncoding::kByDeclared ? selection.ParseDeclared(bytes)
                                                         : selection.Parse(bytes);
        if (!read)
            reason = selection.Error();
    }
    // An empty reason, as when no entry matches, leaves the problem empty rather than naming the
    // entry.
    if (problem)
        *problem = reason.isEmpty() ? QString()
                                    : ResolveZipEntryName(reader, nameOrMask) + QStringLiteral(": ") + reason;
    return read;
}
