// Finding objects: in the file by offset, or inside an object stream.
#include "documents/pdf/PdfReader.h"
#include "documents/pdf/PdfText.h"

#include <algorithm>
#include <memory>

PdfReader::Found PdfReader::FindObject(int64_t number) {
    if (const auto it = m_objectOffsets.find(number); it != m_objectOffsets.end()) {
        if (!m_tokens.Seek(it->second))
            return Found::kSeekFailed;
        int64_t header = -1;
        if (!m_tokens.Next() || !m_tokens.ReadObjectHeader(&header) || header != number)
            return Found::kNo;
        return Found::kInFile;
    }
    if (const auto it = m_compressedObjects.find(number); it != m_compressedObjects.end())
        return LoadFromObjectStream(it->second, number) ? Found::kInObjectStream : Found::kNo;
    return Found::kNo;
}

PdfObjectPlace PdfReader::PlaceOf(int64_t number) const {
    // As FindObject looks: an offset of the number's own first, then its object stream's offset.
    PdfObjectPlace place;
    place.number = number;
    if (const auto it = m_objectOffsets.find(number); it != m_objectOffsets.end()) {
        place.kind = PdfObjectPlace::Kind::kInFile;
        place.offset = it->second;
    } else if (const auto in = m_compressedObjects.find(number); in != m_compressedObjects.end()) {
        place.stream = in->second;
        if (const auto at = m_objectOffsets.find(in->second); at != m_objectOffsets.end()) {
            place.kind = PdfObjectPlace::Kind::kInObjectStream;
            place.offset = at->second;
        }
    }
    return place;
}

namespace {

// The non-negative decimal number at data[at], moving at past it; -1 when none stands there.
int64_t ReadPlainNumber(const std::vector<uint8_t>& data, size_t& at) {
    while (at < data.size() && CAmPdfTokenizer::IsWhitespace(data[at]))
        ++at;
    int64_t value = -1;
    while (at < data.size() && data[at] >= '0' && data[at] <= '9' && value < INT64_MAX / 10 - 9) {
        value = (value < 0 ? 0 : value * 10) + (data[at] - '0');
        ++at;
    }
    return value;
}

} // namespace

int64_t PdfReader::ReadLengthObject(int64_t number) {
    const auto it = m_objectOffsets.find(number);
    if (it == m_objectOffsets.end())
        return 0;
    const CAmPdfTokenizer::Place place = m_tokens.SavePlace();
    const int64_t length = m_tokens.Seek(it->second) ? ReadIndirectLength(number) : 0;
    return m_tokens.RestorePlace(place) ? length : -1;
}

bool PdfReader::ReadStreamBytes(int64_t length, int64_t maxLength, std::vector<uint8_t>& bytes) {
    if (length < 1 || length > maxLength)
        return false;
    return m_tokens.ReadBlock(static_cast<size_t>(length), bytes);
}

PdfObjectStreamCache::Entry PdfReader::ReadObjectStreamAt(int64_t offset) {
    PdfObjectStreamCache::Entry entry;
    if (!m_tokens.Seek(offset) || !m_tokens.Next() || !m_tokens.ReadObjectHeader(&entry.number))
        return entry;
    PdfDictionary dictionary;
    PdfDictionary decodeParameters;
    if (!EnterDictionary() || !ReadSectionDictionary(dictionary, &decodeParameters))
        return entry;
    if (!m_tokens.EnterStreamData())
        return entry;
    for (const char* key : {"Length", "Type", "First", "N"})
        if (!dictionary.count(key))
            return entry;
    // Each stream within its bound, and all of them within the file's; a stream refused is reported once,
    // however often the cache drops it and it is looked for again.
    const auto report = [this, offset, &entry](const QString& why) {
        if (m_streamsReported.insert(offset).second)
            ReportProblem(QStringLiteral("object stream %1 at offset %2: ").arg(entry.number).arg(offset) +
                          why);
    };
    std::vector<uint8_t> data;
    const StreamRead read = ReadBudgetedStreamData(dictionary, decodeParameters, m_objectStreamBudget, data);
    if (read == StreamRead::kPastBudget)
        report(QStringLiteral("not read, as the object streams of this file came to more than %1 bytes")
                   .arg(kMaxObjectStreamDataPerFile));
    if (read == StreamRead::kTooLong)
        report(QStringLiteral("longer than %1 bytes, so the objects it holds are not found")
                   .arg(kMaxStreamData));
    if (read != StreamRead::kRead)
        return entry;
    auto stream = std::make_shared<PdfObjectStream>();
    const int64_t dataSize = static_cast<int64_t>(data.size());
    // The pairs (object number, offset) before the first object; a /First outside the data is taken
    // to be where the pairs end.
    const int64_t count = PdfDecimal(dictionary["N"]);
    int64_t first = PdfDecimal(dictionary["First"]);
    const bool firstKnown = first >= 0 && first < dataSize;
    size_t at = 0;
    for (int64_t i = 0; i < count && (!firstKnown || static_cast<int64_t>(at) < first); ++i) {
        const int64_t number = ReadPlainNumber(data, at);
        const int64_t objectOffset = ReadPlainNumber(data, at);
        if (number < 0 || objectOffset < 0)
            break;
        stream->offsets.emplace_back(number, objectOffset);
    }
    // By number; of pairs naming one number, the first listed stays first.
    std::stable_sort(stream->offsets.begin(), stream->offsets.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    stream->offsets.shrink_to_fit();
    if (!firstKnown) {
        while (at < data.size() && CAmPdfTokenizer::IsWhitespace(data[at]))
            ++at;
        first = static_cast<int64_t>(at);
    }
    stream->first = first;
    // A blank after the data ends a token at its end; past it the data ends, never the file.
    data.reserve(data.size() + 1);
    data.push_back(' ');
    stream->data = std::make_shared<const std::vector<uint8_t>>(std::move(data));
    entry.stream = std::move(stream);
    return entry;
}

std::shared_ptr<const PdfObjectStream> PdfReader::ObjectStreamOf(int64_t streamNumber) {
    // Nothing is kept for a number whose offset is unknown: an older section may still give it.
    const auto it = m_objectOffsets.find(streamNumber);
    if (it == m_objectOffsets.end())
        return nullptr;
    const PdfObjectStreamCache::Entry* entry = m_objectStreams.Find(it->second);
    if (!entry)
        entry = &m_objectStreams.Store(it->second, ReadObjectStreamAt(it->second));
    return entry->number == streamNumber ? entry->stream : nullptr;
}

bool PdfReader::LoadFromObjectStream(int64_t streamNumber, int64_t objectNumber) {
    const std::shared_ptr<const PdfObjectStream> stream = ObjectStreamOf(streamNumber);
    if (!stream)
        return false;
    const int64_t offset = stream->OffsetOf(objectNumber);
    const int64_t dataSize = static_cast<int64_t>(stream->data->size()) - 1;
    if (offset < 0 || offset > dataSize - 1 - stream->first)
        return false;
    m_tokens.UseBuffer(stream->data);
    return m_tokens.SetBufferPosition(stream->first + offset);
}
