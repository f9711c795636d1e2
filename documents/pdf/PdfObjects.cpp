// Finding objects: in the file by offset, or inside an object stream.
#include "documents/pdf/PdfInflate.h"
#include "documents/pdf/PdfReader.h"
#include "documents/pdf/PdfText.h"

#include <memory>

PdfReader::Found PdfReader::FindObject(int64_t number) {
    if (const auto it = m_objectOffsets.find(number); it != m_objectOffsets.end())
        return m_tokens.Seek(it->second) ? Found::kInFile : Found::kSeekFailed;
    if (const auto it = m_compressedObjects.find(number); it != m_compressedObjects.end())
        return LoadFromObjectStream(it->second, number) ? Found::kInObjectStream : Found::kNo;
    return Found::kNo;
}

bool PdfReader::EnterDictionary(bool fromObjectStream) {
    if (!fromObjectStream && (!m_tokens.Next() || !m_tokens.ReadObjectHeader()))
        return false;
    return m_tokens.Expect("<<");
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

bool PdfReader::ReadStreamBytes(int64_t length, std::vector<uint8_t>& bytes) {
    if (length < 1 || length > kMaxStreamLength)
        return false;
    bytes.resize(static_cast<size_t>(length));
    bytes[0] = m_tokens.Current();
    for (size_t i = 1; i < bytes.size(); ++i) {
        if (!m_tokens.Next())
            return false;
        bytes[i] = m_tokens.Current();
    }
    return true;
}

const PdfReader::ObjectStream* PdfReader::ParsedObjectStream(int64_t streamNumber) {
    if (const auto it = m_objectStreams.find(streamNumber); it != m_objectStreams.end())
        return it->second.get();
    // Read once per file, whether it can be used or not.
    std::unique_ptr<ObjectStream>& slot = m_objectStreams[streamNumber];
    const auto it = m_objectOffsets.find(streamNumber);
    if (it == m_objectOffsets.end() || !m_tokens.Seek(it->second))
        return nullptr;
    PdfDictionary dictionary;
    if (!EnterDictionary(false) ||
        !m_tokens.ReadPairs([&dictionary](const QByteArray& key, const QString& value) {
            dictionary[key] = value;
            return CAmPdfTokenizer::PairStep::kGoOn;
        }))
        return nullptr;
    if (!m_tokens.SkipWhitespace() || !m_tokens.Expect("stream") || !m_tokens.SkipWhitespace())
        return nullptr;
    for (const char* key : {"Length", "Type", "First", "N"})
        if (!dictionary.count(key))
            return nullptr;
    std::vector<uint8_t> raw;
    if (!ReadStreamBytes(PdfDecimal(dictionary["Length"]), raw))
        return nullptr;
    auto stream = std::make_unique<ObjectStream>();
    ++m_inflations;
    if (!InflatePdfStream(raw.data(), raw.size(), stream->data))
        return nullptr;
    const int64_t dataSize = static_cast<int64_t>(stream->data.size());
    // The pairs (object number, offset) before the first object; a /First outside the data is taken
    // to be where the pairs end.
    const int64_t count = PdfDecimal(dictionary["N"]);
    int64_t first = PdfDecimal(dictionary["First"]);
    const bool firstKnown = first >= 0 && first < dataSize;
    size_t at = 0;
    for (int64_t i = 0; i < count && (!firstKnown || static_cast<int64_t>(at) < first); ++i) {
        const int64_t number = ReadPlainNumber(stream->data, at);
        const int64_t offset = ReadPlainNumber(stream->data, at);
        if (number < 0 || offset < 0)
            break;
        stream->offsets.emplace(number, offset);
    }
    if (!firstKnown) {
        while (at < stream->data.size() && CAmPdfTokenizer::IsWhitespace(stream->data[at]))
            ++at;
        first = static_cast<int64_t>(at);
    }
    stream->first = first;
    // A blank after the data ends a token at its end; past it the data ends, never the file.
    stream->data.push_back(' ');
    slot = std::move(stream);
    return slot.get();
}

bool PdfReader::LoadFromObjectStream(int64_t streamNumber, int64_t objectNumber) {
    const ObjectStream* stream = ParsedObjectStream(streamNumber);
    if (!stream)
        return false;
    const auto it = stream->offsets.find(objectNumber);
    const int64_t dataSize = static_cast<int64_t>(stream->data.size()) - 1;
    if (it == stream->offsets.end() || it->second > dataSize - 1 - stream->first)
        return false;
    m_tokens.UseBuffer(stream->data);
    return m_tokens.SetBufferPosition(stream->first + it->second);
}
