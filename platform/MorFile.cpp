#include "platform/MorFile.h"

#include "platform/Paths.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fcntl.h>

namespace {

std::atomic<uint64_t> g_totalBytesTaken{0};
std::atomic<uint64_t> g_windowsMade{0};

using Window = std::unique_ptr<uint8_t[]>;

// The windows of closed readers, kept for the next readers on the same thread (a reader and the one that
// only keeps a file's access time may be open at once). A new window costs a fresh 512 KiB of memory that
// the kernel has to clear page by page.
constexpr size_t kSpareWindows = 2;

struct SpareWindows {
    Window windows[kSpareWindows];
    size_t count = 0;
    ~SpareWindows();
};

// Set once this thread's spares are gone (at thread exit): a window closed after that is freed.
thread_local bool t_sparesGone = false;
thread_local SpareWindows t_spares;

SpareWindows::~SpareWindows() {
    t_sparesGone = true;
}

Window TakeWindow() {
    if (!t_sparesGone && t_spares.count > 0)
        return std::move(t_spares.windows[--t_spares.count]);
    g_windowsMade.fetch_add(1, std::memory_order_relaxed);
    // Left uninitialised: a byte is read only after a system read wrote it.
    return Window(new uint8_t[CMorFile::kWindowSize]);
}

void GiveBackWindow(Window window) {
    if (window && !t_sparesGone && t_spares.count < kSpareWindows)
        t_spares.windows[t_spares.count++] = std::move(window);
}

} // namespace

CMorFile::~CMorFile() {
    Close();
}

bool CMorFile::Open(const QString& path) {
    Close();
    m_window = TakeWindow();
    for (Held& held : m_held) {
        held.start = 0;
        held.fill = 0;
        held.asked = 0;
    }
    m_held[kWindowHeld].bytes = m_window.get();
    m_current = kWindowHeld;
    m_index = 0;
    m_position = 0;
    m_size = 0;
    m_bytesTaken = 0;
    m_readFailed = false;
    const QString longPath = ToLongPath(path);
    if (longPath.isEmpty() || !m_file.Open(longPath))
        return false;
    m_size = static_cast<int64_t>(m_file.Size());
    if (m_size == 0)
        return false;
    posix_fadvise(m_file.Descriptor(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return FillBuffer();
}

void CMorFile::Close() {
    m_file.Close();
    // Nothing is delivered from a closed file.
    m_index = 0;
    for (Held& held : m_held)
        held.fill = 0;
    m_held[kWindowHeld].bytes = nullptr;
    GiveBackWindow(std::move(m_window));
}

int64_t CMorFile::ReadAt(uint64_t offset, void* buffer, size_t count) {
    return m_file.ReadAt(offset, buffer, count);
}

bool CMorFile::Fill(int64_t offset, uint32_t count) {
    m_current = kWindowHeld;
    m_index = 0;
    Held& window = m_held[kWindowHeld];
    window.start = offset;
    window.fill = 0;
    window.asked = std::min(count, kWindowSize);
    if (!m_file.IsOpen() || !window.bytes)
        return false;
    return ReadInto(window);
}

bool CMorFile::ReadInto(Held& held) {
    const int64_t n = ReadAt(static_cast<uint64_t>(held.start), held.bytes, held.asked);
    if (n < 0) {
        held.fill = 0;
        m_readFailed = true;
        return false;
    }
    held.fill = static_cast<uint32_t>(n);
    m_bytesTaken += static_cast<uint64_t>(n);
    g_totalBytesTaken.fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
    return true;
}

size_t CMorFile::Deliver(uint8_t* out, size_t n) {
    size_t delivered = 0;
    while (delivered < n) {
        const Held& held = Current();
        if (m_index >= held.fill)
            break;
        const size_t take = std::min<size_t>(n - delivered, held.fill - m_index);
        if (out)
            std::memcpy(out + delivered, held.bytes + m_index, take);
        m_index += static_cast<uint32_t>(take);
        m_position += static_cast<int64_t>(take);
        delivered += take;
        // A read short ended at the end of the file; after a whole one the next follows in the window,
        // twice as large up to a window.
        if (m_index == held.fill && held.fill == held.asked &&
            !Fill(held.End(), held.asked > kWindowSize / 2 ? kWindowSize : 2 * held.asked))
            return delivered - 1;
    }
    return delivered;
}

bool CMorFile::ReadByte(uint8_t& value) {
    const Held& held = Current();
    if (m_index >= held.fill)
        return false;
    // The byte is stored before the refill, so a failed refill leaves it in value while returning false.
    value = held.bytes[m_index];
    return Deliver(nullptr, 1) == 1;
}

template <typename T> bool CMorFile::ReadBigEndian(T& value, int bytes) {
    uint8_t buffer[8];
    if (Deliver(buffer, static_cast<size_t>(bytes)) != static_cast<size_t>(bytes))
        return false;
    T v = 0;
    for (int i = 0; i < bytes; ++i)
        v = static_cast<T>((v << 8) | buffer[i]);
    value = v;
    return true;
}

bool CMorFile::ReadWordLE(uint16_t& value) {
    uint8_t buffer[2];
    if (Deliver(buffer, 2) != 2)
        return false;
    value = static_cast<uint16_t>(buffer[0] | (buffer[1] << 8));
    return true;
}

bool CMorFile::ReadWordBE(uint16_t& value) {
    return ReadBigEndian(value, 2);
}

bool CMorFile::ReadDWordBE(uint32_t& value) {
    return ReadBigEndian(value, 4);
}

bool CMorFile::Read24BE(uint32_t& value) {
    return ReadBigEndian(value, 3);
}

bool CMorFile::ReadQWordBE(uint64_t& value) {
    return ReadBigEndian(value, 8);
}

bool CMorFile::Read(void* destination, uint32_t& count) {
    count = static_cast<uint32_t>(Deliver(static_cast<uint8_t*>(destination), count));
    return true;
}

bool CMorFile::Skip(uint64_t count) {
    if (count > kWindowSize)
        return Seek(static_cast<int64_t>(count), kCurrent);
    return Deliver(nullptr, static_cast<size_t>(count)) == count;
}

bool CMorFile::SkipTo(uint64_t end) {
    const uint64_t position = static_cast<uint64_t>(std::max<int64_t>(m_position, 0));
    if (end < position)
        return false;
    const uint32_t fill = Current().fill;
    if (end - position <= fill - std::min(m_index, fill))
        return Deliver(nullptr, static_cast<size_t>(end - position)) == end - position;
    const uint64_t size = static_cast<uint64_t>(std::max<int64_t>(m_size, 0));
    if (!Seek(static_cast<int64_t>(std::min(end, size)), kBegin))
        return false;
    return end <= size;
}

uint64_t CMorFile::TotalBytesTaken() {
    return g_totalBytesTaken.load(std::memory_order_relaxed);
}

uint64_t CMorFile::WindowsMade() {
    return g_windowsMade.load(std::memory_order_relaxed);
}

bool CMorFile::Seek(int64_t offset, SeekOrigin origin) {
    if (!m_file.IsOpen())
        return false;
    // The next read would start at the end of the held bytes; a relative move is meant from the logical
    // position.
    const Held& held = Current();
    if (origin == kCurrent)
        offset += static_cast<int64_t>(m_index) - static_cast<int64_t>(std::min(held.fill, kWindowSize));
    if (offset > m_size)
        offset = m_size;
    else if (offset < -m_size)
        offset = -m_size;
    int64_t target = offset;
    if (origin == kCurrent)
        target = held.End() + offset;
    else if (origin == kEnd)
        target = m_size + offset;
    if (target < 0)
        return false;
    m_position = target;
    return Fill(target, kWindowSize);
}

bool CMorFile::SeekNear(int64_t offset) {
    // Bytes kept after offset when the block is laid before it: enough for an object's header and the
    // start of its dictionary.
    constexpr int64_t kAhead = kSeekBlock / 4;
    if (!m_file.IsOpen() || offset < 0 || offset > m_size)
        return false;
    // The bytes delivered from first, then the others held.
    int found = Current().Holds(offset) ? m_current : -1;
    for (int which = 0; which < kHeldCount && found < 0; ++which) {
        if (m_held[which].Holds(offset))
            found = which;
    }
    if (found < 0) {
        if (!m_blocks) {
            m_blocks = std::make_unique<uint8_t[]>(2 * kSeekBlock);
            m_held[1].bytes = m_blocks.get();
            m_held[2].bytes = m_blocks.get() + kSeekBlock;
        }
        // The block used less recently goes: a reader that alternates between two places keeps one
        // block at each.
        found = m_recentBlock == 1 ? 2 : 1;
        Held& block = m_held[found];
        const Held& from = block.fill > 0 ? block : Current();
        block.start = offset < from.start
                          ? std::max<int64_t>(0, offset + kAhead - static_cast<int64_t>(kSeekBlock))
                          : offset;
        block.fill = 0;
        block.asked = kSeekBlock;
        m_current = found;
        m_index = 0;
        m_position = block.start;
        if (!ReadInto(block))
            return false;
    }
    if (found != kWindowHeld)
        m_recentBlock = found;
    m_current = found;
    m_index = static_cast<uint32_t>(offset - m_held[found].start);
    m_position = offset;
    return true;
}
