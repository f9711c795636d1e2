// Cross-reference sections: the tail of the file, tables and streams.
#include "documents/pdf/PdfInflate.h"
#include "documents/pdf/PdfPredictor.h"
#include "documents/pdf/PdfReader.h"
#include "documents/pdf/PdfText.h"

#include <QStringList>

namespace {

// The blank-separated numbers of an array text.
std::vector<int64_t> Numbers(const QString& text) {
    std::vector<int64_t> numbers;
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    numbers.reserve(static_cast<size_t>(parts.size()));
    for (const QString& part : parts)
        numbers.push_back(PdfDecimal(part));
    return numbers;
}

uint64_t BigEndian(const uint8_t* p, int64_t width) {
    uint64_t value = 0;
    for (int64_t i = 0; i < width; ++i)
        value = (value << 8) | p[i];
    return value;
}

} // namespace

int64_t PdfReader::MaxMapEntries() const {
    return m_file.Size() / 20 + kMapEntriesBeyondTables;
}

void PdfReader::EntryStored(int64_t number) {
    if (m_waiting.empty())
        return;
    const auto it = m_waiting.find(number);
    if (it == m_waiting.end())
        return;
    m_due.insert(m_due.end(), it->second.begin(), it->second.end());
    m_waiting.erase(it);
}

// Sections are read newest first: the first entry of a number stands, of either kind.
void PdfReader::StoreOffset(int64_t number, int64_t offset) {
    if (number < 0 || offset < 0 || static_cast<int64_t>(m_objectOffsets.size()) >= MaxMapEntries())
        return;
    if (m_compressedObjects.count(number) != 0)
        return;
    if (m_objectOffsets.emplace(number, offset).second)
        EntryStored(number);
}

void PdfReader::StoreCompressed(int64_t number, int64_t stream) {
    if (number < 0 || stream < 0 || static_cast<int64_t>(m_compressedObjects.size()) >= MaxMapEntries())
        return;
    if (m_objectOffsets.count(number) != 0)
        return;
    if (m_compressedObjects.emplace(number, stream).second)
        EntryStored(number);
}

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
    bool valid = false;
    if (m_tokens.Seek(offset) && m_tokens.Next())
        valid = m_tokens.Current() == 'x' ? m_tokens.Expect("xref") : m_tokens.ReadObjectHeader();
    if (valid)
        return offset;
    const int64_t fallback = FindXrefFallback();
    return fallback >= 0 ? fallback : offset;
}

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

bool PdfReader::ReadXrefSection() {
    m_trailer.clear();
    if (!m_tokens.Next())
        return false;
    if (m_tokens.Current() != 'x')
        return ReadXrefStreamObject(m_trailer);
    ReadXrefTable();
    if (!m_tokens.Expect("<<") || !ReadSectionDictionary(m_trailer))
        return false;
    // A hybrid file: the stream the trailer names lists the objects the table does not (those in object
    // streams). Its entries come after the table's, which win, and before older sections'; a stream
    // named again by an older section adds nothing and is not read again.
    const auto stream = m_trailer.find("XRefStm");
    if (stream != m_trailer.end()) {
        const int64_t offset = PdfDecimal(stream->second);
        if (m_xrefStreamsRead.insert(offset).second && m_tokens.Seek(offset) && m_tokens.Next()) {
            PdfDictionary dictionary;
            ReadXrefStreamObject(dictionary);
        }
    }
    return true;
}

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

bool PdfReader::ReadXrefStreamObject(PdfDictionary& dictionary) {
    PdfDictionary decodeParameters;
    if (!m_tokens.ReadObjectHeader() || !m_tokens.Expect("<<") ||
        !ReadSectionDictionary(dictionary, &decodeParameters) || !m_tokens.EnterStreamData())
        return false;
    ReadXrefStream(dictionary, decodeParameters);
    return true;
}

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
            if (m_tokens.Current() == 'n' && first <= INT64_MAX - i)
                StoreOffset(first + i, PdfDecimal(offset));
            if (!m_tokens.Next())
                return false;
        }
        if (!m_tokens.SkipWhitespace())
            return false;
    }
    return m_tokens.Expect("trailer") && m_tokens.SkipWhitespace() && m_tokens.Current() == '<';
}

bool PdfReader::ReadXrefStream(const PdfDictionary& dictionary, const PdfDictionary& decodeParameters) {
    for (const char* key : {"Length", "Type", "Size", "W"})
        if (!dictionary.count(key))
            return false;
    auto entry = [&dictionary](const char* key) {
        const auto it = dictionary.find(key);
        return it == dictionary.end() ? QString() : it->second;
    };
    std::vector<uint8_t> raw;
    if (!ReadStreamBytes(PdfDecimal(entry("Length")), raw))
        return false;
    std::vector<uint8_t> data;
    if (!InflatePdfStream(raw.data(), raw.size(), data))
        return false;

    auto parameter = [&decodeParameters](const char* key, int64_t fallback) {
        const auto it = decodeParameters.find(key);
        return it == decodeParameters.end() ? fallback : PdfDecimal(it->second);
    };
    const int64_t predictor = parameter("Predictor", 1);
    if (predictor == 2)
        return false; // the TIFF predictor is not decoded: its entries are not used
    if (predictor != 1) {
        std::vector<uint8_t> decoded;
        if (DecodePngPredictor(parameter("Colors", 1), parameter("BitsPerComponent", 8),
                               parameter("Columns", 1), data.data(), data.size(), decoded) < 0)
            return false;
        data.swap(decoded);
    }

    const std::vector<int64_t> widths = Numbers(entry("W"));
    if (widths.size() != 3)
        return false;
    for (const int64_t w : widths)
        if (w < 0 || w > 8)
            return false;
    const int64_t entrySize = widths[0] + widths[1] + widths[2];
    if (entrySize < 1)
        return false;
    std::vector<int64_t> index = {0, PdfDecimal(entry("Size"))};
    if (dictionary.count("Index"))
        index = Numbers(entry("Index"));

    const int64_t dataSize = static_cast<int64_t>(data.size());
    int64_t at = 0;
    for (size_t pair = 0; pair + 1 < index.size(); pair += 2) {
        const int64_t first = index[pair];
        const int64_t count = index[pair + 1];
        if (first < 0)
            break;
        for (int64_t i = 0; i < count && at + entrySize <= dataSize && first <= INT64_MAX - i; ++i) {
            const uint8_t* entry = data.data() + at;
            at += entrySize;
            const uint64_t type = widths[0] == 0 ? 1 : BigEndian(entry, widths[0]);
            const uint64_t value = BigEndian(entry + widths[0], widths[1]);
            if (value > static_cast<uint64_t>(INT64_MAX))
                continue;
            if (type == 1)
                StoreOffset(first + i, static_cast<int64_t>(value));
            else if (type == 2)
                StoreCompressed(first + i, static_cast<int64_t>(value));
        }
        if (at + entrySize > dataSize)
            break;
    }
    return true;
}
