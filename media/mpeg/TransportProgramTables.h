#pragma once

#include "media/mpeg/MpegPayloadHeaders.h"

#include <cstdint>
#include <vector>

struct CMpegScan;

// The program association and program map tables of a transport stream: which PIDs carry the tables, and
// what the streams of the programs are. The headers read are those of the first program's first video
// and first audio stream, as the programs come in the association table.
class CMpegProgramTables {
public:
    explicit CMpegProgramTables(CMpegScan& scan) : m_scan(scan) {}

    // Whether the PID carries the association table or a program map.
    bool IsTablePid(uint16_t pid) const;
    // The section that starts in the payload at the reading position of a packet of the PID, which ends at
    // packetEnd.
    bool ParseSection(uint16_t pid, uint64_t packetEnd);
    // The PCR PID of the first program map read; 0 while none is.
    uint16_t PcrPid() const { return m_pcrPid; }
    // What the payloads of the PID carry: kNone for a stream of a map whose headers are not read; false for
    // a PID no map lists.
    bool KindOf(uint16_t pid, MpegPayloadKind& kind) const;

private:
    struct Stream {
        uint16_t pid = 0;
        MpegPayloadKind kind = MpegPayloadKind::kNone;
    };
    // The listed stream of a kind: its PID and the index of its program; -1 while none.
    struct Listed {
        uint16_t pid = 0;
        int program = -1;
    };

    // The entries of the two tables, up to the byte offset entriesEnd.
    bool ParseAssociation(uint64_t entriesEnd);
    bool ParseMap(int program, uint64_t entriesEnd);
    // Notes a stream of the program map of the program (its index) by its type and the descriptor tags of
    // its entry.
    void NoteStream(int program, uint16_t pid, uint64_t streamType, const std::vector<uint8_t>& tags);

    CMpegScan& m_scan;
    std::vector<uint16_t> m_mapPids;
    std::vector<Stream> m_streams;
    Listed m_video;
    Listed m_audio;
    uint16_t m_pcrPid = 0;
};
