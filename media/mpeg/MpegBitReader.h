#pragma once

#include "platform/MorFile.h"

#include <QString>

#include <cstdint>
#include <vector>

class CAmReadContext;

// The file of an MPEG stream read bit by bit, most significant bit first, with a look-ahead of up to 64
// peeked bits; long scans poll the run's stop.
class CMpegBitReader {
public:
    explicit CMpegBitReader(const CAmReadContext& context);
    ~CMpegBitReader();
    CMpegBitReader(const CMpegBitReader&) = delete;
    CMpegBitReader& operator=(const CMpegBitReader&) = delete;

    // Opens the file and loads its first byte; false when it cannot be opened.
    bool Open(const QString& path);
    void Close();

    bool ReadBits(int count, uint64_t& value, bool peek = false);
    bool Peek(int count, uint64_t& value) { return ReadBits(count, value, true); }
    bool SkipBits(int count);
    // Reads count bytes from a byte boundary on into bytes; false when the data ends first (the bytes read
    // stay).
    bool ReadBytes(uint64_t count, std::vector<uint8_t>& bytes);
    // Offset in bits of the next bit to read.
    uint64_t BitPosition() const;
    uint64_t BytePosition() const { return BitPosition() / 8; }
    // Moves forward to the byte offset target (never backwards).
    bool MoveTo(uint64_t target);
    // Moves to the byte offset target, also backwards.
    bool GoTo(uint64_t target);
    // Jumps to tailSize bytes before the end of the file (its start when smaller).
    bool SeekTail(uint64_t tailSize);
    int64_t FileSize() const { return m_file.Size(); }
    // The byte at a file offset, read without moving; false beyond the end.
    bool ByteAt(uint64_t offset, uint8_t& value) const;

    // Skips to the next byte-aligned start code prefix 0x000001.
    bool NextStartCode();
    // Moves to the next start code equal to code.
    bool FindStartCode(uint32_t code);

    // Counts bytes passed by a long scan; false when the run was asked to stop (polled every MiB).
    bool KeepScanning(uint64_t bytes);
    bool StopRequested() const;
    // Whether a long scan met the stop.
    bool Stopped() const { return m_stopped; }
    void ReportProgress() const;

private:
    // Loads the byte at the file position as the current byte and empties the look-ahead.
    void ResetBits();

    const CAmReadContext& m_context;
    CMorFile m_file;
    uint8_t m_current = 0;
    bool m_haveCurrent = false;
    uint8_t m_bitPosition = 0;
    uint64_t m_lookAhead = 0;
    int32_t m_lookAheadCount = 0;
    uint64_t m_scanned = 0;
    bool m_stopped = false;
};
