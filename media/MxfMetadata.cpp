// The structural metadata sets and index table segments of an MXF file: local sets of tagged items.
#include "media/MxfProperties.h"

#include "media/BitRate.h"
#include "model/DocumentProperties.h"
#include "model/MultimediaInfo.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace {

// Items polled for a stop request this often in long loops.
constexpr uint32_t kStopPollInterval = 4096;
// Upper bound on the byte length of a UTF-16 string item. ReadUtf16String rejects any length at or
// above it, and the same value sizes its stack buffer.
constexpr uint32_t kMaxStringBytes = 4096;

// Values of m_setKind, which is the fifteenth byte of a metadata set key. Only these three kinds
// get bookkeeping beyond their items.
enum SetKind : uint8_t {
    kSequenceSet = 0x0F,
    kMaterialPackageSet = 0x36,
    kTrackSet = 0x3B,
};

// Set kinds that mark the set as a picture descriptor. Such a set is counted in
// m_pictureDescriptors, and its sample rate becomes the frame rate.
bool IsPictureDescriptor(uint8_t kind) {
    return kind == 0x28 || kind == 0x29 || kind == 0x51;
}
// Set kinds that mark the set as a sound descriptor, counted in m_soundDescriptors.
bool IsSoundDescriptor(uint8_t kind) {
    return kind == 0x42 || kind == 0x47 || kind == 0x48 || kind == 0x5E;
}
// Further set kinds whose items are parsed without any set-level bookkeeping. A set of any kind
// not listed here or above is not parsed at all and is passed over by MoveTo.
bool IsPlainLocalSet(uint8_t kind) {
    switch (kind) {
    case 0x05:
    case 0x11:
    case 0x14:
    case 0x18:
    case 0x23:
    case 0x25:
    case 0x27:
    case 0x2F:
    case 0x30:
    case 0x37:
    case 0x3A:
    case 0x44:
    case 0x5A:
    case 0x5C:
        return true;
    default:
        return false;
    }
}

// Data kind named by the last eight bytes of a DataDefinition UL; -1 when it names none.
int32_t DataKindOf(uint64_t lo) {
    // Several ULs map to each result. The results use the same numbering as MxfCodingName::Kind.
    switch (lo) {
    case 0x0103020101000000ull:
    case 0x0103020102000000ull:
    case 0x0103020103000000ull:
    case 0x7F275E8177E511D2ull:
        return 1;
    case 0x0103020201000000ull:
    case 0x6F3C8CE16CEF11D2ull:
        return 2;
    case 0x0103020202000000ull:
    case 0x78E1EBE16CEF11D2ull:
        return 3;
    default:
        return -1;
    }
}

// How an item that is read and dropped must be sized.
enum class DroppedItem {
    // The item may have any length and is skipped whole.
    kAny,
    // The length must equal the byte count that DroppedItemOf writes to fixedLength.
    kFixed,
    kEmptyOr32,
    kNineOrTen,
    // An 8-byte batch header of count and item size, followed by 16-byte items. The size is
    // checked only when the count is nonzero.
    kBatch16,
    // Like kBatch16, but the item size must be 16 even when the count is 0.
    kBatch16Strict,
    kBatch4,
    kString,
    // An 8-byte header followed by 6-byte entries.
    kDeltaEntries,
    // The entries are walked by ReadIndexEntries using the slice and position-table counts.
    kIndexEntries
};

// Looks the tag up in the fixed-length table first, where the first match writes its byte count to
// fixedLength, and then in the switch. Unlisted tags give kAny, and fixedLength is written only
// for kFixed. For example, 0x3B01 gives kFixed with a length of 2, and 0x3F0A gives kIndexEntries.
DroppedItem DroppedItemOf(uint16_t tag, uint32_t& fixedLength) {
    struct Entry {
        uint32_t length;
        std::initializer_list<uint16_t> tags;
    };
    static const Entry kFixed[] = {
        {16, {0x0102, 0x3210, 0x321A, 0x3B03, 0x3B04, 0x3B09, 0x3C05, 0x3C09, 0x4408, 0x4701}},
        {8, {0x1201, 0x1501, 0x3002, 0x320E, 0x3F0B, 0x3F0C, 0x3F0D, 0x3F0F, 0x3F10, 0x4B02}},
        {4, {0x1102, 0x3006, 0x3204, 0x3205, 0x3206, 0x3207, 0x320A, 0x320B, 0x3211,
             0x3213, 0x3214, 0x3216, 0x3217, 0x3302, 0x3304, 0x3305, 0x3306, 0x3308,
             0x3407, 0x3B07, 0x3F05, 0x3F06, 0x3F07, 0x4801, 0x4804}},
        {2, {0x1502, 0x3307, 0x3B01, 0x3B05, 0x3D0A}},
        {1,
         {0x1503, 0x320F, 0x3212, 0x3215, 0x3218, 0x3303, 0x330B, 0x3405, 0x3D02, 0x3D04, 0x3D05, 0x3D0B,
          0x3D0C}},
    };
    for (const Entry& e : kFixed) {
        if (std::find(e.tags.begin(), e.tags.end(), tag) != e.tags.end()) {
            fixedLength = e.length;
            return DroppedItem::kFixed;
        }
    }
    switch (tag) {
    case 0x1101:
    case 0x2701:
    case 0x4401:
        return DroppedItem::kEmptyOr32;
    case 0x3C03:
    case 0x3C07:
        return DroppedItem::kNineOrTen;
    case 0x0501:
    case 0x1901:
    case 0x1902:
    case 0x3B06:
    case 0x3B0A:
    case 0x3B0B:
    case 0x3F01:
        return DroppedItem::kBatch16;
    case 0x1001:
        return DroppedItem::kBatch16Strict;
    case 0x320D:
        return DroppedItem::kBatch4;
    case 0x4402:
    case 0x4802:
        return DroppedItem::kString;
    case 0x3F09:
        return DroppedItem::kDeltaEntries;
    case 0x3F0A:
        return DroppedItem::kIndexEntries;
    default:
        return DroppedItem::kAny;
    }
}

// Saturates instead of wrapping. For example, 3,000,000,000 becomes 2,147,483,647 and
// -3,000,000,000 becomes -2,147,483,648.
int32_t ClampToInt32(int64_t value) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace

// Entered once the key has been read through byte 11. It reads bytes 12 to 16, with byte 15 as the
// set kind, then the BER length. A key whose bytes 13 and 14 are not both 1 is skipped whole. The
// set is always left at its computed end through MoveTo, wherever item parsing stopped.
bool CMxfProperties::ParseMetadataSet() {
    uint8_t b13 = 0;
    uint8_t b14 = 0;
    if (!SkipBytes(1) || !m_file.ReadByte(b13) || !m_file.ReadByte(b14) || !m_file.ReadByte(m_setKind) ||
        !SkipBytes(1) || !ReadBerLength(m_packetLength))
        return false;
    const uint64_t start = static_cast<uint64_t>(m_file.Position());
    // ReadBerLength has capped m_packetLength to the bytes left in the file, so end never passes
    // the file size or wraps.
    const uint64_t end = start + m_packetLength;
    if (b13 != 0x01 || b14 != 0x01)
        return SkipBytes(m_packetLength);
    // Reset before the items are read, because the essence container label item reads
    // m_setIsPicture and m_setIsSound to choose its list. A stale flag from the previous set would
    // file labels under the wrong kind.
    m_setSampleRate = 0;
    m_setIsPicture = false;
    m_setIsSound = false;
    switch (m_setKind) {
    case kSequenceSet:
        ParseLocalSet(end);
        // A zero instance means no 0x3C0A item was seen. Otherwise the sequence for that instance
        // is created on first sight and overwritten by any later set with the same instance.
        if (!m_setInstance.IsZero()) {
            Sequence& sequence = m_sequences[FindSequence(m_setInstance)];
            sequence.duration = m_setDuration;
            sequence.dataKind = m_setDataKind;
        }
        break;
    case kMaterialPackageSet: {
        // Pushed before the items are parsed so that the 0x4403 item can append track references
        // to m_packages.back(). The index is taken because the instance is only known once parsing
        // is done.
        m_packages.push_back(MaterialPackage());
        const size_t package = m_packages.size() - 1;
        ParseLocalSet(end);
        m_packages[package].instance = m_setInstance;
        break;
    }
    case kTrackSet:
        ParseLocalSet(end);
        // Creates or reuses the track for this instance and records its sequence reference and
        // edit rate (times 100), overwriting any earlier values.
        if (!m_setInstance.IsZero()) {
            const size_t track = FindTrack(m_setInstance);
            m_tracks[track].sequence = m_setSequence;
            m_tracks[track].editRate = m_setEditRate;
        }
        break;
    default:
        if (IsPictureDescriptor(m_setKind)) {
            m_setIsPicture = true;
            ParseLocalSet(end);
        } else if (IsSoundDescriptor(m_setKind)) {
            m_setIsSound = true;
            ParseLocalSet(end);
        } else if (IsPlainLocalSet(m_setKind)) {
            ParseLocalSet(end);
        }
        break;
    }
    if (m_setIsPicture) {
        ++m_pictureDescriptors;
        // m_setSampleRate is in hundredths, so 30000/1001 yields 2997 and 25/1 yields 2500. Each
        // later picture descriptor with a rate overwrites the frame rate.
        if (m_setSampleRate != 0)
            m_pMedia->m_nFPS = ClampToInt32(static_cast<int64_t>(
                std::min<uint64_t>(m_setSampleRate, std::numeric_limits<int32_t>::max())));
    }
    if (m_setIsSound)
        ++m_soundDescriptors;
    return MoveTo(end);
}

// Clears the per-set item results, then reads items until the position reaches end. Each item
// consumes at least its tag and length bytes, so the loop always advances. Returns false on a stop
// request, polled every 4096 items, or on the first item that fails its checks.
bool CMxfProperties::ParseLocalSet(uint64_t end) {
    m_setInstance = Uid128();
    m_setSequence = Uid128();
    m_setEditRate = 0;
    m_setDuration = 0;
    m_setDataKind = 0;
    uint32_t items = 0;
    while (static_cast<uint64_t>(m_file.Position()) < end) {
        if (++items % kStopPollInterval == 0 && m_pContext->IsStopRequested())
            return false;
        if (!ParseLocalItem())
            return false;
    }
    return true;
}

// Both 32-bit fields are reinterpreted as signed, so 0xFFFFFFFF becomes -1. Callers use the result
// only when the denominator is positive.
bool CMxfProperties::ReadRational(int64_t& numerator, int64_t& denominator) {
    uint32_t n = 0;
    uint32_t d = 0;
    if (!m_file.ReadDWordBE(n) || !m_file.ReadDWordBE(d))
        return false;
    numerator = static_cast<int32_t>(n);
    denominator = static_cast<int32_t>(d);
    return true;
}

// Reads a 2-byte tag and then a length whose form depends on the registry designator of the
// enclosing key, as saved by HandleSmpteKey: 0x53 means a 2-byte length and 0x13 means a BER
// length. Any other designator fails the item. Known tags are size-checked and then read into set
// fields or the media and document records. The position always ends at itemEnd, so bytes a case
// did not read are skipped.
bool CMxfProperties::ParseLocalItem() {
    uint16_t tag = 0;
    uint32_t length = 0;
    if (!m_file.ReadWordBE(tag))
        return false;
    if (m_registryDesignator == 0x53) {
        uint16_t word = 0;
        if (!m_file.ReadWordBE(word))
            return false;
        length = word;
    } else if (m_registryDesignator == 0x13) {
        uint64_t ber = 0;
        if (!ReadBerLength(ber))
            return false;
        // Only the low 16 bits of the BER value are kept, so a value of 0x10004 gives a length of
        // 4.
        length = static_cast<uint32_t>(ber & 0xFFFF);
    } else {
        return false;
    }
    const uint64_t start = static_cast<uint64_t>(m_file.Position());
    const uint64_t itemEnd = start + length;
    Uid128 uid;
    uint32_t u32 = 0;
    uint64_t u64 = 0;
    int64_t numerator = 0;
    int64_t denominator = 0;
    // Only compares the length. A case reads its value after this check passes, so an item of the
    // wrong size fails before any byte of it is read.
    const auto fixed = [&](uint32_t expected) { return length == expected; };

    bool ok = true;
    switch (tag) {
    case 0x0201:
        ok = fixed(16) && ReadUid(uid);
        // A UL that DataKindOf does not know leaves m_setDataKind at its reset value of 0.
        if (ok && DataKindOf(uid.lo) >= 0)
            m_setDataKind = DataKindOf(uid.lo);
        break;
    case 0x0202:
        ok = fixed(8) && m_file.ReadQWordBE(u64);
        if (ok)
            m_setDuration = static_cast<int64_t>(u64);
        break;
    case 0x3001:
        ok = fixed(8) && ReadRational(numerator, denominator);
        // The rate is stored times 100 with rounding: 30000/1001 gives (3000000 + 500) / 1001 =
        // 2997. A negative result is clamped to 0.
        if (ok && denominator > 0)
            m_setSampleRate = static_cast<uint64_t>(
                std::max<int64_t>((numerator * 100 + denominator / 2) / denominator, 0));
        break;
    case 0x3004:
        ok = ReadEssenceContainerLabel(length);
        break;
    case 0x3201:
        ok = fixed(16) && ReadUid(uid);
        // Once a list holds kMaxListSize entries, further UIDs are read but dropped.
        if (ok && m_pictureCodings.size() < kMaxListSize)
            m_pictureCodings.push_back(uid);
        break;
    case 0x3202:
    case 0x3203:
    case 0x3208:
    case 0x3209:
        ok = fixed(4) && m_file.ReadDWordBE(u32);
        if (ok) {
            // The tag selects which dimension receives the value; for example, 0x3208 writes
            // m_displayHeight.
            uint32_t& target = tag == 0x3202   ? m_storedHeight
                               : tag == 0x3203 ? m_storedWidth
                               : tag == 0x3208 ? m_displayHeight
                                               : m_displayWidth;
            target = u32;
        }
        break;
    case 0x320C:
        ok = fixed(1) && m_file.ReadByte(m_frameLayout);
        break;
    case 0x3301:
        ok = fixed(4) && m_file.ReadDWordBE(u32);
        // Only the low byte of the 32-bit value is kept.
        if (ok)
            m_pMedia->m_nBPP = static_cast<uint8_t>(u32 & 0xFF);
        break;
    case 0x3401:
        ok = ReadPixelLayout(length);
        break;
    case 0x3406:
        ok = fixed(4) && m_file.ReadDWordBE(u32);
        // The bit width of the value: 255 gives 8 and 1023 gives 10. A value of 0 leaves m_nBPP
        // unchanged.
        if (ok && u32 != 0)
            m_pMedia->m_nBPP = static_cast<uint8_t>(std::bit_width(u32));
        break;
    case 0x3B02:
    case 0x3C06:
    case 0x4404:
        // All three tags write the same last-saved time, so whichever is read last wins.
        ok = ReadTimestamp(length, m_pDocument->m_ftLastSaved);
        break;
    case 0x4405:
        ok = ReadTimestamp(length, m_pDocument->m_ftCreated);
        break;
    case 0x3B08:
        ok = fixed(16) && ReadUid(m_primaryPackage);
        break;
    case 0x3C01:
        ok = ReadUtf16String(length, m_pDocument->m_strCompany);
        break;
    case 0x3C02:
        ok = ReadUtf16String(length, m_pDocument->m_strAppName);
        break;
    case 0x3C0A:
        ok = fixed(16) && ReadUid(m_setInstance);
        break;
    case 0x3D01:
        ok = fixed(4) && m_file.ReadDWordBE(u32);
        if (ok)
            m_pMedia->m_nBPC = static_cast<uint8_t>(u32 & 0xFF);
        break;
    case 0x3D03:
        ok = fixed(8) && ReadRational(numerator, denominator);
        // Integer division twice: 48000/1 gives 4800, and 44100/1 gives 4410.
        if (ok && denominator > 0)
            m_pMedia->m_nFrequency = ClampToInt32((numerator / denominator) / 10);
        break;
    case 0x3D06:
        ok = fixed(16) && ReadUid(uid);
        if (ok && m_soundCompressions.size() < kMaxListSize)
            m_soundCompressions.push_back(uid);
        break;
    case 0x3D07:
        ok = fixed(4) && m_file.ReadDWordBE(u32);
        if (ok)
            m_pMedia->m_nChannels = static_cast<uint8_t>(u32 & 0xFF);
        break;
    case 0x3D09:
        ok = fixed(4) && m_file.ReadDWordBE(u32);
        if (ok)
            m_pMedia->m_nAudioRate = KbitPerSecond(static_cast<double>(u32) * 8);
        break;
    case 0x3F08:
        ok = fixed(1) && m_file.ReadByte(m_sliceCount);
        break;
    case 0x3F0E:
        ok = fixed(1) && m_file.ReadByte(m_posTableCount);
        break;
    case 0x4403:
        // Track references are collected only inside a material package set, into the package
        // pushed by ParseMetadataSet. In any other set, the batch header is checked and the
        // references are discarded.
        ok = ReadBatch(length, 16, false,
                       m_setKind == kMaterialPackageSet && !m_packages.empty() ? &m_packages.back().tracks
                                                                               : nullptr);
        break;
    case 0x4803:
        ok = fixed(16) && ReadUid(m_setSequence);
        break;
    case 0x4B01:
        ok = fixed(8) && ReadRational(numerator, denominator);
        if (ok && denominator > 0)
            m_setEditRate = static_cast<uint64_t>(
                std::max<int64_t>((numerator * 100 + denominator / 2) / denominator, 0));
        break;
    default:
        // Tags from 0x8000 up are resolved through the primer map. Lower unknown tags have only
        // their length checked according to DroppedItemOf before MoveTo skips them.
        if (tag >= 0x8000) {
            ok = ParseDynamicItem(tag, length, itemEnd);
            break;
        }
        uint32_t expected = 0;
        switch (DroppedItemOf(tag, expected)) {
        case DroppedItem::kAny:
            break;
        case DroppedItem::kFixed:
            ok = fixed(expected);
            break;
        case DroppedItem::kEmptyOr32:
            ok = length == 0 || length == 32;
            break;
        case DroppedItem::kNineOrTen:
            ok = length == 9 || length == 10;
            break;
        case DroppedItem::kBatch16:
            // After the 8-byte header, the length must hold whole 16-byte items; 40 passes with 2
            // items and 30 fails.
            ok = length >= 8 && (length - 8) % 16 == 0 && ReadBatch(length, 16, false, nullptr);
            break;
        case DroppedItem::kBatch16Strict:
            ok = length >= 8 && (length - 8) % 16 == 0 && ReadBatch(length, 16, true, nullptr);
            break;
        case DroppedItem::kBatch4:
            ok = length >= 8 && (length - 8) % 8 == 0 && ReadBatch(length, 4, false, nullptr);
            break;
        case DroppedItem::kString: {
            QString dropped;
            ok = ReadUtf16String(length, dropped);
            break;
        }
        case DroppedItem::kDeltaEntries:
            // Both header words are read only to advance past them, and the 6-byte entries are
            // skipped by MoveTo.
            ok = length >= 8 && (length - 8) % 6 == 0 && m_file.ReadDWordBE(u32) && m_file.ReadDWordBE(u32);
            break;
        case DroppedItem::kIndexEntries:
            ok = ReadIndexEntries(itemEnd);
            break;
        }
        break;
    }
    if (!ok)
        return false;
    return MoveTo(itemEnd);
}

// The 8-byte header holds a count and an item size, and the size must equal itemSize unless the
// count is 0 and sizeRequiredWhenEmpty is false. Without a target, only the header is read and the
// caller skips the rest. With a target, the UIDs are read and appended up to kMaxListSize.
bool CMxfProperties::ReadBatch(uint32_t length, uint32_t itemSize, bool sizeRequiredWhenEmpty,
                               std::vector<Uid128>* target) {
    uint32_t count = 0;
    uint32_t size = 0;
    if (length < 8 || !m_file.ReadDWordBE(count) || !m_file.ReadDWordBE(size))
        return false;
    if (size != itemSize && (count != 0 || sizeRequiredWhenEmpty))
        return false;
    if (target == nullptr)
        return true;
    // Only the references the item holds, whatever the count says.
    const uint32_t held = std::min<uint32_t>(count, (length - 8) / 16);
    for (uint32_t i = 0; i < held; ++i) {
        Uid128 uid;
        if (!ReadUid(uid))
            return false;
        if (target->size() < kMaxListSize)
            target->push_back(uid);
    }
    return true;
}

// The entry size comes from the 0x3F08 and 0x3F0E counts read earlier in the same segment; for
// example, 1 slice and 0 position tables give 3 + 8 + 4 = 15 bytes. HandleFileStructurePack resets
// both counts per segment, so counts that come after the entries leave them at 11 bytes. The walk
// stops at the first entry that would pass itemEnd.
bool CMxfProperties::ReadIndexEntries(uint64_t itemEnd) {
    uint32_t count = 0;
    uint32_t size = 0;
    if (!m_file.ReadDWordBE(count) || !m_file.ReadDWordBE(size))
        return false;
    const uint64_t entry = 3 + 8 + uint64_t{m_sliceCount} * 4 + uint64_t{m_posTableCount} * 8;
    for (uint32_t i = 0; i < count; ++i) {
        if (static_cast<uint64_t>(m_file.Position()) + entry > itemEnd)
            break;
        if (i % kStopPollInterval == 0 && m_pContext->IsStopRequested())
            return false;
        uint64_t offset = 0;
        if (!SkipBytes(3) || !m_file.ReadQWordBE(offset) || !SkipBytes(entry - 11))
            return false;
    }
    return true;
}

// A tag absent from the primer is accepted and skipped. The UL is matched on its two 8-byte
// halves. Recognised ULs either read a 4-byte rate into the media record or only have their length
// checked, and every other UL is accepted.
bool CMxfProperties::ParseDynamicItem(uint16_t tag, uint32_t length, uint64_t itemEnd) {
    const auto found = m_primer.find(tag);
    if (found == m_primer.end())
        return true;
    const Uid128 ul = found->second;
    uint32_t u32 = 0;
    const auto readFixed = [&](uint32_t expected) { return length == expected && m_file.ReadDWordBE(u32); };
    const auto videoRate = [&]() {
        if (!readFixed(4))
            return false;
        m_pMedia->m_nVideoRate = KbitPerSecond(u32);
        return true;
    };
    switch (ul.hi) {
    case 0x060E2B3401010105ull:
        if (ul.lo == 0x04010602010B0000ull)
            return videoRate();
        return true;
    case 0x060E2B340101010Cull:
        if (ul.lo == 0x0401060407000000ull || ul.lo == 0x0401060408000000ull)
            return videoRate();
        return true;
    case 0x060E2B340101010Dull:
        if (ul.lo == 0x04010602020B0000ull)
            return videoRate();
        return true;
    case 0x060E2B340101010Aull:
        if (ul.lo == 0x0402040301020000ull) {
            if (!readFixed(4))
                return false;
            m_pMedia->m_nAudioRate = ClampToInt32(u32);
            return true;
        }
        if (ul.lo == 0x040106030A000000ull)
            return length == 2;
        if (ul.lo == 0x040106030B000000ull) {
            // Component sizing: (depth - 1, dx, dy) per component, only as many as the item holds.
            uint32_t count = 0;
            uint32_t size = 0;
            if (!m_file.ReadDWordBE(count) || !m_file.ReadDWordBE(size))
                return false;
            uint64_t sum = 0;
            uint32_t read = 0;
            for (uint32_t i = 0; i < count; ++i) {
                if (static_cast<uint64_t>(m_file.Position()) + 3 > itemEnd)
                    break;
                if (i % kStopPollInterval == 0 && m_pContext->IsStopRequested())
                    return false;
                uint8_t depth = 0;
                if (!m_file.ReadByte(depth) || !SkipBytes(2))
                    return false;
                // The low 7 bits hold depth minus 1, so 0x07 counts as 8. Depths 8, 8 and 10
                // average to 26 / 3 = 8.
                sum += (depth & 0x7Fu) + 1;
                ++read;
            }
            // Sets the depth only when it is still 0, so a depth from an earlier item takes
            // precedence.
            if (m_pMedia->m_nBPP == 0 && read != 0)
                m_pMedia->m_nBPP = static_cast<uint8_t>(sum / read);
        }
        return true;
    case 0x060E2B3401010103ull:
        if (ul.lo == 0x0401050111000000ull || ul.lo == 0x0403030100000000ull)
            return length == 4;
        return true;
    case 0x060E2B3401010102ull:
        if (ul.lo == 0x0402030102000000ull)
            return length == 4;
        return true;
    default:
        return true;
    }
}

// The value is 4 or 8 pairs of a component code and its depth. The depths of the listed component
// codes are averaged, and other codes, including zero padding, are ignored. R8 G8 B8 followed by
// one zero pair gives 24 / 3 = 8. The depth is set only when none was set before.
bool CMxfProperties::ReadPixelLayout(uint32_t length) {
    if (length != 8 && length != 16)
        return false;
    uint32_t sum = 0;
    uint32_t counted = 0;
    for (uint32_t i = 0; i < length / 2; ++i) {
        uint8_t code = 0;
        uint8_t depth = 0;
        if (!m_file.ReadByte(code) || !m_file.ReadByte(depth))
            return false;
        if (code == 'A' || code == 'B' || code == 'G' || code == 'R' || code == 'U' || code == 'V' ||
            code == 'Y') {
            sum += depth;
            ++counted;
        }
    }
    if (m_pMedia->m_nBPP == 0 && counted != 0)
        m_pMedia->m_nBPP = static_cast<uint8_t>(sum / counted);
    return true;
}

bool CMxfProperties::ReadUtf16String(uint32_t length, QString& target) {
    // Keeps the length within the buffer. A 0-length item clears the target.
    if (length >= kMaxStringBytes)
        return false;
    if (length == 0) {
        target.clear();
        return true;
    }
    uint8_t bytes[kMaxStringBytes];
    if (!ReadBytes(bytes, length))
        return false;
    // Big-endian code units up to the terminator that some writers count in the length.
    QString text;
    text.reserve(static_cast<qsizetype>(length / 2));
    // An odd trailing byte is ignored: length 7 gives 3 code units.
    for (uint32_t i = 0; i < length / 2; ++i) {
        const char16_t unit = static_cast<char16_t>((bytes[2 * i] << 8) | bytes[2 * i + 1]);
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    target = text;
    return true;
}

// Expects 8 bytes: a big-endian year, then one byte each for month, day, hour, minute and second,
// and one more byte that is skipped. The fields are converted as UTC.
bool CMxfProperties::ReadTimestamp(uint32_t length, FileTime& target) {
    if (length != 8)
        return false;
    uint16_t year = 0;
    uint8_t fields[5] = {};
    if (!m_file.ReadWordBE(year))
        return false;
    for (uint8_t& field : fields) {
        if (!m_file.ReadByte(field))
            return false;
    }
    if (!SkipBytes(1))
        return false;
    SystemTime time;
    time.year = year;
    time.month = fields[0];
    time.day = fields[1];
    time.hour = fields[2];
    time.minute = fields[3];
    time.second = fields[4];
    // A field that is no date (month 13, 30 February, hour 24) leaves the target as it was.
    FileTime converted = 0;
    if (IsValidSystemTime(time) && UtcSystemTimeToFileTime(time, converted))
        target = converted;
    return true;
}

bool CMxfProperties::ReadEssenceContainerLabel(uint32_t length) {
    Uid128 label;
    if (length != 16 || !ReadUid(label))
        return false;
    // Gives the 1-based byte n of the label, so byte(1) is the top byte of hi and byte(9) is the
    // top byte of lo.
    const auto byte = [&](int n) {
        return static_cast<uint8_t>(n <= 8 ? label.hi >> (8 * (8 - n)) : label.lo >> (8 * (16 - n)));
    };
    // Labels with 01 01 01 in bytes 5 to 7, or with a byte 5 other than 04, are accepted without
    // being kept. A byte 5 of 04 requires fixed bytes 6, 7, 9 and 10, otherwise the item fails.
    // Only labels with byte 11 equal to 03 are kept, in the list of the current descriptor kind.
    if (byte(5) == 0x01 && byte(6) == 0x01 && byte(7) == 0x01)
        return true;
    if (byte(5) != 0x04)
        return true;
    if (byte(6) != 0x01 || byte(7) != 0x01 || byte(9) != 0x0D || byte(10) != 0x01)
        return false;
    if (byte(11) == 0x03) {
        std::vector<Uid128>* list = m_setIsPicture ? &m_pictureLabels
                                    : m_setIsSound ? &m_soundLabels
                                                   : nullptr;
        if (list != nullptr && list->size() < kMaxListSize)
            list->push_back(label);
    }
    return true;
}

// try_emplace records the index m_tracks.size() only when the instance is new, and the track is
// then appended at exactly that index. Every value in m_trackIndex is therefore a valid index into
// m_tracks, and a repeated instance returns the existing track.
size_t CMxfProperties::FindTrack(const Uid128& instance) {
    const auto [found, added] = m_trackIndex.try_emplace(instance, m_tracks.size());
    if (added) {
        Track track;
        track.instance = instance;
        m_tracks.push_back(track);
    }
    return found->second;
}

// Keeps the same invariant between m_sequenceIndex and m_sequences as FindTrack does for tracks.
size_t CMxfProperties::FindSequence(const Uid128& instance) {
    const auto [found, added] = m_sequenceIndex.try_emplace(instance, m_sequences.size());
    if (added) {
        Sequence sequence;
        sequence.instance = instance;
        m_sequences.push_back(sequence);
    }
    return found->second;
}
