/*
 * Reads an MXF file as a run of key-length-value packets, walking from the start through the
 * header metadata up to the essence start given by the header partition pack. Past that point it
 * reads at most nine packets while a described essence kind is still awaited, then seeks to the
 * footer partition and walks on to the end of the file. Each packet's 4-byte key prefix is
 * matched, with byte-by-byte resynchronisation when it is unknown, and SMPTE keys are dispatched
 * to metadata sets, partition and primer packs, index segments and essence elements. Other packets
 * are skipped by their BER length. State shared across packets includes the registry designator
 * that sizes local item lengths, the primer map used for dynamic tags, and descriptor counts that
 * move to body or footer counters at partition packs.
 */
#include "media/MxfProperties.h"

#include <algorithm>
#include <limits>

namespace {

// Keys with kSmptePrefix are parsed. Keys starting with either of the other two prefixes are
// skipped by their length.
constexpr uint32_t kSmptePrefix = 0x060E2B34;
constexpr uint32_t kOtherPrefixA = 0x80530800;
constexpr uint32_t kOtherPrefixB = 0x9613B38A;
// Bytes shifted through per resynchronisation before the search stops and the window is used as it
// stands.
constexpr uint64_t kMaxResyncBytes = 65536;
// Packets read past the essence start while an essence element is awaited, plus one.
constexpr int kEssenceCountdown = 10;

// Clamps at the maximum instead of wrapping: the maximum minus 1, plus 5, stays at the maximum.
uint64_t SaturatingAdd(uint64_t a, uint64_t b) {
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

} // namespace

CMxfProperties::CMxfProperties(const CAmPropertyRecords& records, const CAmReadContext& context)
    : CAbstractProperties(records, context) {}

// A failed open still closes the file. Otherwise the result is that of ReadPackets, which returns
// true.
bool CMxfProperties::ReadProperties(const QString& path) {
    if (!m_file.Open(path)) {
        m_file.Close();
        return false;
    }
    const bool result = ReadPackets();
    m_file.Close();
    return result;
}

bool CMxfProperties::DataLeft() const {
    return m_file.Position() < m_file.Size();
}

// True while a kind of essence is still pending and at least one descriptor of that kind was
// counted in the current metadata or in the body copy.
bool CMxfProperties::EssenceAwaited() const {
    return (m_soundPending && (m_soundDescriptors > 0 || m_bodySoundDescriptors > 0)) ||
           (m_picturePending && (m_pictureDescriptors > 0 || m_bodyPictureDescriptors > 0));
}

// The header walk runs only when the first packet reads. It ends at the end of the file, on a stop
// request, on reaching the essence start with nothing awaited, or on a failed packet. While
// essence is awaited, the countdown is decremented before each packet at or past the start, so at
// most 9 such packets are read.
bool CMxfProperties::ReadPackets() {
    int countdown = kEssenceCountdown;
    if (ReadPacket()) {
        for (;;) {
            if (!DataLeft() || m_pContext->IsStopRequested())
                break;
            const uint64_t position = static_cast<uint64_t>(m_file.Position());
            const bool awaited = EssenceAwaited();
            if (position >= m_essenceStart && !awaited)
                break;
            ReportReadProgress();
            if (awaited && position >= m_essenceStart && --countdown == 0)
                break;
            if (!ReadPacket())
                break;
        }
    }
    // Runs only when a partition pack gave a footer offset. The seek is clamped to the file size.
    if (m_essenceEnd != 0 && m_file.Seek(static_cast<int64_t>(std::min<uint64_t>(
                                             m_essenceEnd, static_cast<uint64_t>(m_file.Size()))),
                                         CMorFile::kBegin)) {
        // Every packet moves forward, so the footer walk ends at the end of the file.
        bool read = ReadPacket();
        while (read && DataLeft() && !m_pContext->IsStopRequested()) {
            ReportReadProgress();
            read = ReadPacket();
        }
    }
    // Results are composed from whatever was gathered, even when the walk ended early.
    ComposeResults();
    return true;
}

// Returns false at the end of the file or when no prefix can be read. An SMPTE packet returns true
// whatever its handler returned, leaving recovery to the next resynchronisation. The two other
// prefixes also return true even if skipping fails, while an unmatched prefix returns whether its
// skip succeeded.
bool CMxfProperties::ReadPacket() {
    if (!DataLeft())
        return false;
    if (!ReadKeyPrefix(true))
        return false;
    if (m_keyPrefix == kSmptePrefix) {
        HandleSmpteKey();
        return true;
    }
    uint64_t length = 0;
    const bool read = SkipBytes(12) && ReadBerLength(length) && SkipBytes(length);
    if (m_keyPrefix == kOtherPrefixA || m_keyPrefix == kOtherPrefixB)
        return true;
    return read;
}

// On a mismatch, each new byte shifts into a 4-byte window, so AA BB CC DD followed by EE becomes
// BB CC DD EE. m_resyncBytes accumulates the bytes skipped over the whole file and is later added
// to the footer offset.
bool CMxfProperties::ReadKeyPrefix(bool resync) {
    uint16_t high = 0;
    uint16_t low = 0;
    if (!m_file.ReadWordBE(high) || !m_file.ReadWordBE(low))
        return false;
    m_keyPrefix = (static_cast<uint32_t>(high) << 16) | low;
    if (!resync)
        return true;
    uint64_t skipped = 0;
    while (m_keyPrefix != kSmptePrefix && m_keyPrefix != kOtherPrefixA && m_keyPrefix != kOtherPrefixB &&
           skipped < kMaxResyncBytes) {
        uint8_t byte = 0;
        if (!m_file.ReadByte(byte))
            return false;
        m_keyPrefix = (m_keyPrefix << 8) | byte;
        ++skipped;
        ++m_resyncBytes;
        ReportReadProgress();
    }
    return true;
}

// A first byte below 0x80 is the length itself. Otherwise its low 7 bits count the big-endian
// bytes that follow, up to 8, so 83 00 01 00 gives 256 and 0x80 alone gives 0.
bool CMxfProperties::ReadBerLength(uint64_t& length) {
    length = 0;
    uint8_t first = 0;
    if (!m_file.ReadByte(first))
        return false;
    if (first < 0x80) {
        length = first;
    } else {
        const int count = first & 0x7F;
        if (count > 8)
            return false;
        for (int i = 0; i < count; ++i) {
            uint8_t byte = 0;
            if (!m_file.ReadByte(byte))
                return false;
            length = (length << 8) | byte;
        }
    }
    // A value never reaches past the end of the file, so no move to its end wraps or goes backwards.
    const uint64_t left = static_cast<uint64_t>(std::max<int64_t>(m_file.Size() - m_file.Position(), 0));
    length = std::min(length, left);
    return true;
}

// A count of 0 succeeds without touching the file.
bool CMxfProperties::SkipBytes(uint64_t count) {
    return count == 0 || m_file.SkipTo(static_cast<uint64_t>(m_file.Position()) + count);
}

// Never moves backwards: an end at or before the position succeeds at once.
bool CMxfProperties::MoveTo(uint64_t end) {
    const uint64_t position = static_cast<uint64_t>(m_file.Position());
    if (end <= position)
        return true;
    return m_file.SkipTo(end);
}

// The first 8 bytes become hi, so byte 1 of the UID is the top byte of hi.
bool CMxfProperties::ReadUid(Uid128& uid) {
    uint64_t hi = 0;
    uint64_t lo = 0;
    if (!m_file.ReadQWordBE(hi) || !m_file.ReadQWordBE(lo))
        return false;
    uid.hi = hi;
    uid.lo = lo;
    return true;
}

// Reads key bytes 5 to 8 and keeps byte 6 as the registry designator that ParseLocalItem relies
// on. Category 02 with structure 01 marks group keys, 01/02/01 marks essence elements, and
// 01/01/01 is skipped whole.
bool CMxfProperties::HandleSmpteKey() {
    uint8_t category = 0;
    uint8_t structure = 0;
    if (!m_file.ReadByte(category) || !m_file.ReadByte(m_registryDesignator) || !m_file.ReadByte(structure) ||
        !SkipBytes(1))
        return false;
    if (category == 0x02 && structure == 0x01)
        return HandleGroupKey();
    if (category == 0x01 && m_registryDesignator == 0x02 && structure == 0x01)
        return ReadEssenceElement();
    if (category == 0x01 && m_registryDesignator == 0x01 && structure == 0x01) {
        uint64_t length = 0;
        return SkipBytes(8) && ReadBerLength(length) && SkipBytes(length);
    }
    // An unknown kind of key: its value is walked through by resynchronisation.
    SkipBytes(8);
    return false;
}

// Reads key bytes 9 and 10, and then byte 11 for group kinds that need it. Metadata sets and file
// structure packs are parsed; the skips of 5 or 6 bytes reach key byte 16. Any other value returns
// false with the value unread.
bool CMxfProperties::HandleGroupKey() {
    uint8_t b9 = 0;
    uint8_t b10 = 0;
    if (!m_file.ReadByte(b9) || !m_file.ReadByte(b10))
        return false;
    uint64_t length = 0;
    if (b9 == 0x0D && b10 == 0x01) {
        uint8_t b11 = 0;
        if (!m_file.ReadByte(b11))
            return false;
        if (b11 == 0x01)
            return ParseMetadataSet();
        if (b11 == 0x02)
            return HandleFileStructurePack();
        return SkipBytes(5) && ReadBerLength(length) && SkipBytes(length);
    }
    if (b9 == 0x0E || b9 == 0x0D)
        return SkipBytes(6) && ReadBerLength(length) && SkipBytes(length);
    return false;
}

// Skips key byte 12, requires byte 13 to be 01, and switches on byte 14. A body partition copies
// the current descriptor counts only when they are nonzero, so a body without metadata keeps the
// earlier copy. The footer always copies them, and both partitions reset the current counts.
bool CMxfProperties::HandleFileStructurePack() {
    uint8_t b13 = 0;
    uint8_t b14 = 0;
    if (!SkipBytes(1) || !m_file.ReadByte(b13) || b13 != 0x01 || !m_file.ReadByte(b14))
        return false;
    uint64_t length = 0;
    switch (b14) {
    case 0x02:
        return ReadPartitionPack(true);
    case 0x03:
        if (m_pictureDescriptors != 0 || m_soundDescriptors != 0) {
            m_bodyPictureDescriptors = m_pictureDescriptors;
            m_bodySoundDescriptors = m_soundDescriptors;
        }
        m_pictureDescriptors = 0;
        m_soundDescriptors = 0;
        return ReadPartitionPack(false);
    case 0x04:
        m_footerPictureDescriptors = m_pictureDescriptors;
        m_footerSoundDescriptors = m_soundDescriptors;
        m_pictureDescriptors = 0;
        m_soundDescriptors = 0;
        return ReadPartitionPack(false);
    case 0x05:
        return ReadPrimerPack();
    case 0x10: {
        if (!SkipBytes(2) || !ReadBerLength(m_packetLength))
            return false;
        const uint64_t start = static_cast<uint64_t>(m_file.Position());
        // Reset so that this segment's index entries are sized only from its own slice and
        // position-table items.
        m_sliceCount = 0;
        m_posTableCount = 0;
        ParseLocalSet(start + m_packetLength);
        return MoveTo(start + m_packetLength);
    }
    default:
        return SkipBytes(2) && ReadBerLength(length) && SkipBytes(length);
    }
}

// Skips key bytes 15 and 16 and reads the BER length. After the skipped fields come the footer
// offset, the header and index byte counts, a further skip, and a batch of 16-byte essence
// container labels. The essence start is set from the header partition only: a pack ending at 200
// with 5000 header bytes and 0 index bytes gives 5200.
bool CMxfProperties::ReadPartitionPack(bool header) {
    uint64_t length = 0;
    if (!SkipBytes(2) || !ReadBerLength(length))
        return false;
    const uint64_t start = static_cast<uint64_t>(m_file.Position());
    uint64_t footer = 0;
    uint64_t headerBytes = 0;
    uint64_t indexBytes = 0;
    uint32_t count = 0;
    uint32_t itemSize = 0;
    // MajorVersion, MinorVersion, KAGSize, ThisPartition and PreviousPartition are not kept.
    if (!SkipBytes(2 + 2 + 4 + 8 + 8) || !m_file.ReadQWordBE(footer) || !m_file.ReadQWordBE(headerBytes) ||
        !m_file.ReadQWordBE(indexBytes) || !SkipBytes(4 + 8 + 4 + 16) || !m_file.ReadDWordBE(count) ||
        !m_file.ReadDWordBE(itemSize) || itemSize != 16)
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        Uid128 label;
        if (!ReadUid(label))
            return false;
        if (m_partitionContainers.size() < kMaxListSize)
            m_partitionContainers.push_back(label);
    }
    if (footer != 0)
        m_essenceEnd = SaturatingAdd(footer, m_resyncBytes);
    if (!MoveTo(start + length))
        return false;
    if (header)
        m_essenceStart = SaturatingAdd(SaturatingAdd(start + length, headerBytes), indexBytes);
    return true;
}

// Entries are a 2-byte local tag and a 16-byte UL, 18 bytes each; length 44 holds 2 entries. A
// repeated tag overwrites the earlier UL.
bool CMxfProperties::ReadPrimerPack() {
    uint64_t length = 0;
    if (!SkipBytes(2) || !ReadBerLength(length))
        return false;
    const uint64_t start = static_cast<uint64_t>(m_file.Position());
    uint32_t count = 0;
    uint32_t itemSize = 0;
    if (length < 8 || (length - 8) % 18 != 0 || !m_file.ReadDWordBE(count) || !m_file.ReadDWordBE(itemSize) ||
        (itemSize != 18 && count != 0))
        return false;
    // The items the length holds, whatever the count says.
    const uint64_t items = std::min<uint64_t>(count, (length - 8) / 18);
    for (uint64_t i = 0; i < items; ++i) {
        uint16_t tag = 0;
        Uid128 ul;
        if (!m_file.ReadWordBE(tag) || !ReadUid(ul))
            return false;
        m_primer[tag] = ul;
    }
    return MoveTo(start + length);
}

// Reads key bytes 9 to 16, with byte 13 as the item type and bytes 12 and 14 to 16 skipped, then
// the length. Item types 0x05 and 0x15 go to the picture reader and 0x16 to the sound reader. The
// position always ends at the end of the element.
bool CMxfProperties::ReadEssenceElement() {
    uint8_t b9 = 0;
    uint8_t b10 = 0;
    uint8_t b11 = 0;
    uint8_t itemType = 0;
    uint64_t length = 0;
    if (!m_file.ReadByte(b9) || !m_file.ReadByte(b10) || !m_file.ReadByte(b11) || !SkipBytes(1) ||
        !m_file.ReadByte(itemType) || !SkipBytes(3) || !ReadBerLength(length))
        return false;
    const uint64_t start = static_cast<uint64_t>(m_file.Position());
    if (b9 == 0x0D && b10 == 0x01 && b11 == 0x03) {
        if (itemType == 0x05 || itemType == 0x15)
            ReadPictureEssence(length);
        else if (itemType == 0x16)
            ReadSoundEssence(length);
    }
    return MoveTo(start + length);
}
