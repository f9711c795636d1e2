/*
 * Reads the program association and program map sections of a transport stream and records what
 * each listed PID carries. ParseSection reads the header both tables share and hands the entries
 * to ParseAssociation or ParseMap. Association entries append map PIDs to m_mapPids, and a PID's
 * index there is the program index its map's streams are noted under. NoteStream keeps each
 * stream's kind in m_streams and picks one video and one audio stream, which KindOf reports to
 * packet parsing. A map is read only after an association section has named its PID.
 */
#include "media/mpeg/TransportProgramTables.h"

#include "media/CodecNames.h"
#include "media/mpeg/MpegScan.h"
#include "model/MultimediaInfo.h"
#include "platform/ByteOrder.h"

#include <algorithm>

// PID 0 carries the association table; a map PID counts only once an association section has named
// it.
bool CMpegProgramTables::IsTablePid(uint16_t pid) const {
    return pid == 0 || std::find(m_mapPids.begin(), m_mapPids.end(), pid) != m_mapPids.end();
}

bool CMpegProgramTables::ParseSection(uint16_t pid, uint64_t packetEnd) {
    CMpegBitReader& bits = m_scan.bits;
    uint64_t pointer = 0;
    uint64_t tableId = 0;
    uint64_t sectionLength = 0;
    // The pointer field gives the bytes to skip before the section. The 12-bit length counts the 5
    // bytes skipped below and the 4-byte CRC, so a length under 9 leaves no entries.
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
    // Other table ids, and a map on a PID no association entry named, are passed over and still
    // return true.
    if (tableId == 0)
        return ParseAssociation(entriesEnd);
    const auto map = std::find(m_mapPids.begin(), m_mapPids.end(), pid);
    // Programs rank in the order the association table first named their map PIDs.
    if (tableId == 2 && map != m_mapPids.end())
        return ParseMap(static_cast<int>(map - m_mapPids.begin()), entriesEnd);
    return true;
}

bool CMpegProgramTables::ParseAssociation(uint64_t entriesEnd) {
    CMpegBitReader& bits = m_scan.bits;
    // Each entry is 4 bytes: a 16-bit program number, 3 reserved bits and a 13-bit PID. A PID
    // already listed keeps its first index, so repeated association sections leave program indexes
    // unchanged.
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

bool CMpegProgramTables::ParseMap(int program, uint64_t entriesEnd) {
    CMpegBitReader& bits = m_scan.bits;
    uint64_t pcrPid = 0;
    uint64_t infoLength = 0;
    if (!bits.SkipBits(3) || !bits.ReadBits(13, pcrPid) || !bits.SkipBits(4) ||
        !bits.ReadBits(12, infoLength) || !bits.MoveTo(bits.BytePosition() + infoLength))
        return false;
    // Only the first map with a PCR PID sets it; 0x1FFF means the program carries none.
    if (m_pcrPid == 0 && pcrPid != 0x1FFF)
        m_pcrPid = static_cast<uint16_t>(pcrPid);
    std::vector<uint8_t> tags;
    // An entry needs at least 5 bytes: stream type, 3 reserved bits and a 13-bit PID, then 4 bits
    // and a 12-bit info length.
    while (bits.BytePosition() + 5 <= entriesEnd) {
        uint64_t streamType = 0;
        uint64_t pid = 0;
        uint64_t esInfoLength = 0;
        if (!bits.ReadBits(8, streamType) || !bits.SkipBits(3) || !bits.ReadBits(13, pid) ||
            !bits.SkipBits(4) || !bits.ReadBits(12, esInfoLength))
            return false;
        // The descriptors: tag and length each.
        const uint64_t infoEnd = bits.BytePosition() + esInfoLength;
        tags.clear();
        while (bits.BytePosition() + 2 <= std::min(infoEnd, entriesEnd)) {
            uint64_t tag = 0;
            uint64_t length = 0;
            if (!bits.ReadBits(8, tag) || !bits.ReadBits(8, length) ||
                !bits.MoveTo(bits.BytePosition() + length))
                return false;
            tags.push_back(static_cast<uint8_t>(tag));
        }
        NoteStream(program, static_cast<uint16_t>(pid), streamType, tags);
        // Moves over what the descriptor loop left short of the entry's end. A descriptor that ran
        // past that end leaves the position where the descriptor ended.
        if (bits.BytePosition() < infoEnd && !bits.MoveTo(infoEnd))
            return false;
    }
    return true;
}

void CMpegProgramTables::NoteStream(int program, uint16_t pid, uint64_t streamType,
                                    const std::vector<uint8_t>& tags) {
    // Stream types whose headers are read are named by those headers; the others by their type.
    static const struct {
        uint8_t type;
        uint8_t tag; // 0: any; else the descriptor that says what a private stream (0x06) carries
        bool video;
        MpegPayloadKind kind;
        const char* name; // null: named by its headers or by the code
        uint32_t code;    // the codec table's code that names it; 0: none
    } kTypes[] = {
        {0x01, 0, true, MpegPayloadKind::kVideo, nullptr, 0},
        {0x02, 0, true, MpegPayloadKind::kVideo, nullptr, 0},
        {0x03, 0, false, MpegPayloadKind::kAudio, nullptr, 0},
        {0x04, 0, false, MpegPayloadKind::kAudio, nullptr, 0},
        {0x0F, 0, false, MpegPayloadKind::kAudio, nullptr, 0},
        {0x10, 0, true, MpegPayloadKind::kNone, "MPEG-4 Visual", 0},
        {0x1B, 0, true, MpegPayloadKind::kNone, "AVC", 0},
        {0x24, 0, true, MpegPayloadKind::kNone, "HEVC", 0},
        // AC-3 and E-AC-3 as ATSC carries them, and as DVB does.
        {0x81, 0, false, MpegPayloadKind::kAc3Frames, nullptr, FourCC("AC-3")},
        {0x87, 0, false, MpegPayloadKind::kAc3Frames, nullptr, FourCC("EC-3")},
        {0x06, 0x6A, false, MpegPayloadKind::kAc3Frames, nullptr, FourCC("AC-3")},
        {0x06, 0x7A, false, MpegPayloadKind::kAc3Frames, nullptr, FourCC("EC-3")},
    };
    // The first entry whose type matches, and whose tag (if it has one) is among the descriptor
    // tags, wins. A private stream (0x06) without either tag matches nothing.
    const auto known = std::find_if(std::begin(kTypes), std::end(kTypes), [&](const auto& entry) {
        return entry.type == streamType &&
               (entry.tag == 0 || std::find(tags.begin(), tags.end(), entry.tag) != tags.end());
    });
    const auto stream =
        std::find_if(m_streams.begin(), m_streams.end(), [&](const Stream& s) { return s.pid == pid; });
    // The first map that notes a PID fixes its kind. Unmatched types are kept as kNone, so KindOf
    // still tells that the PID is listed.
    if (stream == m_streams.end())
        m_streams.push_back({pid, known == std::end(kTypes) ? MpegPayloadKind::kNone : known->kind});
    if (known == std::end(kTypes))
        return;
    Listed& listed = known->video ? m_video : m_audio;
    if (known->video)
        m_scan.sought.AnnounceVideo();
    else
        m_scan.sought.AnnounceAudio();
    // The lowest program index wins, and within a program the first stream noted. With program 0
    // listed, a stream of program 1 stops here.
    if (listed.program >= 0 && listed.program <= program)
        return;
    listed = {pid, program};
    // Types with neither a name nor a code are named when their headers are read.
    if (!known->name && !known->code)
        return;
    const QString name = known->code ? GetFourCCName(known->code) : QString::fromLatin1(known->name);
    if (!known->video) {
        m_scan.headers.NameAudio(name);
        return;
    }
    // No header of these is read: the stream counts as found.
    m_scan.media.m_strVideoFormat = name;
    m_scan.sought.VideoFound();
}

bool CMpegProgramTables::KindOf(uint16_t pid, MpegPayloadKind& kind) const {
    const auto stream =
        std::find_if(m_streams.begin(), m_streams.end(), [&](const Stream& s) { return s.pid == pid; });
    if (stream == m_streams.end())
        return false;
    // Only the chosen video and audio PIDs report their kind. Other listed PIDs report kNone, so
    // their payloads are read neither as headers nor by stream id.
    kind = pid == m_video.pid || pid == m_audio.pid ? stream->kind : MpegPayloadKind::kNone;
    return true;
}
