#pragma once

#include "documents/ChildDigests.h"
#include "documents/Md5.h"
#include "documents/Sha1.h"
#include "documents/Sha256.h"
#include "documents/Sha3.h"
#include "documents/Sha512.h"
#include "documents/Whirlpool.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>

class CAmEvent;
class CAmReadContext;
class CAmThreadPool;
class CMorFile;

// Which checksums a run computes, by DigestKind.
using DigestSelection = std::array<bool, DIGEST_COUNT>;

// What a checksum job takes from the run that starts it.
struct ChecksumRun {
    DigestSelection selection{};         // the checksum columns of the run
    const CAmEvent* stopEvent = nullptr; // the run's stop event (none: never stopped)
    // ReportFileProgress: the bytes of the current file read so far, and the force flag.
    std::function<void(uint64_t bytesOfFile, bool force)> reportFileProgress;
    CAmThreadPool* pool = nullptr; // none: the shared pool

    // The run of a read context: the checksum columns of its options, its stop event, its progress report.
    static ChecksumRun OfContext(const CAmReadContext& context);
};

// Computes the checksums of one file (read once, in 4 MiB blocks, by the calling thread; every chosen
// algorithm hashes the blocks in a task of its own, at its own pace, up to four blocks behind the reader;
// a small file is hashed on the calling thread) or of one folder (from its children's checksums, sorted).
// The read buffers belong to the calling thread and are reused by every job it runs.
class ChecksumJob {
public:
    static constexpr uint32_t kBlockSize = 4194304;
    // A file that fits in one block of at most this many bytes is hashed without tasks.
    static constexpr uint32_t kSerialLimit = 65536;

    // File form: path and the record's digest set. What the file holds when it is read is hashed,
    // whatever size the scan recorded.
    ChecksumJob(const QString& path, DigestSet& target, const ChecksumRun& run);
    // Folder form: the folder record's digest set and the database's child checksum lists (sorted in place).
    ChecksumJob(const ChecksumRun& run, DigestSet& target, ChildDigestLists& children);
    ChecksumJob(const ChecksumJob&) = delete;
    ChecksumJob& operator=(const ChecksumJob&) = delete;

    // True when the digests were written; false when the run was stopped, the file cannot be opened or a
    // read failed (ErrorText() then says why). The digest set changes only on true.
    bool Run();
    // The same on a reader that the caller provides (not yet opened).
    bool Run(CMorFile& reader);
    // Always true; writes nothing when no checksum is chosen.
    bool RunFolder();
    // Why the last Run could not read the file (the system's reason); empty after success or a stop.
    const QString& ErrorText() const { return m_error; }

private:
    void Init();
    bool HashBlocks(CMorFile& reader);
    void HashSerial(const uint8_t* data, uint32_t count);
    void HashPipelined(CMorFile& reader, uint32_t firstCount);
    void HashBlockWith(int kind, const uint8_t* data, uint32_t count);
    void UpdateCrc32(const uint8_t* data, uint32_t count);
    void FoldChildCrc32(std::vector<QByteArray>& list);
    void FoldChildren(int kind, std::vector<QByteArray>& list);
    void Finish();
    bool StopSet() const;
    bool On(int kind) const { return m_run.selection[static_cast<size_t>(kind)]; }

    const ChecksumRun m_run;
    DigestSet& m_target;
    // Each state on cache lines of its own: the tasks of a block write them at the same time.
    alignas(64) uint32_t m_crc32 = 0;
    alignas(64) Sha1Context m_sha1;
    alignas(64) Sha256Context m_sha256;
    alignas(64) Sha512Context m_sha512;
    alignas(64) Sha3Context m_sha3_256;
    alignas(64) Sha3Context m_sha3_512;
    alignas(64) Md5Context m_md5;
    alignas(64) WhirlpoolContext m_whirlpool;
    alignas(64) uint8_t m_whirlpoolOut[64] = {};
    QString m_path;
    QString m_error;
    ChildDigestLists* m_children = nullptr;
};
