#pragma once

#include <cstdint>

// Value types of Matroska elements.
enum MatroskaType : int32_t {
    MKV_MASTER = 0,
    MKV_UINT = 1,
    MKV_SINT = 2,
    MKV_ASCII = 3,
    MKV_UTF8 = 4,
    MKV_BINARY = 5,
    MKV_FLOAT = 6,
    MKV_DATE = 7,
};

// One element the Matroska reader knows: its name, depth in the element tree (-1 for the global Void and
// CRC-32), id with its length marker bits, value type, and for a master whether the reader walks its
// children (1) or skips it by its size (0).
struct MKVElements {
    const char* name;
    int32_t level;
    uint32_t id;
    int32_t type;
    uint8_t descend;
};

inline constexpr int kMatroskaElementCount = 208;

// The table, in the order of the element tree.
const MKVElements* MatroskaElements();

// The element with this id, or null for an id the table does not hold. The lookup is built once, on first
// use, safely from any thread.
const MKVElements* FindMatroskaElement(uint32_t id);
