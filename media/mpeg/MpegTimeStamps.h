#pragma once

#include <array>
#include <cstdint>

// The first and last presentation time stamps (90 kHz) of each PES stream id.
class CMpegTimeStamps {
public:
    void Note(uint8_t streamId, uint64_t pts);
    // The longest span of a stream from its first to its last time stamp, in ms; 0 when none.
    uint64_t LongestSpanMs() const;

private:
    struct Slot {
        uint64_t first = 0;
        uint64_t last = 0;
        bool seen = false;
    };
    std::array<Slot, 256> m_slots{};
};
