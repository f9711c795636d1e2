#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CMorFile;

// The start of a stream's first payload in the data object of an ASF file: the packets from the first on
// are read one by one, at most a few of them, until one carries a payload of the stream. packetSize is
// the size that the file properties give every packet. The payload's bytes (a sub-payload's where the
// payload is compressed) go to payload, most of them at most; false when none is found.
bool ReadFirstAsfPayload(CMorFile& file, uint64_t dataObjectStart, uint32_t packetSize, int stream,
                         size_t most, std::vector<uint8_t>& payload);
