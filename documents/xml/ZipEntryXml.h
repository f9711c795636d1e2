#pragma once

#include <QString>

#include <cstdint>
#include <string>

class XmlSelection;
class ZipReader;

// Entries larger than this are not loaded.
constexpr uint64_t kMaxXmlEntrySize = 52428800;

// Whole-name wildcard match, ASCII letters compared without case: "*" any run of characters (folder
// separators included), "?" one character.
bool MatchesWildcard(const QString& name, const QString& mask);

// How the bytes of an entry become text for the parser.
enum class XmlEntryEncoding {
    kUtf8,       // UTF-8 whatever the XML declaration says, or UTF-16 when marked or declared
    kByDeclared, // by the byte-order mark or XML declaration (XmlBytesToUtf8)
};

// The name of the entry that name stands for: a name starting with "*" is a mask replaced by the first
// entry (in the reader's map order) it matches wholly; otherwise, or when none matches, the name itself.
QString ResolveZipEntryName(const ZipReader& reader, const QString& nameOrMask);

// Reads the whole entry into bytes, which end at its declared size or where its data ended before it. False
// when there is no such entry, it is larger than kMaxXmlEntrySize, its method is neither stored nor
// deflate, or the read or the CRC-32 check fails; problem then says why (empty when there is no such
// entry). Closes any entry the reader had open.
bool ReadZipEntryBytes(ZipReader& reader, const QString& nameOrMask, std::string& bytes,
                       QString* problem = nullptr);

// Answers the selection's queries from the entry (XmlSelection::Parse). False when the entry cannot be
// read or does not parse; problem then names the entry and says why (empty when there is no such entry).
bool SelectInZipEntry(ZipReader& reader, const QString& nameOrMask, XmlSelection& selection,
                      XmlEntryEncoding encoding = XmlEntryEncoding::kUtf8, QString* problem = nullptr);
