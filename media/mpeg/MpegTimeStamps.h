#pragma once

#include <array>
#include <cstdint>

// The span from first to last of a clock that counts modulo modulus: a clock that passed its top and
// started again counts on. A difference of more than half the modulus is a step backwards: 0.
uint64_t WrappedClockSpan(uint64_t first, uint64_t last, uint64_t modulus);

// The first and last presentation time stamps (33 bits, 90 kHz) of each PES stream id.
class CMpegTimeStamps {
public:
    void Note(uint8_t streamId, uint64_t pts);
    // The span of the stream from its first to its last time stamp in 90 kHz ticks; false when it has
    // none.
    bool Span(uint8_t streamId, uint64_t& ticks) const;

private:
    struct Slot {
        uint64_t first = 0;
        uint64_t last = 0;
        bool seen = false;
    };
    std::array<Slot, 256> m_slots{};
};
