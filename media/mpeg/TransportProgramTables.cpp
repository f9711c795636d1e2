#include "media/mpeg/TransportProgramTables.h"

#include "media/CodecNames.h"
#include "media/mpeg/MpegScan.h"
#include "model/MultimediaInfo.h"
#include "platform/ByteOrder.h"

#include <algorithm>

bool CMpegProgramTables::IsTablePid(uint16_t pid) const {
    return pid == 0 || std::find(m_mapPids.begin(), m_mapPids.end(), pid) != m_mapPids.end();
}

bool CMpegProgramTables::ParseSection(uint64_t packetEnd) {
    CMpegBitReader& bits = m_scan.bits;
    uint64_t pointer = 0;
    uint64_t tableId = 0;
    uint64_t sectionLength = 0;
    if (!bits.ReadBits(8, pointer) || !bits.MoveTo(bits.BytePosition() + pointer) ||
        !bits.ReadBits(8, tableId) || !bits.SkipBits(4) || !bits.ReadBits(12, sectionLength) ||
        sectionLength < 9)
        return false;
    // The entries end before the CRC; a section that goes on in the next packet is read as far as this one
    // holds it.
    const uint64_t entriesEnd = std::min(bits.BytePosition() + sectionLength - 4, packetEnd);
    // Table id extension, version, section number and last section number.
    if (!bits.SkipBits(40))
        return false;
    if (tableId == 0)
        return ParseAssociation(entriesEnd);
    if (tableId == 2)
        return ParseMap(entriesEnd);
    return true;
}

bool CMpegProgramTables::ParseAssociation(uint64_t entriesEnd) {
    CMpegBitReader& bits = m_scan.bits;
    while (bits.BytePosition() + 4 <= entriesEnd) {
        uint64_t program = 0;
        uint64_t pid = 0;
        if (!bits.ReadBits(16, program) || !bits.SkipBits(3) || !bits.ReadBits(13, pid))
            return false;
        // Program 0 names the network information PID.
        if (program != 0 && std::find(m_mapPids.begin(), m_mapPids.end(), pid) == m_mapPids.end())
            m_mapPids.push_back(static_cast<uint16_t>(pid));
    }
    return true;
}

bool CMpegProgramTables::ParseMap(uint64_t entriesEnd) {
    CMpegBitReader& bits = m_scan.bits;
    uint64_t pcrPid = 0;
    uint64_t infoLength = 0;
    if (!bits.SkipBits(3) || !bits.ReadBits(13, pcrPid) || !bits.SkipBits(4) ||
        !bits.ReadBits(12, infoLength) || !bits.MoveTo(bits.BytePosition() + infoLength))
        return false;
    if (m_pcrPid == 0 && pcrPid != 0x1FFF)
        m_pcrPid = static_cast<uint16_t>(pcrPid);
    while (bits.BytePosition() + 5 <= entriesEnd) {
        uint64_t streamType = 0;
        uint64_t esInfoLength = 0;
        if (!bits.ReadBits(8, streamType) || !bits.SkipBits(20) || !bits.ReadBits(12, esInfoLength))
            return false;
        NoteStreamType(streamType);
        if (!bits.MoveTo(bits.BytePosition() + esInfoLength))
            return false;
    }
    return true;
}

void CMpegProgramTables::NoteStreamType(uint64_t streamType) {
    // Stream types whose headers are read are named by those headers; the others by their type.
    static const struct {
        uint8_t type;
        bool video;
        const char* name; // null: named by its headers
    } kTypes[] = {
        {0x01, true, nullptr},  {0x02, true, nullptr},  {0x03, false, nullptr},
        {0x04, false, nullptr}, {0x0F, false, nullptr}, {0x10, true, "MPEG-4 Visual"},
        {0x1B, true, "AVC"},    {0x24, true, "HEVC"},   {0x81, false, "AC-3"},
    };
    for (const auto& known : kTypes) {
        if (known.type != streamType)
            continue;
        if (known.video)
            m_scan.sought.AnnounceVideo();
        else
            m_scan.sought.AnnounceAudio();
        if (!known.name)
            return;
        QString& format = known.video ? m_scan.media.m_strVideoFormat : m_scan.media.m_strAudioFormat;
        if (format.isEmpty())
            format = known.type == 0x81 ? GetFourCCName(FourCC("AC-3")) : QString::fromLatin1(known.name);
        // No header of these is read: the stream counts as found.
        if (known.video)
            m_scan.sought.VideoFound();
        else
            m_scan.sought.AudioFound();
        return;
    }
}
