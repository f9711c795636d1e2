// Finding objects: in the file by offset, or inside an object stream.
#include "documents/pdf/PdfInflate.h"
#include "documents/pdf/PdfReader.h"
#include "documents/pdf/PdfText.h"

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

bool PdfReader::LoadFromObjectStream(int64_t streamNumber, int64_t objectNumber) {
    const auto it = m_objectOffsets.find(streamNumber);
    if (it == m_objectOffsets.end() || !m_tokens.Seek(it->second))
        return false;
    PdfDictionary dictionary;
    if (!EnterDictionary(false) ||
        !m_tokens.ReadPairs([&dictionary](const QByteArray& key, const QString& value) {
            dictionary[key] = value;
            return CAmPdfTokenizer::PairStep::kGoOn;
        }))
        return false;
    if (!m_tokens.SkipWhitespace() || !m_tokens.Expect("stream") || !m_tokens.SkipWhitespace())
        return false;
    for (const char* key : {"Length", "Type", "First", "N"})
        if (!dictionary.count(key))
            return false;
    const int64_t length = PdfDecimal(dictionary["Length"]);
    if (length < 1 || length > kMaxStreamLength)
        return false;
    std::vector<uint8_t> raw(static_cast<size_t>(length));
    raw[0] = m_tokens.Current();
    for (size_t i = 1; i < raw.size(); ++i) {
        if (!m_tokens.Next())
            return false;
        raw[i] = m_tokens.Current();
    }
    std::vector<uint8_t> data;
    if (!InflatePdfStream(raw.data(), raw.size(), data))
        return false;
    const int64_t dataSize = static_cast<int64_t>(data.size());
    const int64_t first = PdfDecimal(dictionary["First"]);
    if (first < 0 || first >= dataSize)
        return false;
    // A blank after the data ends a token at its end; past it the data ends, never the file.
    data.push_back(' ');
    m_tokens.UseBuffer(std::move(data));

    // The pairs (object number, offset) before the first object.
    if (!m_tokens.Next())
        return false;
    int64_t offset = -1;
    bool listed = false;
    while (!listed) {
        QString number;
        QString relative;
        if (!m_tokens.SkipWhitespace() || m_tokens.SavePlace().position > first ||
            !m_tokens.ReadNumber(number) || !m_tokens.SkipWhitespace() || !m_tokens.ReadNumber(relative))
            return false;
        if (PdfDecimal(number) == objectNumber) {
            offset = PdfDecimal(relative);
            listed = true;
        }
    }
    if (offset < 0 || offset > dataSize - 1 - first)
        return false;
    return m_tokens.SetBufferPosition(first + offset);
}
