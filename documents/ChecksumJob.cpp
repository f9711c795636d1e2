#include "documents/ChecksumJob.h"

#include "documents/Crc32.h"
#include "media/MorFile.h"
#include "platform/Event.h"
#include "platform/ThreadPool.h"

#include <algorithm>
#include <memory>

namespace {

// The slowest algorithms are queued first, so that on fewer cores than tasks the long ones start early.
constexpr DigestKind kTaskOrder[kDigestCount] = {
    DigestKind::Whirlpool, DigestKind::Sha3_512, DigestKind::Sha3_256, DigestKind::Sha256,
    DigestKind::Md5,       DigestKind::Sha512,   DigestKind::Sha1,     DigestKind::Crc32};

// Fills a block from the reader until it is full or the data ends.
uint32_t FillBlock(CMorFile& reader, uint8_t* block) {
    uint32_t count = ChecksumJob::kBlockSize;
    reader.Read(block, count);
    return count;
}

} // namespace

ChecksumJob::ChecksumJob(const QString& path, uint64_t recordedSize, DigestSet& target,
                         const ChecksumRun& run)
    : m_run(run), m_target(target), m_path(path), m_recordedSize(recordedSize) {}

ChecksumJob::ChecksumJob(const ChecksumRun& run, DigestSet& target, ChildDigestLists& children)
    : m_run(run), m_target(target), m_children(&children) {}

bool ChecksumJob::StopSet() const {
    return m_run.stopEvent && m_run.stopEvent->IsSet();
}

void ChecksumJob::Init() {
    if (On(DigestKind::Crc32))
        m_crc32 = 0xFFFFFFFFu;
    if (On(DigestKind::Md5))
        Md5Init(m_md5);
    if (On(DigestKind::Sha1))
        Sha1Init(m_sha1);
    if (On(DigestKind::Sha256))
        Sha256Init(m_sha256);
    if (On(DigestKind::Sha512))
        Sha512Init(m_sha512);
    if (On(DigestKind::Sha3_256))
        Sha3_256Init(m_sha3_256);
    if (On(DigestKind::Sha3_512))
        Sha3_512Init(m_sha3_512);
    if (On(DigestKind::Whirlpool))
        WhirlpoolInit(m_whirlpool);
}

bool ChecksumJob::Run() {
    CMorFile reader;
    return Run(reader);
}

bool ChecksumJob::Run(CMorFile& reader) {
    if (StopSet())
        return false;
    Init();
    bool result = true;
    if (m_recordedSize != 0) {
        try {
            if (!reader.Open(m_path)) {
                result = false;
            } else {
                if (m_run.reportFileProgress)
                    m_run.reportFileProgress(0, false);
                result = HashBlocks(reader);
            }
        } catch (...) {
            result = false;
        }
        reader.Close();
    }
    if (result)
        Finish();
    return result;
}

bool ChecksumJob::HashBlocks(CMorFile& reader) {
    // Two blocks: the next one is read while the tasks hash the current one.
    const std::unique_ptr<uint8_t[]> blocks[2] = {std::make_unique<uint8_t[]>(kBlockSize),
                                                  std::make_unique<uint8_t[]>(kBlockSize)};
    CAmTaskGroup group(m_run.pool ? *m_run.pool : CAmThreadPool::Shared());
    int current = 0;
    uint64_t taken = 0;
    uint32_t count = FillBlock(reader, blocks[current].get());
    while (count != 0 && !reader.ReadFailed() && !StopSet()) {
        taken += count;
        if (m_run.reportFileProgress)
            m_run.reportFileProgress(taken, false);
        StartBlockTasks(group, blocks[current].get(), count);
        const uint32_t next = count == kBlockSize ? FillBlock(reader, blocks[1 - current].get()) : 0;
        group.Wait();
        current = 1 - current;
        count = next;
    }
    // A read error ends the data early: the digests of a truncated read are no checksums of the file.
    if (reader.ReadFailed())
        return false;
    return !StopSet();
}

void ChecksumJob::StartBlockTasks(CAmTaskGroup& group, const uint8_t* data, uint32_t count) {
    for (DigestKind kind : kTaskOrder)
        if (On(kind))
            group.Run([this, kind, data, count] { HashBlockWith(kind, data, count); });
}

void ChecksumJob::HashBlockWith(DigestKind kind, const uint8_t* data, uint32_t count) {
    switch (kind) {
    case DigestKind::Crc32:
        UpdateCrc32(data, count);
        break;
    case DigestKind::Md5:
        Md5Update(m_md5, data, count);
        break;
    case DigestKind::Sha1:
        Sha1Update(m_sha1, data, count);
        break;
    case DigestKind::Sha256:
        Sha256Update(m_sha256, data, count);
        break;
    case DigestKind::Sha512:
        Sha512Update(m_sha512, data, count);
        break;
    case DigestKind::Sha3_256:
        KeccakUpdate(m_sha3_256, data, 8 * uint64_t(count));
        break;
    case DigestKind::Sha3_512:
        KeccakUpdate(m_sha3_512, data, 8 * uint64_t(count));
        break;
    case DigestKind::Whirlpool:
        WhirlpoolAdd(data, 8 * uint64_t(count), m_whirlpool);
        break;
    }
}

void ChecksumJob::UpdateCrc32(const uint8_t* data, uint32_t count) {
    if (On(DigestKind::Crc32) && count != 0)
        m_crc32 = UpdateCrc32Register(m_crc32, data, count);
}

void ChecksumJob::Finish() {
    if (On(DigestKind::Crc32)) {
        const uint32_t crc = m_crc32 ^ 0xFFFFFFFFu;
        m_target[DigestKind::Crc32] = {static_cast<uint8_t>(crc >> 24), static_cast<uint8_t>(crc >> 16),
                                       static_cast<uint8_t>(crc >> 8), static_cast<uint8_t>(crc)};
    }
    if (On(DigestKind::Md5)) {
        Md5Final(m_md5);
        m_target[DigestKind::Md5].assign(m_md5.digest, m_md5.digest + 16);
    }
    if (On(DigestKind::Sha1)) {
        Digest& d = m_target[DigestKind::Sha1];
        d.resize(20);
        Sha1Final(m_sha1, d.data());
    }
    if (On(DigestKind::Sha256)) {
        Digest& d = m_target[DigestKind::Sha256];
        d.resize(32);
        Sha256Final(m_sha256, d.data());
    }
    if (On(DigestKind::Sha512)) {
        Digest& d = m_target[DigestKind::Sha512];
        d.resize(64);
        Sha512Final(m_sha512, d.data());
    }
    if (On(DigestKind::Sha3_256)) {
        Digest& d = m_target[DigestKind::Sha3_256];
        d.resize(32);
        if (KeccakFinal(m_sha3_256, m_sha3_256.suffix) == 0)
            KeccakSqueeze(m_sha3_256, d.data(), 32);
    }
    if (On(DigestKind::Sha3_512)) {
        Digest& d = m_target[DigestKind::Sha3_512];
        d.resize(64);
        if (KeccakFinal(m_sha3_512, m_sha3_512.suffix) == 0)
            KeccakSqueeze(m_sha3_512, d.data(), 64);
    }
    if (On(DigestKind::Whirlpool)) {
        WhirlpoolFinish(m_whirlpool, m_whirlpoolOut);
        m_target[DigestKind::Whirlpool].assign(m_whirlpoolOut, m_whirlpoolOut + 64);
    }
}

void ChecksumJob::FoldChildCrc32(std::vector<Digest>& list) {
    std::sort(list.begin(), list.end());
    for (const Digest& entry : list) {
        if (entry.size() != 4)
            continue;
        // The stored value is most significant byte first; it goes into the register least significant first.
        const uint8_t bytes[4] = {entry[3], entry[2], entry[1], entry[0]};
        UpdateCrc32(bytes, 4);
    }
}

void ChecksumJob::FoldChildren(DigestKind kind, std::vector<Digest>& list) {
    std::sort(list.begin(), list.end());
    for (const Digest& entry : list)
        if (!entry.empty())
            HashBlockWith(kind, entry.data(), static_cast<uint32_t>(entry.size()));
}

bool ChecksumJob::RunFolder() {
    if (!m_run.selection.Any() || !m_children)
        return true;
    Init();
    ChildDigestLists& lists = *m_children;
    if (On(DigestKind::Crc32))
        FoldChildCrc32(lists[ChildListIndex(DigestKind::Crc32)]);
    for (DigestKind kind : {DigestKind::Md5, DigestKind::Sha1, DigestKind::Sha256, DigestKind::Sha512,
                            DigestKind::Sha3_256, DigestKind::Sha3_512, DigestKind::Whirlpool})
        if (On(kind))
            FoldChildren(kind, lists[ChildListIndex(kind)]);
    Finish();
    return true;
}
