/*
 * Reads EBML numbers, texts and element headers from a CMorFile at its current position, and walks
 * the children of a master element. Each function moves the file past what it reads and returns
 * false on a short read.
 */
#include "media/EbmlReader.h"

#include "model/Utilities.h"

#include <algorithm>
#include <bit>
#include <vector>

bool ReadEbmlVint(CMorFile& file, uint64_t& value, bool stripMarker) {
    uint8_t first = 0;
    // A zero first byte would mean a length of nine bytes or more, which is not supported.
    if (!file.ReadByte(first) || first == 0)
        return false;
    const int length = std::countl_zero(first) + 1;
    // Example: 0x81 has length 1 and gives 1 with the marker stripped or 0x81 with it kept; 0x42
    // 0x86 has length 2 and gives 0x0286 stripped or 0x4286 kept.
    uint64_t result = stripMarker ? (first & (0xFFu >> length)) : first;
    for (int i = 1; i < length; ++i) {
        uint8_t byte = 0;
        if (!file.ReadByte(byte))
            return false;
        result = (result << 8) | byte;
    }
    value = result;
    return true;
}

bool ReadEbmlUnsigned(CMorFile& file, uint64_t size, uint64_t& value) {
    value = 0;
    if (size == 0 || size > 8)
        return false;
    for (uint64_t i = 0; i < size; ++i) {
        uint8_t byte = 0;
        if (!file.ReadByte(byte))
            return false;
        value = (value << 8) | byte;
    }
    return true;
}

bool ReadEbmlUtf8(CMorFile& file, uint64_t size, QString& text) {
    if (size > kMaxEbmlText)
        return false;
    std::vector<char> bytes(static_cast<size_t>(size));
    uint32_t count = static_cast<uint32_t>(size);
    file.Read(bytes.data(), count);
    if (count != size)
        return false;
    // Bytes from the first zero on are dropped; a text with no zero is converted whole.
    const auto end = std::find(bytes.begin(), bytes.end(), '\0');
    text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(end - bytes.begin()));
    return true;
}

bool ReadEbmlElement(CMorFile& file, EbmlElement& element) {
    element.start = static_cast<uint64_t>(file.Position());
    uint64_t id = 0;
    if (!ReadEbmlVint(file, id, false) || id > UINT32_MAX || !ReadEbmlVint(file, element.size, true))
        return false;
    element.id = static_cast<uint32_t>(id);
    element.dataStart = static_cast<uint64_t>(file.Position());
    element.end = SaturatingAdd(element.dataStart, element.size);
    return true;
}

bool WalkEbmlChildren(CMorFile& file, uint64_t end, const std::function<bool(const EbmlElement&)>& visit) {
    while (static_cast<uint64_t>(file.Position()) < end) {
        EbmlElement child;
        if (!ReadEbmlElement(file, child) || !visit(child))
            return false;
        // Only skips forward: a visit that read past the child's end leaves the position where it
        // is.
        if (static_cast<uint64_t>(file.Position()) < child.end && !file.SkipTo(child.end))
            return false;
    }
    return true;
}
