#include "documents/ChecksumJob.h"

#include "documents/Crc32.h"
#include "model/ListingOptions.h"
#include "model/ReadContext.h"
#include "platform/ErrnoText.h"
#include "platform/Event.h"
#include "platform/MorFile.h"
#include "platform/ThreadPool.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>

namespace {

// The slowest algorithms are queued first, so that on fewer cores than tasks the long ones start early.
constexpr int kTaskOrder[DIGEST_COUNT] = {DIGEST_WHIRLPOOL, DIGEST_SHA3_512, DIGEST_SHA3_256, DIGEST_SHA256,
                                          DIGEST_MD5,       DIGEST_SHA512,   DIGEST_SHA1,     DIGEST_CRC32};

uint8_t* Bytes(QByteArray& digest) {
    return reinterpret_cast<uint8_t*>(digest.data());
}

// Bytewise order over unsigned bytes; a prefix comes before the longer entry.
void SortDigests(std::vector<QByteArray>& list) {
    std::sort(list.begin(), list.end(), [](const QByteArray& a, const QByteArray& b) {
        const auto* pa = reinterpret_cast<const uint8_t*>(a.constData());
        const auto* pb = reinterpret_cast<const uint8_t*>(b.constData());
        return std::lexicographical_compare(pa, pa + a.size(), pb, pb + b.size());
    });
}

// Fills a block from the reader until it is full or the data ends.
uint32_t FillBlock(CMorFile& reader, uint8_t* block) {
    uint32_t count = ChecksumJob::kBlockSize;
    reader.Read(block, count);
    return count;
}

// Blocks of a file in flight at once: the reader fills one while the algorithms hash the others, each at
// its own pace, at most this many blocks apart.
constexpr int kSlots = 4;

// The calling thread's blocks, kept for its life and never zero-filled: pages of a block that no file
// reached are never touched.
uint8_t* SlotBuffer(int slot) {
    thread_local std::unique_ptr<uint8_t[]> buffers[kSlots];
    std::unique_ptr<uint8_t[]>& buffer = buffers[slot];
    if (!buffer)
        buffer.reset(new uint8_t[ChecksumJob::kBlockSize]);
    return buffer.get();
}

// What the reader and the algorithm lanes of one file share. Block b sits in slot b % kSlots; a lane hashes
// the blocks in order while there are read blocks it has not hashed, then ends; the reader queues it again
// with the next block. A slot is refilled once every lane has hashed it.
struct BlockRing {
    std::mutex mutex;
    std::condition_variable freed;
    uint64_t read = 0; // blocks published so far
    uint8_t* data[kSlots] = {};
    uint32_t count[kSlots] = {};
    int pending[kSlots] = {}; // lanes yet to hash the slot's block
    uint64_t next[DIGEST_COUNT] = {};
    bool queued[DIGEST_COUNT] = {}; // a task of the lane is queued or running
};

} // namespace

ChecksumRun ChecksumRun::OfContext(const CAmReadContext& context) {
    ChecksumRun run;
    for (size_t k = 0; k < DIGEST_COUNT; ++k)
        run.selection[k] = context.Options().m_columnOn.at(static_cast<size_t>(kDigestColumns[k])) != 0;
    run.stopEvent = context.StopEvent();
    run.reportFileProgress = context.Progress();
    return run;
}

ChecksumJob::ChecksumJob(const QString& path, DigestSet& target, const ChecksumRun& run)
    : m_run(run), m_target(target), m_path(path) {}

ChecksumJob::ChecksumJob(const ChecksumRun& run, DigestSet& target, ChildDigestLists& children)
    : m_run(run), m_target(target), m_children(&children) {}

bool ChecksumJob::StopSet() const {
    return m_run.stopEvent && m_run.stopEvent->IsSet();
}

void ChecksumJob::Init() {
    if (On(DIGEST_CRC32))
        m_crc32 = 0xFFFFFFFFu;
    if (On(DIGEST_MD5))
        Md5Init(m_md5);
    if (On(DIGEST_SHA1))
        Sha1Init(m_sha1);
    if (On(DIGEST_SHA256))
        Sha256Init(m_sha256);
    if (On(DIGEST_SHA512))
        Sha512Init(m_sha512);
    if (On(DIGEST_SHA3_256))
        Sha3_256Init(m_sha3_256);
    if (On(DIGEST_SHA3_512))
        Sha3_512Init(m_sha3_512);
    if (On(DIGEST_WHIRLPOOL))
        WhirlpoolInit(m_whirlpool);
}

bool ChecksumJob::Run() {
    // One reader per thread: its window is allocated once, not for every file.
    thread_local CMorFile reader;
    return Run(reader);
}

bool ChecksumJob::Run(CMorFile& reader) {
    m_error.clear();
    if (StopSet())
        return false;
    Init();
    bool result = false;
    try {
        if (reader.Open(m_path)) {
            result = true;
        } else if (reader.IsOpen() && reader.Size() == 0) {
            // The size is 0 by the file system (an empty file, or one whose size is not known ahead, as
            // under /proc): what a read gives is what it holds.
            result = reader.FillBuffer();
            if (!result)
                m_error = QStringLiteral("read error");
        } else {
            m_error = ErrnoText(errno);
        }
        if (result) {
            if (m_run.reportFileProgress)
                m_run.reportFileProgress(0, false);
            result = HashBlocks(reader);
        }
    } catch (const std::bad_alloc&) {
        m_error = QStringLiteral("out of memory");
        result = false;
    }
    reader.Close();
    if (result)
        Finish();
    return result;
}

bool ChecksumJob::HashBlocks(CMorFile& reader) {
    const uint32_t count = FillBlock(reader, SlotBuffer(0));
    if (count != 0 && !reader.ReadFailed() && !StopSet()) {
        if (count < kBlockSize && count <= kSerialLimit) {
            // The whole file in one small block: queueing a task per algorithm costs more than it saves.
            if (m_run.reportFileProgress)
                m_run.reportFileProgress(count, false);
            HashSerial(SlotBuffer(0), count);
        } else {
            HashPipelined(reader, count);
        }
    }
    // A read error ends the data early: the digests of a truncated read are no checksums of the file.
    if (reader.ReadFailed()) {
        m_error = QStringLiteral("read error");
        return false;
    }
    return !StopSet();
}

void ChecksumJob::HashPipelined(CMorFile& reader, uint32_t firstCount) {
    int lanes[DIGEST_COUNT];
    int laneCount = 0;
    for (int kind : kTaskOrder)
        if (On(kind))
            lanes[laneCount++] = kind;
    BlockRing ring;
    const auto lane = [this, &ring](int kind) {
        std::unique_lock lock(ring.mutex);
        while (ring.next[kind] < ring.read) {
            const int slot = static_cast<int>(ring.next[kind] % kSlots);
            const uint8_t* data = ring.data[slot];
            const uint32_t count = ring.count[slot];
            lock.unlock();
            // After a stop the lane only releases the blocks, so that the reader is never held up.
            if (!StopSet())
                HashBlockWith(kind, data, count);
            lock.lock();
            ++ring.next[kind];
            if (--ring.pending[slot] == 0)
                ring.freed.notify_one();
        }
        ring.queued[kind] = false;
    };
    // Declared after what its tasks use: destroyed, so waited for, first.
    CAmTaskGroup group(m_run.pool ? *m_run.pool : CAmThreadPool::Shared());
    uint64_t taken = 0;
    uint32_t count = firstCount;
    for (uint64_t block = 0;; ++block) {
        const int slot = static_cast<int>(block % kSlots);
        if (block != 0) {
            std::unique_lock lock(ring.mutex);
            while (ring.pending[slot] != 0) {
                // A lane still queued is run here rather than waiting for a free pool thread.
                lock.unlock();
                const bool ran = group.RunOneQueued();
                lock.lock();
                if (!ran)
                    ring.freed.wait(lock, [&ring, slot] { return ring.pending[slot] == 0; });
            }
            lock.unlock();
            count = FillBlock(reader, SlotBuffer(slot));
            if (count == 0 || reader.ReadFailed() || StopSet())
                break;
        }
        taken += count;
        if (m_run.reportFileProgress)
            m_run.reportFileProgress(taken, false);
        int start[DIGEST_COUNT];
        int starting = 0;
        {
            std::lock_guard lock(ring.mutex);
            ring.data[slot] = SlotBuffer(slot);
            ring.count[slot] = count;
            ring.pending[slot] = laneCount;
            ring.read = block + 1;
            for (int i = 0; i < laneCount; ++i)
                if (!ring.queued[lanes[i]]) {
                    ring.queued[lanes[i]] = true;
                    start[starting++] = lanes[i];
                }
        }
        for (int i = 0; i < starting; ++i)
            group.Run([&lane, kind = start[i]] { lane(kind); });
        if (count < kBlockSize || StopSet())
            break;
    }
    group.Wait();
}

void ChecksumJob::HashSerial(const uint8_t* data, uint32_t count) {
    for (int kind : kTaskOrder)
        if (On(kind))
            HashBlockWith(kind, data, count);
}

void ChecksumJob::HashBlockWith(int kind, const uint8_t* data, uint32_t count) {
    switch (kind) {
    case DIGEST_CRC32:
        UpdateCrc32(data, count);
        break;
    case DIGEST_MD5:
        Md5Update(m_md5, data, count);
        break;
    case DIGEST_SHA1:
        Sha1Update(m_sha1, data, count);
        break;
    case DIGEST_SHA256:
        Sha256Update(m_sha256, data, count);
        break;
    case DIGEST_SHA512:
        Sha512Update(m_sha512, data, count);
        break;
    case DIGEST_SHA3_256:
        KeccakUpdate(m_sha3_256, data, 8 * uint64_t(count));
        break;
    case DIGEST_SHA3_512:
        KeccakUpdate(m_sha3_512, data, 8 * uint64_t(count));
        break;
    case DIGEST_WHIRLPOOL:
        WhirlpoolAdd(data, 8 * uint64_t(count), m_whirlpool);
        break;
    }
}

void ChecksumJob::UpdateCrc32(const uint8_t* data, uint32_t count) {
    if (On(DIGEST_CRC32) && count != 0)
        m_crc32 = UpdateCrc32Register(m_crc32, data, count);
}

void ChecksumJob::Finish() {
    if (On(DIGEST_CRC32)) {
        const uint32_t crc = m_crc32 ^ 0xFFFFFFFFu;
        const char bytes[4] = {static_cast<char>(crc >> 24), static_cast<char>(crc >> 16),
                               static_cast<char>(crc >> 8), static_cast<char>(crc)};
        m_target[DIGEST_CRC32] = QByteArray(bytes, 4);
    }
    if (On(DIGEST_MD5)) {
        Md5Final(m_md5);
        m_target[DIGEST_MD5] = QByteArray(reinterpret_cast<const char*>(m_md5.digest), 16);
    }
    if (On(DIGEST_SHA1)) {
        QByteArray& d = m_target[DIGEST_SHA1];
        d.resize(20);
        Sha1Final(m_sha1, Bytes(d));
    }
    if (On(DIGEST_SHA256)) {
        QByteArray& d = m_target[DIGEST_SHA256];
        d.resize(32);
        Sha256Final(m_sha256, Bytes(d));
    }
    if (On(DIGEST_SHA512)) {
        QByteArray& d = m_target[DIGEST_SHA512];
        d.resize(64);
        Sha512Final(m_sha512, Bytes(d));
    }
    if (On(DIGEST_SHA3_256)) {
        QByteArray& d = m_target[DIGEST_SHA3_256];
        d.resize(32);
        if (KeccakFinal(m_sha3_256, m_sha3_256.suffix) == 0)
            KeccakSqueeze(m_sha3_256, Bytes(d), 32);
    }
    if (On(DIGEST_SHA3_512)) {
        QByteArray& d = m_target[DIGEST_SHA3_512];
        d.resize(64);
        if (KeccakFinal(m_sha3_512, m_sha3_512.suffix) == 0)
            KeccakSqueeze(m_sha3_512, Bytes(d), 64);
    }
    if (On(DIGEST_WHIRLPOOL)) {
        WhirlpoolFinish(m_whirlpool, m_whirlpoolOut);
        m_target[DIGEST_WHIRLPOOL] = QByteArray(reinterpret_cast<const char*>(m_whirlpoolOut), 64);
    }
}

void ChecksumJob::FoldChildCrc32(std::vector<QByteArray>& list) {
    SortDigests(list);
    for (const QByteArray& entry : list) {
        if (entry.size() != 4)
            continue;
        // The stored value is most significant byte first; it goes into the register least significant first.
        const auto* e = reinterpret_cast<const uint8_t*>(entry.constData());
        const uint8_t bytes[4] = {e[3], e[2], e[1], e[0]};
        UpdateCrc32(bytes, 4);
    }
}

void ChecksumJob::FoldChildren(int kind, std::vector<QByteArray>& list) {
    SortDigests(list);
    for (const QByteArray& entry : list)
        if (!entry.isEmpty())
            HashBlockWith(kind, reinterpret_cast<const uint8_t*>(entry.constData()),
                          static_cast<uint32_t>(entry.size()));
}

bool ChecksumJob::RunFolder() {
    if (!m_children ||
        std::none_of(m_run.selection.begin(), m_run.selection.end(), [](bool on) { return on; }))
        return true;
    Init();
    ChildDigestLists& lists = *m_children;
    if (On(DIGEST_CRC32))
        FoldChildCrc32(lists[ChildListIndex(DIGEST_CRC32)]);
    for (int kind : {DIGEST_MD5, DIGEST_SHA1, DIGEST_SHA256, DIGEST_SHA512, DIGEST_SHA3_256, DIGEST_SHA3_512,
                     DIGEST_WHIRLPOOL})
        if (On(kind))
            FoldChildren(kind, lists[ChildListIndex(kind)]);
    Finish();
    return true;
}
