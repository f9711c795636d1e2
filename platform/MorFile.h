#pragma once

#include "platform/PosixFile.h"

#include <QString>
#include <cstdint>
#include <memory>

// Sequential reader of one regular file through a 512 KiB window, with typed big- and little-endian reads,
// skips and clamped seeks. The file's access time is left as it was. Every read returns true only when the
// whole value was delivered; a failed read leaves its output untouched. A read error ends the data and
// stays visible through ReadFailed(). A closed reader leaves its window to the next one on its thread.
class CMorFile {
public:
    static constexpr uint32_t kWindowSize = 524288;
    enum SeekOrigin { kBegin, kCurrent, kEnd };

    CMorFile() = default;
    virtual ~CMorFile();
    CMorFile(const CMorFile&) = delete;
    CMorFile& operator=(const CMorFile&) = delete;

    // True when the file is open, not empty and its first window was read. A regular file only: FIFOs,
    // devices and sockets are never opened. An empty file stays open until Close.
    bool Open(const QString& path);
    // Puts the access time back when reading changed it and closes the file.
    void Close();
    bool IsOpen() const { return m_file.IsOpen(); }

    bool Seek(int64_t offset, SeekOrigin origin);
    // Moves to the absolute offset (0 to the size) for a reader that jumps about the file: within the
    // window or one of the last two blocks read here nothing is read; else a block of kSeekBlock bytes is
    // read, from offset on, or, when the block it replaces (or the place moved from) lies after offset,
    // ending a little past it, so that moves backwards through the file read each part once, also when
    // they alternate between two places. Reading on past a block reads into the window blocks that
    // double up to a whole window: what a jump costs follows what is read after it. False when offset is
    // out of range or the read fails.
    bool SeekNear(int64_t offset);
    static constexpr uint32_t kSeekBlock = 8192;
    // Reads the next window, from the end of the bytes held last; true when the read succeeded (also with
    // 0 bytes).
    bool FillBuffer() { return Fill(Current().End(), kWindowSize); }

    bool ReadByte(uint8_t& value);
    bool ReadWordLE(uint16_t& value);
    bool ReadWordBE(uint16_t& value);
    bool ReadDWordBE(uint32_t& value);
    bool Read24BE(uint32_t& value);
    bool ReadQWordBE(uint64_t& value);
    // Delivers up to count bytes; count becomes the number delivered. Always true.
    bool Read(void* destination, uint32_t& count);
    bool Skip(uint64_t count);
    // Moves forward to the absolute offset end, never backwards: false, without moving, when end lies
    // before the position; false, at the end of the file, when end lies beyond it.
    bool SkipTo(uint64_t end);

    // Offset of the next byte to deliver, and the size taken at open.
    int64_t Position() const { return m_position; }
    int64_t Size() const { return m_size; }
    // True once a system read failed: the data ended early because of an error, not at the end of the file.
    bool ReadFailed() const { return m_readFailed; }
    // Bytes read from files: by this reader since its last Open, and by every reader of the process (for
    // tests that bound how much a reader takes from a file).
    uint64_t BytesTaken() const { return m_bytesTaken; }
    static uint64_t TotalBytesTaken();
    // Windows allocated by every reader of the process (for tests that check that windows are reused).
    static uint64_t WindowsMade();
    // The open descriptor (for readers that also need positioned reads), or -1.
    int Descriptor() const { return m_file.Descriptor(); }

protected:
    // One system read of up to count bytes at offset: bytes read, 0 at the end, -1 on error.
    virtual int64_t ReadAt(uint64_t offset, void* buffer, size_t count);

private:
    // Bytes of the file held in memory: the window, or a block that SeekNear read.
    struct Held {
        uint8_t* bytes = nullptr;
        int64_t start = 0;  // offset in the file of bytes[0]
        uint32_t fill = 0;  // bytes the last read wrote; 0 holds nothing
        uint32_t asked = 0; // by the last read: one filled that far is followed by the next
        int64_t End() const { return start + fill; }
        bool Holds(int64_t offset) const { return fill > 0 && offset >= start && offset < End(); }
    };
    static constexpr int kWindowHeld = 0;
    static constexpr int kHeldCount = 3; // the window and two blocks

    Held& Current() { return m_held[m_current]; }
    const Held& Current() const { return m_held[m_current]; }
    // Moves up to n bytes out of the held bytes (into out unless null); refills the window at the end of
    // bytes read whole. Returns the bytes delivered; a byte that ended such bytes whose refill failed is
    // not counted.
    size_t Deliver(uint8_t* out, size_t n);
    // Reads up to count bytes (at most a window) from offset into the window, which becomes current.
    bool Fill(int64_t offset, uint32_t count);
    // One system read of held.asked bytes at held.start into held.
    bool ReadInto(Held& held);
    template <typename T> bool ReadBigEndian(T& value, int bytes);

    // Taken by Open from the windows that closed readers left on this thread (made when there is none),
    // given back by Close. Never cleared: only the bytes below a fill, which the last read wrote, are read.
    std::unique_ptr<uint8_t[]> m_window;
    // The two blocks of SeekNear, made at its first block read and kept for the reader's life.
    std::unique_ptr<uint8_t[]> m_blocks;
    Held m_held[kHeldCount];
    int m_current = kWindowHeld; // the held bytes delivered from
    int m_recentBlock = 1;       // the block used last
    uint32_t m_index = 0;        // of the next byte in the current held bytes
    CAmReadOnlyFile m_file;
    int64_t m_position = 0;
    int64_t m_size = 0;
    uint64_t m_bytesTaken = 0;
    bool m_readFailed = false;
};
