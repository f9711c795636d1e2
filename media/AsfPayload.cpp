#include "media/AsfPayload.h"

#include "platform/ByteOrder.h"
#include "platform/MorFile.h"

#include <algorithm>
#include <cstring>

namespace {

// The data object's header: GUID, size, file id, packet count and a reserved word.
constexpr uint64_t kDataObjectHeader = 50;
constexpr uint8_t kDataObject[16] = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                     0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
constexpr int kPacketsRead = 16;
// Larger packets than this are not read.
constexpr uint32_t kLargestPacket = 65536;

// Reads the fields of one packet in turn; every read fails once past the end.
class CPacketCursor {
public:
    CPacketCursor(const uint8_t* bytes, size_t size) : m_bytes(bytes), m_size(size) {}

    // A field whose length type (0-3) gives its width: none, 1, 2 or 4 bytes.
    bool Field(int lengthType, uint32_t& value) {
        static constexpr size_t kWidths[] = {0, 1, 2, 4};
        const size_t width = kWidths[lengthType & 3];
        if (m_size - m_position < width)
            return false;
        const uint8_t* p = m_bytes + m_position;
        value = width == 0 ? 0 : width == 1 ? p[0] : width == 2 ? Le16(p) : Le32(p);
        m_position += width;
        return true;
    }
    bool Byte(uint32_t& value) { return Field(1, value); }
    bool Skip(size_t count) {
        if (m_size - m_position < count)
            return false;
        m_position += count;
        return true;
    }
    size_t Position() const { return m_position; }
    size_t Left() const { return m_size - m_position; }
    const uint8_t* Here() const { return m_bytes + m_position; }

private:
    const uint8_t* m_bytes;
    size_t m_size;
    size_t m_position = 0;
};

// The payload of stream in one packet; false when the packet holds none or cannot be parsed.
bool FindPayload(const uint8_t* packet, size_t size, int stream, size_t most, std::vector<uint8_t>& payload) {
    CPacketCursor cursor(packet, size);
    uint32_t flags = 0;
    if (!cursor.Byte(flags))
        return false;
    // Error correction data: its length in the low bits of its flags.
    if ((flags & 0x80) != 0 && (!cursor.Skip(flags & 0x0F) || !cursor.Byte(flags)))
        return false;
    uint32_t properties = 0;
    uint32_t packetLength = 0;
    uint32_t unused = 0;
    uint32_t padding = 0;
    if (!cursor.Byte(properties) || !cursor.Field(static_cast<int>(flags >> 5), packetLength) ||
        !cursor.Field(static_cast<int>(flags >> 1), unused) ||
        !cursor.Field(static_cast<int>(flags >> 3), padding) || !cursor.Skip(6))
        return false;
    const bool multiple = (flags & 1) != 0;
    uint32_t payloadFlags = 0;
    if (multiple && !cursor.Byte(payloadFlags))
        return false;
    const uint32_t payloads = multiple ? (payloadFlags & 0x3F) : 1;
    // The payloads end where the padding starts, before the end of a packet shorter than the others.
    const size_t used = packetLength != 0 ? std::min<size_t>(packetLength, size) : size;
    const size_t payloadEnd = used - std::min<size_t>(padding, used);
    for (uint32_t i = 0; i < payloads; ++i) {
        uint32_t streamNumber = 0;
        uint32_t replicatedLength = 0;
        if (!cursor.Byte(streamNumber) || !cursor.Field(static_cast<int>(properties >> 4), unused) ||
            !cursor.Field(static_cast<int>(properties >> 2), unused) ||
            !cursor.Field(static_cast<int>(properties), replicatedLength) || !cursor.Skip(replicatedLength))
            return false;
        uint32_t length = 0;
        if (multiple) {
            if (!cursor.Field(static_cast<int>(payloadFlags >> 6), length))
                return false;
        } else {
            if (cursor.Position() > payloadEnd)
                return false;
            length = static_cast<uint32_t>(payloadEnd - cursor.Position());
        }
        if (length > cursor.Left())
            return false;
        if (static_cast<int>(streamNumber & 0x7F) == stream) {
            const uint8_t* data = cursor.Here();
            // A compressed payload (replicated data of one byte) holds sub-payloads, each after its length.
            if (replicatedLength == 1 && length > 0) {
                length = std::min<uint32_t>(data[0], length - 1);
                ++data;
            }
            const size_t take = std::min<size_t>(length, most);
            payload.assign(data, data + take);
            return take > 0;
        }
        cursor.Skip(length);
    }
    return false;
}

} // namespace

bool ReadFirstAsfPayload(CMorFile& file, uint64_t dataObjectStart, uint32_t packetSize, int stream,
                         size_t most, std::vector<uint8_t>& payload) {
    if (packetSize == 0 || packetSize > kLargestPacket)
        return false;
    uint8_t guid[sizeof kDataObject];
    uint32_t guidRead = sizeof guid;
    if (!file.Seek(static_cast<int64_t>(dataObjectStart), CMorFile::kBegin) || !file.Read(guid, guidRead) ||
        guidRead < sizeof guid || std::memcmp(guid, kDataObject, sizeof guid) != 0)
        return false;
    std::vector<uint8_t> packet(packetSize);
    uint64_t position = dataObjectStart + kDataObjectHeader;
    for (int i = 0; i < kPacketsRead; ++i) {
        uint32_t got = packetSize;
        if (!file.Seek(static_cast<int64_t>(position), CMorFile::kBegin) || !file.Read(packet.data(), got) ||
            got < packetSize)
            return false;
        if (FindPayload(packet.data(), packetSize, stream, most, payload))
            return true;
        position += packetSize;
    }
    return false;
}
