/*
 * Reads an MPEG file bit by bit over CMorFile: m_current is the byte under way and m_bitPosition
 * its next bit, while peeked bits wait in m_lookAhead and are served before the file. BitPosition
 * derives the offset from the file position, less the current byte and the unread look-ahead bits.
 * MoveTo and ReadBytes use up the look-ahead before touching the file, and every seek reloads the
 * current byte through ResetBits.
 */
#include "media/mpeg/MpegBitReader.h"

#include "model/ReadContext.h"

#include <unistd.h>

#include <algorithm>

namespace {

// KeepScanning asks the context about a stop each time the scanned byte count crosses a multiple
// of this, 1 MiB.
constexpr uint64_t kPollInterval = 1 << 20;

} // namespace

CMpegBitReader::CMpegBitReader(const CAmReadContext& context) : m_context(context) {}

CMpegBitReader::~CMpegBitReader() {
    m_file.Close();
}

bool CMpegBitReader::Open(const QString& path) {
    if (!m_file.Open(path)) {
        m_file.Close();
        return false;
    }
    ResetBits();
    return true;
}

void CMpegBitReader::Close() {
    m_file.Close();
}

// Takes bits from the look-ahead first, then from the current byte, loading the next byte as each
// is used up; false when the file ends before count bits, with value holding the bits taken so
// far.
bool CMpegBitReader::ReadBits(int count, uint64_t& value, bool peek) {
    value = 0;
    if (count < 0 || count > 64)
        return false;
    const uint64_t savedLookAhead = m_lookAhead;
    const int32_t savedCount = m_lookAheadCount;
    uint64_t result = 0;
    int taken = 0;
    while (taken < count && m_lookAheadCount > 0) {
        --m_lookAheadCount;
        result = (result << 1) | ((m_lookAhead >> m_lookAheadCount) & 1);
        ++taken;
    }
    const bool fromLookAheadOnly = taken == count;
    bool complete = true;
    while (taken < count) {
        if (!m_haveCurrent) {
            complete = false;
            break;
        }
        result = (result << 1) | ((m_current >> (7 - m_bitPosition)) & 1);
        ++taken;
        if (++m_bitPosition == 8) {
            m_bitPosition = 0;
            m_haveCurrent = m_file.ReadByte(m_current);
        }
    }
    value = result;
    if (peek) {
        // A peek served wholly from the look-ahead with bits left restores it; otherwise the taken
        // bits become the look-ahead. Peeking 24 bits with 8 waiting moves 16 bits from the file
        // in, leaving 24 waiting.
        if (fromLookAheadOnly && m_lookAheadCount > 0) {
            m_lookAhead = savedLookAhead;
            m_lookAheadCount = savedCount;
        } else {
            // The bits taken stay available to the next read, also when the data ended.
            m_lookAhead = result;
            m_lookAheadCount = taken;
        }
    }
    return complete;
}

bool CMpegBitReader::SkipBits(int count) {
    uint64_t dropped = 0;
    return ReadBits(count, dropped);
}

bool CMpegBitReader::ReadBytes(uint64_t count, std::vector<uint8_t>& bytes) {
    bytes.clear();
    if ((BitPosition() & 7) != 0)
        return false;
    // The reservation is capped at 65536 so that a large count allocates nothing up front.
    bytes.reserve(static_cast<size_t>(std::min<uint64_t>(count, 1 << 16)));
    uint64_t value = 0;
    while (bytes.size() < count && m_lookAheadCount > 0) {
        if (!ReadBits(8, value))
            return false;
        bytes.push_back(static_cast<uint8_t>(value));
    }
    // The look-ahead is empty: the current byte is the next one.
    while (bytes.size() < count && m_haveCurrent) {
        bytes.push_back(m_current);
        m_haveCurrent = m_file.ReadByte(m_current);
    }
    return bytes.size() == count;
}

uint64_t CMpegBitReader::BitPosition() const {
    // A negative file position counts as 0. With position 10, bit 3 of the current byte and 8
    // look-ahead bits: 80 - 8 + 3 - 8 = 67.
    const uint64_t fileBits = static_cast<uint64_t>(std::max<int64_t>(m_file.Position(), 0)) * 8;
    const uint64_t currentBits = m_haveCurrent ? 8 : 0;
    return fileBits - currentBits + m_bitPosition - static_cast<uint64_t>(m_lookAheadCount);
}

void CMpegBitReader::ResetBits() {
    m_bitPosition = 0;
    m_lookAhead = 0;
    m_lookAheadCount = 0;
    m_haveCurrent = m_file.ReadByte(m_current);
}

bool CMpegBitReader::MoveTo(uint64_t target) {
    // Finish the byte under way, then use up the look-ahead before moving the file.
    while ((BitPosition() & 7) != 0) {
        if (!SkipBits(1))
            return false;
    }
    if (target < BytePosition())
        return false;
    while (m_lookAheadCount > 0 && BytePosition() < target) {
        if (!SkipBits(8))
            return false;
    }
    // Reached within the look-ahead: it succeeds only while a bit remains to read.
    if (BytePosition() == target)
        return m_haveCurrent || m_lookAheadCount > 0;
    // The look-ahead is empty: the current byte is the one at the byte position.
    if (!m_file.SkipTo(target)) {
        m_haveCurrent = false;
        return false;
    }
    ResetBits();
    return m_haveCurrent;
}

bool CMpegBitReader::GoTo(uint64_t target) {
    // On failure the current byte and the look-ahead are both dropped, so reads fail until another
    // seek succeeds.
    if (!m_file.SeekNear(static_cast<int64_t>(target))) {
        m_haveCurrent = false;
        m_lookAheadCount = 0;
        return false;
    }
    ResetBits();
    return m_haveCurrent;
}

bool CMpegBitReader::SeekTail(uint64_t tailSize) {
    const int64_t size = m_file.Size();
    // A 1000-byte file with a tailSize of 4096 seeks -1000 from the end, its start.
    const int64_t offset = size > static_cast<int64_t>(tailSize) ? -static_cast<int64_t>(tailSize) : -size;
    if (!m_file.Seek(offset, CMorFile::kEnd))
        return false;
    ResetBits();
    return true;
}

bool CMpegBitReader::ByteAt(uint64_t offset, uint8_t& value) const {
    // pread reads at the offset without moving the file position the bit reads depend on.
    return offset < static_cast<uint64_t>(m_file.Size()) &&
           ::pread(m_file.Descriptor(), &value, 1, static_cast<off_t>(offset)) == 1;
}

bool CMpegBitReader::NextStartCode() {
    while ((BitPosition() & 7) != 0) {
        if (!SkipBits(1))
            return false;
    }
    // Peeks 24 bits and steps one byte while they are not the prefix; each step counts as scanned,
    // so the search ends at the file's end or on a stop.
    uint64_t prefix = 0;
    while (true) {
        if (!Peek(24, prefix))
            return false;
        if (prefix == 0x000001)
            return true;
        if (!SkipBits(8) || !KeepScanning(1))
            return false;
    }
}

bool CMpegBitReader::FindStartCode(uint32_t code) {
    uint64_t value = 0;
    while (true) {
        if (!NextStartCode() || !Peek(32, value))
            return false;
        if (value == code)
            return true;
        if (!SkipBits(8))
            return false;
    }
}

bool CMpegBitReader::KeepScanning(uint64_t bytes) {
    // Polls only when the count passes a MiB boundary: from 1048575, adding 1 polls. Once set,
    // m_stopped stays set.
    const uint64_t before = m_scanned / kPollInterval;
    m_scanned += bytes;
    if (m_scanned / kPollInterval != before && StopRequested())
        m_stopped = true;
    return !m_stopped;
}

bool CMpegBitReader::StopRequested() const {
    return m_context.IsStopRequested();
}

void CMpegBitReader::ReportProgress() const {
    m_context.ReportProgress(BytePosition());
}
