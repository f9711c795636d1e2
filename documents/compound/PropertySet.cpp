/*
 * Parses one section of a property set stream and decodes its values. Parse finds the entry whose
 * format id matches, keeps a pointer to that section inside the caller's vector, and maps each
 * property id to its value offset; the vector must therefore stay alive and unchanged while Read
 * is used. Parse then reads property 1 to decide whether string bytes are UTF-16LE. Read decodes
 * one value by its type word into a PropValue. The free functions turn such values into a code
 * page, text or an integer.
 */
#include "documents/compound/PropertySet.h"

#include "documents/compound/CodePageText.h"

#include <algorithm>
#include <cstring>

namespace {

uint16_t Word(const uint8_t* b) {
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

uint32_t DWord(const uint8_t* b) {
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

// The first three GUID fields are little-endian; the last eight bytes are taken in order.
QUuid GuidAt(const uint8_t* b) {
    return QUuid(DWord(b), Word(b + 4), Word(b + 6), b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

constexpr uint32_t kMaxProperties = 65536;

} // namespace

bool CPropertySet::Parse(const std::vector<uint8_t>& stream, const QUuid& fmtid) {
    // Clears the state first, so a failed Parse leaves nothing for Read to find.
    m_section = nullptr;
    m_sectionSize = 0;
    m_offsets.clear();
    m_codePage1200 = false;
    const size_t size = stream.size();
    const uint8_t* s = stream.data();
    if (size < 28 || Word(s) != 0xFFFE)
        return false;
    const uint32_t sets = DWord(s + 24);
    // Section entries are 20 bytes (a 16-byte format id and a 4-byte offset) starting at 28, and
    // at most the first two are examined. The second entry spans bytes 48 to 68.
    for (uint32_t i = 0; i < sets && i < 2; ++i) {
        const size_t at = 28 + size_t(i) * 20;
        if (at + 20 > size)
            return false;
        if (GuidAt(s + at) != fmtid)
            continue;
        const uint32_t offset = DWord(s + at + 16);
        // The section must have room for its 8-byte size and count.
        if (offset > size || size - offset < 8)
            return false;
        // A section cut short (a stream read up to its bound) keeps what lies within the stream.
        const uint32_t sectionSize =
            static_cast<uint32_t>(std::min<uint64_t>(DWord(s + offset), size - offset));
        if (sectionSize < 8)
            return false;
        m_section = s + offset;
        m_sectionSize = sectionSize;
        const uint32_t count = DWord(m_section + 4);
        // All id and offset pairs must fit after the 8-byte section header. With a sectionSize of
        // 100, at most 11 pairs fit. The 64-bit product cannot overflow.
        if (count > kMaxProperties || uint64_t(count) * 8 > sectionSize - 8)
            return false;
        for (uint32_t k = 0; k < count; ++k) {
            const uint8_t* pair = m_section + 8 + size_t(k) * 8;
            const uint32_t valueOffset = DWord(pair + 4);
            // An offset that leaves less than 4 bytes for the type skips only that property.
            // emplace keeps the first offset of a duplicate id.
            if (valueOffset < 8 || valueOffset > sectionSize - 4)
                continue;
            m_offsets.emplace(DWord(pair), valueOffset);
        }
        PropValue codePage;
        // This Read runs while m_codePage1200 is still false, which only matters for string
        // values. Property 1 is accepted only as a 16-bit integer equal to 1200.
        m_codePage1200 = Read(1, codePage) &&
                         (codePage.type == PropValue::VT_I2 || codePage.type == PropValue::VT_UI2) &&
                         (codePage.bits & 0xFFFF) == 1200;
        return true;
    }
    return false;
}

bool CPropertySet::Read(uint32_t pid, PropValue& value) const {
    const auto found = m_offsets.find(pid);
    if (found == m_offsets.end())
        return false;
    const uint32_t at = found->second;
    const uint8_t* p = m_section + at;
    // The check in Parse keeps this non-negative. For a sectionSize of 100 and at = 90, room is 6.
    const uint32_t room = m_sectionSize - at - 4; // bytes after the type
    const uint16_t type = Word(p);
    // Value data starts 4 bytes after the type word; the 2 bytes between are not read.
    const uint8_t* data = p + 4;
    PropValue v;
    v.type = type;
    switch (type) {
    case PropValue::VT_EMPTY:
        break;
    case PropValue::VT_I2:
    case PropValue::VT_UI2:
    case PropValue::VT_BOOL:
        if (room < 2)
            return false;
        v.bits = Word(data);
        break;
    case PropValue::VT_I4:
    case PropValue::VT_UI4:
        if (room < 4)
            return false;
        v.bits = DWord(data);
        break;
    case PropValue::VT_I8:
    case PropValue::VT_UI8:
    case PropValue::VT_FILETIME:
        if (room < 8)
            return false;
        v.bits = uint64_t(DWord(data)) | (uint64_t(DWord(data + 4)) << 32);
        break;
    case PropValue::VT_LPSTR:
    case PropValue::VT_BSTR: {
        if (room < 4)
            return false;
        const uint32_t length = DWord(data);
        // length counts bytes and must fit after the length field itself.
        if (length > room - 4)
            return false;
        const char* text = reinterpret_cast<const char*>(data + 4);
        if (m_codePage1200) {
            // Scans whole 2-byte units up to a zero unit. The bytes 41 00 42 00 00 00 with length
            // 6 give end 4. A final odd byte is dropped, and the bytes are kept undecoded.
            uint32_t end = 0;
            while (end + 1 < length && (text[end] || text[end + 1]))
                end += 2;
            v.bytes = QByteArray(text, end);
        } else {
            const void* nul = std::memchr(text, 0, length);
            v.bytes = QByteArray(text, nul ? static_cast<const char*>(nul) - text : length);
        }
        break;
    }
    case PropValue::VT_LPWSTR: {
        if (room < 4)
            return false;
        const uint32_t characters = DWord(data);
        if (characters > (room - 4) / 2)
            return false;
        for (uint32_t i = 0; i < characters; ++i) {
            const uint16_t c = Word(data + 4 + 2 * i);
            if (c == 0)
                break;
            v.wide.append(QChar(c));
        }
        break;
    }
    // Read still succeeds, with only the type set.
    default:
        break; // a type no field takes: known by its type only
    }
    // value is assigned only on success; on false it is left as it was.
    value = std::move(v);
    return true;
}

uint16_t GetPropertySetCodePage(const CPropertySet& set) {
    PropValue value;
    if (!set.Read(1, value))
        return 0;
    switch (value.type) {
    case PropValue::VT_I2:
    case PropValue::VT_UI2:
    case PropValue::VT_I4:
    case PropValue::VT_UI4:
        // Only the low 16 bits are kept, so 0x000104E4 becomes 1252.
        return static_cast<uint16_t>(value.bits & 0xFFFF);
    case PropValue::VT_FILETIME:
        // A FILETIME gives the low 16 bits of its value in seconds (bits divided by 10,000,000).
        return static_cast<uint16_t>((value.bits / 10000000u) & 0xFFFF);
    default:
        return 0;
    }
}

void PropVariantToText(const PropValue& value, uint16_t codePage, QString& target) {
    target.clear();
    switch (value.type) {
    case PropValue::VT_LPWSTR:
        target = value.wide;
        break;
    case PropValue::VT_BSTR:
        target = CodePageToText(value.bytes.constData(), size_t(value.bytes.size()), codePage);
        break;
    case PropValue::VT_LPSTR:
        // Only VT_LPSTR is trimmed; VT_BSTR text is kept as converted.
        target = CodePageToText(value.bytes.constData(), size_t(value.bytes.size()), codePage).trimmed();
        break;
    default:
        break;
    }
}

void PropVariantToInt(const PropValue& value, int32_t& target, uint8_t& present) {
    present = 0;
    switch (value.type) {
    case PropValue::VT_I2:
    case PropValue::VT_UI2:
        // A stored -1 (0xFFFF) becomes 65535.
        target = static_cast<int32_t>(value.bits & 0xFFFF);
        break;
    case PropValue::VT_I4:
    case PropValue::VT_UI4:
        // 0xFFFFFFFF becomes -1.
        target = static_cast<int32_t>(static_cast<uint32_t>(value.bits));
        break;
    case PropValue::VT_FILETIME:
        // The signed division truncates toward zero: 1,000,000,000 ticks give 100 seconds.
        target = static_cast<int32_t>(static_cast<int64_t>(value.bits) / 10000000);
        break;
    default:
        // The target is left untouched, and present stays 0.
        return;
    }
    present = 1;
}
