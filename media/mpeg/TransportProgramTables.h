#pragma once

#include <cstdint>
#include <vector>

struct CMpegScan;

// The program association and program map tables of a transport stream: which PIDs carry the tables, and
// what the streams of the programs are.
class CMpegProgramTables {
public:
    explicit CMpegProgramTables(CMpegScan& scan) : m_scan(scan) {}

    // Whether the PID carries the association table or a program map.
    bool IsTablePid(uint16_t pid) const;
    // The section that starts in the payload at the reading position, which ends at packetEnd.
    bool ParseSection(uint64_t packetEnd);
    // The PCR PID of the first program map read; 0 while none is.
    uint16_t PcrPid() const { return m_pcrPid; }

private:
    // The entries of the two tables, up to the byte offset entriesEnd.
    bool ParseAssociation(uint64_t entriesEnd);
    bool ParseMap(uint64_t entriesEnd);
    // Names the stream of a program map entry by its stream type, where no header names it.
    void NoteStreamType(uint64_t streamType);

    CMpegScan& m_scan;
    std::vector<uint16_t> m_mapPids;
    uint16_t m_pcrPid = 0;
};
