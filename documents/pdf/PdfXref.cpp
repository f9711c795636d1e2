// Cross-reference sections: the tail of the file, tables and streams.
#include "documents/pdf/PdfReader.h"
#include "documents/pdf/PdfStreamData.h"
#include "documents/pdf/PdfText.h"

#include <QStringList>

#include <algorithm>

namespace {

// The blank-separated numbers of an array text.
std::vector<int64_t> Numbers(const QString& text) {
    // Only spaces separate parts, runs of them skipped; each part goes through PdfDecimal.
    std::vector<int64_t> numbers;
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    numbers.reserve(static_cast<size_t>(parts.size()));
    for (const QString& part : parts)
        numbers.push_back(PdfDecimal(part));
    return numbers;
}

// Most significant byte first: 01 02 with width 2 give 258, width 0 gives 0; ReadXrefStream passes
// widths of 0 to 8 only.
uint64_t BigEndian(const uint8_t* p, int64_t width) {
    uint64_t value = 0;
    for (int64_t i = 0; i < width; ++i)
        value = (value << 8) | p[i];
    return value;
}

} // namespace

// One entry per 20 bytes of the file plus kMapEntriesBeyondTables: a 1,000,000-byte file allows
// 50,000 plus that constant.
int64_t PdfReader::MaxMapEntries() const {
    return m_file.Size() / 20 + kMapEntriesBeyondTables;
}

// Runs when a number first enters an offset map: what waited for it moves to the end of m_due, and
// the key is erased so a later store adds nothing.
void PdfReader::EntryStored(int64_t number) {
    if (m_waiting.empty())
        return;
    const auto it = m_waiting.find(number);
    if (it == m_waiting.end())
        return;
    m_due.insert(m_due.end(), it->second.begin(), it->second.end());
    m_waiting.erase(it);
}

// entries is the present size of the map about to grow, so a map stops at MaxMapEntries entries.
// Each map is measured alone, but m_entriesCut makes the problem reported once.
bool PdfReader::RoomFor(size_t entries) {
    if (static_cast<int64_t>(entries) < MaxMapEntries())
        return true;
    if (!m_entriesCut)
        ReportProblem(
            QStringLiteral("more than %1 cross-reference entries (one for every 20 bytes of the file, "
                           "and %2 more): those beyond are not used")
                .arg(MaxMapEntries())
                .arg(kMapEntriesBeyondTables));
    m_entriesCut = true;
    return false;
}

// Sections are read newest first: the first entry of a number stands, of any kind (a free one too).
void PdfReader::StoreOffset(int64_t number, int64_t offset) {
    // RoomFor is asked only for a new number, so repeated entries never reach the cap; EntryStored
    // runs only when the offset was added.
    if (number < 0 || offset < 0 || m_compressedObjects.count(number) != 0 ||
        m_freeObjects.count(number) != 0)
        return;
    if (m_objectOffsets.count(number) == 0 && RoomFor(m_objectOffsets.size()) &&
        m_objectOffsets.emplace(number, offset).second)
        EntryStored(number);
}

// A number already known by offset or as free is skipped, and the first compressed entry of a
// number stays.
void PdfReader::StoreCompressed(int64_t number, int64_t stream) {
    if (number < 0 || stream < 0 || m_objectOffsets.count(number) != 0 || m_freeObjects.count(number) != 0)
        return;
    if (m_compressedObjects.count(number) == 0 && RoomFor(m_compressedObjects.size()) &&
        m_compressedObjects.emplace(number, stream).second)
        EntryStored(number);
}

// Stores only the number and, unlike the other two, never calls EntryStored.
void PdfReader::StoreFree(int64_t number) {
    if (number < 0 || m_objectOffsets.count(number) != 0 || m_compressedObjects.count(number) != 0 ||
        m_freeObjects.count(number) != 0)
        return;
    if (RoomFor(m_freeObjects.size()))
        m_freeObjects.insert(number);
}

// count goes in as the bytes wanted and comes back as those read; tail is cut to it. False when
// the seek fails or nothing was read.
bool PdfReader::ReadTail(QByteArray& tail, int64_t& tailStart) {
    const int64_t size = m_file.Size();
    tailStart = size > kTailSize ? size - kTailSize : 0;
    if (!m_tokens.Seek(tailStart))
        return false;
    tail.resize(static_cast<qsizetype>(size - tailStart));
    uint32_t count = static_cast<uint32_t>(tail.size());
    m_file.Read(tail.data(), count);
    tail.resize(count);
    return count > 0;
}

// eof below 9 leaves no room for startxref before %%EOF. In startxref CR LF 1234 CR LF %%EOF, CR
// and LF are skipped and 1234 is read up to the next line end. The offset counts only when it
// reaches xref or an object header; otherwise the backward scan is tried, and failing that the
// unchecked offset is returned.
int64_t PdfReader::FindLastSection() {
    QByteArray tail;
    int64_t tailStart = 0;
    if (!ReadTail(tail, tailStart))
        return -1;
    const qsizetype eof = tail.lastIndexOf("%%EOF");
    if (eof < 9)
        return -1;
    const qsizetype start = tail.lastIndexOf("startxref", eof);
    if (start < 0)
        return -1;
    qsizetype p = start + 9;
    while (p < tail.size() && (tail[p] == '\r' || tail[p] == '\n'))
        ++p;
    qsizetype end = p;
    while (end < tail.size() && tail[end] != '\r' && tail[end] != '\n')
        ++end;
    const int64_t offset = PdfDecimal(QString::fromLatin1(tail.mid(p, end - p)));
    const int64_t section = SectionStart(offset);
    bool valid = false;
    if (section >= 0)
        valid = m_tokens.Current() == 'x' ? m_tokens.Expect("xref") : m_tokens.ReadObjectHeader();
    if (valid)
        return section;
    const int64_t fallback = FindXrefFallback();
    return fallback >= 0 ? fallback : offset;
}

// A match preceded by t is the end of startxref and is passed over; the offset returned is in the
// file, not in the tail.
int64_t PdfReader::FindXrefFallback() {
    QByteArray tail;
    int64_t tailStart = 0;
    if (!ReadTail(tail, tailStart))
        return -1;
    for (qsizetype at = tail.lastIndexOf("xref"); at >= 0;
         at = at > 0 ? tail.lastIndexOf("xref", at - 1) : -1)
        if (at == 0 || tail[at - 1] != 't')
            return tailStart + at;
    return -1;
}

// So an offset landing on blanks before a section still finds it; m_tokens.Current() is then the
// first other character, which callers test for x.
int64_t PdfReader::SectionStart(int64_t offset) {
    if (!m_tokens.Seek(offset) || !m_tokens.Next())
        return -1;
    while (CAmPdfTokenizer::IsWhitespace(m_tokens.Current())) {
        if (!m_tokens.Next())
            return -1;
    }
    return m_tokens.CurrentOffset();
}

// A section not starting with x is taken as a cross-reference stream. Tables share m_sectionsRead
// with streams, keyed by the offset of xref, so a table met twice returns kAgain and stores
// nothing.
PdfReader::SectionRead PdfReader::ReadXrefSection(int64_t offset) {
    m_trailer.clear();
    const int64_t start = SectionStart(offset);
    if (start < 0)
        return SectionRead::kFailed;
    if (m_tokens.Current() != 'x')
        return ReadXrefStreamObject(start, m_trailer);
    if (!m_sectionsRead.insert(start).second)
        return SectionRead::kAgain;
    ReadXrefTable();
    if (!m_tokens.Expect("<<") || !ReadSectionDictionary(m_trailer))
        return SectionRead::kFailed;
    // A hybrid file: the stream the trailer names lists the objects the table does not (those in object
    // streams). Its entries come after the table's, free ones included, which win, and before older
    // sections'.
    const auto stream = m_trailer.find("XRefStm");
    if (stream != m_trailer.end()) {
        const int64_t streamStart = SectionStart(PdfDecimal(stream->second));
        if (streamStart >= 0) {
            PdfDictionary dictionary;
            // A local dictionary, so m_trailer keeps the keys of the table's trailer.
            ReadXrefStreamObject(streamStart, dictionary);
        }
    }
    return SectionRead::kRead;
}

// A repeated key keeps its last value. For DecodeParms or DP the second callback gives
// decodeParameters, null when the caller passes none; any other key gets null.
bool PdfReader::ReadSectionDictionary(PdfDictionary& dictionary, PdfDictionary* decodeParameters) {
    return m_tokens.ReadPairs(
        [&dictionary](const QByteArray& key, const QString& value) {
            dictionary[key] = value;
            return CAmPdfTokenizer::PairStep::kGoOn;
        },
        [&decodeParameters](const QByteArray& key) -> PdfDictionary* {
            return key == "DecodeParms" || key == "DP" ? decodeParameters : nullptr;
        });
}

// offset only names the stream in reports. A repeat clears what was read into dictionary before
// returning kAgain.
PdfReader::SectionRead PdfReader::ReadXrefStreamObject(int64_t offset, PdfDictionary& dictionary) {
    PdfDictionary decodeParameters;
    int64_t number = -1;
    if (!m_tokens.ReadObjectHeader(&number) || !m_tokens.Expect("<<") ||
        !ReadSectionDictionary(dictionary, &decodeParameters) || !m_tokens.EnterStreamData())
        return SectionRead::kFailed;
    // Known by where its data starts, however many offsets lead to its object (one for each leading zero
    // of its number, and the blanks before it): a stream read before adds nothing.
    if (!m_sectionsRead.insert(m_tokens.CurrentOffset()).second) {
        dictionary.clear();
        return SectionRead::kAgain;
    }
    ReadXrefStream(dictionary, decodeParameters,
                   QStringLiteral("cross-reference stream %1 at offset %2").arg(number).arg(offset));
    return SectionRead::kRead;
}

// Each subsection gives a first number and a count, each entry an offset, a generation and a
// letter: n stores the offset, f a free number, any other letter nothing. True only when trailer
// follows and then <.
bool PdfReader::ReadXrefTable() {
    if (!m_tokens.Expect("xref") || !m_tokens.SkipWhitespace())
        return false;
    // A token that fails ends the table: a huge count near the end of the file costs one failed read.
    uint32_t entriesRead = 0;
    while (m_tokens.Current() != 't') {
        if ((++entriesRead & 0xFFF) == 0 && StopRequested())
            return false;
        QString firstText;
        QString countText;
        if (!m_tokens.ReadNumber(firstText) || !m_tokens.SkipWhitespace() || !m_tokens.ReadNumber(countText))
            return false;
        const int64_t first = PdfDecimal(firstText);
        const int64_t count = PdfDecimal(countText);
        // A subsection of no entries ("0 0", as an update that changes no object writes it) is read
        // as such; a negative number ends the table.
        if (count < 0 || first < 0)
            break;
        for (int64_t i = 0; i < count; ++i) {
            // A table may hold millions of entries: the stop is polled as they are read.
            if ((++entriesRead & 0xFFF) == 0 && StopRequested())
                return false;
            QString offset;
            QString generation;
            if (!m_tokens.SkipWhitespace() || !m_tokens.ReadNumber(offset) || !m_tokens.SkipWhitespace() ||
                !m_tokens.ReadNumber(generation) || !m_tokens.SkipWhitespace())
                return false;
            // Guards first + i against overflow: such an entry is read but not stored.
            if (first <= INT64_MAX - i) {
                if (m_tokens.Current() == 'n')
                    StoreOffset(first + i, PdfDecimal(offset));
                else if (m_tokens.Current() == 'f')
                    StoreFree(first + i);
            }
            // Steps past the entry's letter.
            if (!m_tokens.Next())
                return false;
        }
        if (!m_tokens.SkipWhitespace())
            return false;
    }
    return m_tokens.Expect("trailer") && m_tokens.SkipWhitespace() && m_tokens.Current() == '<';
}

// A Length ending in R is a reference, resolved by ReadLengthObject. Both length checks come
// before any byte is read. decoded is the larger of the bytes inflated and those kept, so the
// budget is charged for work done even when output was cut or decoding failed.
PdfReader::StreamRead PdfReader::ReadStreamData(const PdfDictionary& dictionary,
                                                const PdfDictionary& decodeParameters, int64_t maxBytes,
                                                std::vector<uint8_t>& data, int64_t& decoded) {
    data.clear();
    decoded = 0;
    const auto length = dictionary.find("Length");
    if (length == dictionary.end())
        return StreamRead::kNotRead;
    int64_t rawLength = PdfDecimal(length->second);
    if (length->second.endsWith(QLatin1Char('R'))) {
        rawLength = ReadLengthObject(PdfObjectNumber(length->second));
        if (rawLength < 0)
            return StreamRead::kNotRead;
    }
    // A length past the end of the file is damage, not a stream too long.
    if (rawLength > m_file.Size())
        return StreamRead::kNotRead;
    if (rawLength > maxBytes)
        return StreamRead::kTooLong;
    std::vector<uint8_t> raw;
    if (!ReadStreamBytes(rawLength, maxBytes, raw))
        return StreamRead::kNotRead;
    size_t inflated = 0;
    const PdfStreamDecoding decoding = DecodePdfStreamData(dictionary, decodeParameters, std::move(raw),
                                                           static_cast<size_t>(maxBytes), data, &inflated);
    decoded = std::max(static_cast<int64_t>(inflated), static_cast<int64_t>(data.size()));
    switch (decoding) {
    case PdfStreamDecoding::kDecoded:
        return StreamRead::kRead;
    case PdfStreamDecoding::kTooLong:
        return StreamRead::kTooLong;
    case PdfStreamDecoding::kNotRead:
        break;
    }
    return StreamRead::kNotRead;
}

// Each call counts a stream and spends what was decoded, whatever the outcome. A stream too long
// only because the budget was the smaller cap is kPastBudget: with 1,000 bytes left and
// kMaxStreamData larger, a 5,000-byte stream is past budget.
PdfReader::StreamRead PdfReader::ReadBudgetedStreamData(const PdfDictionary& dictionary,
                                                        const PdfDictionary& decodeParameters,
                                                        PdfDecodeBudget& budget, std::vector<uint8_t>& data) {
    data.clear();
    if (budget.Left() <= 0)
        return StreamRead::kPastBudget;
    const int64_t maxBytes = std::min(kMaxStreamData, budget.Left());
    int64_t decoded = 0;
    budget.CountStream();
    const StreamRead read = ReadStreamData(dictionary, decodeParameters, maxBytes, data, decoded);
    budget.Spend(decoded);
    return read == StreamRead::kTooLong && maxBytes < kMaxStreamData ? StreamRead::kPastBudget : read;
}

bool PdfReader::ReadXrefStream(const PdfDictionary& dictionary, const PdfDictionary& decodeParameters,
                               const QString& name) {
    // Only their presence is checked; the value of Type is not.
    for (const char* key : {"Length", "Type", "Size", "W"})
        if (!dictionary.count(key))
            return false;
    auto entry = [&dictionary](const char* key) {
        const auto it = dictionary.find(key);
        return it == dictionary.end() ? QString() : it->second;
    };
    std::vector<uint8_t> data;
    const StreamRead read = ReadBudgetedStreamData(dictionary, decodeParameters, m_xrefStreamBudget, data);
    if (read == StreamRead::kTooLong)
        ReportProblem(QStringLiteral("%1: longer than %2 bytes, so the objects it lists are not found")
                          .arg(name)
                          .arg(kMaxStreamData));
    // Once: the streams after it are refused as well.
    if (read == StreamRead::kPastBudget && !m_xrefBudgetReported) {
        m_xrefBudgetReported = true;
        ReportProblem(QStringLiteral("%1 and the cross-reference streams after it: not read, as the "
                                     "cross-reference streams of this file came to more than %2 bytes")
                          .arg(name)
                          .arg(kMaxXrefStreamDataPerFile));
    }
    if (read != StreamRead::kRead)
        return false;

    // Three widths of 0 to 8 bytes adding to at least 1: each entry is 1 to 24 bytes.
    const std::vector<int64_t> widths = Numbers(entry("W"));
    if (widths.size() != 3)
        return false;
    for (const int64_t w : widths)
        if (w < 0 || w > 8)
            return false;
    const int64_t entrySize = widths[0] + widths[1] + widths[2];
    if (entrySize < 1)
        return false;
    // Index gives pairs of first number and count, defaulting to 0 and Size; an odd number at its
    // end is not read.
    std::vector<int64_t> index = {0, PdfDecimal(entry("Size"))};
    if (dictionary.count("Index"))
        index = Numbers(entry("Index"));

    const int64_t dataSize = static_cast<int64_t>(data.size());
    int64_t at = 0;
    uint32_t entriesRead = 0;
    for (size_t pair = 0; pair + 1 < index.size(); pair += 2) {
        const int64_t first = index[pair];
        const int64_t count = index[pair + 1];
        if (first < 0)
            break;
        // at runs on across the pairs; a pair ends early once a whole entry no longer fits.
        for (int64_t i = 0; i < count && at + entrySize <= dataSize && first <= INT64_MAX - i; ++i) {
            // Millions of entries: the stop is polled as they are read.
            if ((++entriesRead & 0xFFFF) == 0 && StopRequested())
                return false;
            const uint8_t* entry = data.data() + at;
            at += entrySize;
            // A first width of 0 makes every entry type 1. With W 1 2 1, the bytes 01 00 0F 00
            // give type 1 and value 15: an object at offset 15.
            const uint64_t type = widths[0] == 0 ? 1 : BigEndian(entry, widths[0]);
            const uint64_t value = BigEndian(entry + widths[0], widths[1]);
            // Type 0 frees the number whatever its value; types above 2 store nothing, and a value
            // above INT64_MAX is dropped.
            if (type == 0) {
                StoreFree(first + i);
            } else if (value <= static_cast<uint64_t>(INT64_MAX)) {
                if (type == 1)
                    StoreOffset(first + i, static_cast<int64_t>(value));
                else if (type == 2)
                    StoreCompressed(first + i, static_cast<int64_t>(value));
            }
        }
        if (at + entrySize > dataSize)
            break;
    }
    return true;
}
