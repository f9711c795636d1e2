// Checksum throughput: the job with all eight algorithms, each core alone, and rhash over the same file,
// which sits in the page cache. Usage: bench_checksums [size in MiB, default 1024] [existing file]
// Many small files: bench_checksums small [count, default 20000]: files of 0 to 4 KiB, all eight digests,
// one job per file as the listing runs them, against one rhash over the same folder.
// One core alone: bench_checksums core <sha3-512, whirlpool, ...> <file>, for `perf stat` beside
// `rhash --<name> <file>`.
#include "documents/ChecksumJob.h"
#include "documents/Crc32.h"
#include "platform/PosixFile.h"
#include "platform/TempFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed steady-clock time since the given point, in seconds as a double.
double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Fills the file with pseudo-random 64-bit words from the fixed seed 42, so each run hashes the
// same bytes. It writes in chunks of kBlockSize and makes a fresh block for each chunk. The last
// write is cut to size - done. It returns false if the open or any write falls short.
bool WriteTestFile(const QString& path, uint64_t size) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    std::mt19937_64 gen(42);
    std::vector<uint64_t> block(ChecksumJob::kBlockSize / 8);
    for (uint64_t done = 0; done < size;) {
        for (uint64_t& v : block)
            v = gen();
        const uint64_t n = std::min<uint64_t>(size - done, ChecksumJob::kBlockSize);
        if (file.write(reinterpret_cast<const char*>(block.data()), qint64(n)) != qint64(n))
            return false;
        done += n;
    }
    return true;
}

// Hashes the file with one core on this thread; only the time inside the core counts.
double CoreSeconds(const QString& path, int kind) {
    // A file that cannot be opened gives 0 seconds, which OneCore reports as a failure.
    CAmReadOnlyFile file;
    if (!file.Open(path))
        return 0;
    const auto buffer = std::make_unique<uint8_t[]>(ChecksumJob::kBlockSize);
    // Every context is set up, but the digests are never finished or read; only the update time is
    // wanted.
    uint32_t crc = 0xFFFFFFFFu;
    Md5Context md5;
    Sha1Context sha1;
    Sha256Context sha256;
    Sha512Context sha512;
    Sha3Context sha3;
    WhirlpoolContext whirlpool;
    Md5Init(md5);
    Sha1Init(sha1);
    Sha256Init(sha256);
    Sha512Init(sha512);
    // SHA3-256 gets its own init; every other kind, SHA3-512 among them, uses the 512 init.
    kind == DIGEST_SHA3_256 ? Sha3_256Init(sha3) : Sha3_512Init(sha3);
    WhirlpoolInit(whirlpool);
    double seconds = 0;
    for (uint64_t offset = 0;;) {
        // The read happens before the clock starts, so reading never counts. A zero return ends
        // the loop at end of file, and so does a negative one on a read error.
        const int64_t n = file.ReadAt(offset, buffer.get(), ChecksumJob::kBlockSize);
        if (n <= 0)
            break;
        offset += uint64_t(n);
        const uint8_t* p = buffer.get();
        const auto start = Clock::now();
        switch (kind) {
        case DIGEST_CRC32:
            crc = UpdateCrc32Register(crc, p, size_t(n));
            break;
        case DIGEST_MD5:
            Md5Update(md5, p, size_t(n));
            break;
        case DIGEST_SHA1:
            Sha1Update(sha1, p, size_t(n));
            break;
        case DIGEST_SHA256:
            Sha256Update(sha256, p, size_t(n));
            break;
        case DIGEST_SHA512:
            Sha512Update(sha512, p, size_t(n));
            break;
        case DIGEST_SHA3_256:
        case DIGEST_SHA3_512:
            // Keccak and Whirlpool take their length in bits, hence 8 * n.
            KeccakUpdate(sha3, p, 8 * uint64_t(n));
            break;
        case DIGEST_WHIRLPOOL:
            WhirlpoolAdd(p, 8 * uint64_t(n), whirlpool);
            break;
        }
        // Only the time spent inside the switch adds up.
        seconds += Seconds(start);
    }
    return seconds;
}

// OneCore and main pass position k as the digest kind, so this order must follow the DIGEST_
// values. OneCore also matches names against these entries with the leading "--" skipped.
const char* const kRhashAll[] = {"--crc32",  "--md5",      "--sha1",     "--sha256",
                                 "--sha512", "--sha3-256", "--sha3-512", "--whirlpool"};

// Writes count files under the private temp folder from seed 7. It times one ChecksumJob per file
// with all digests, then one rhash run over the whole folder. It returns 3 if a file cannot be
// written, a job fails or rhash fails.
int SmallFiles(int count) {
    const QString folder = QDir(PrivateTempFolder()).filePath("bench_small");
    QDir().mkpath(folder);
    std::mt19937_64 gen(7);
    QStringList paths;
    std::vector<char> bytes(4096);
    for (int i = 0; i < count; ++i) {
        // gen() % 4097 gives 0 to 4096 bytes, both ends included. The byte buffer is refilled for
        // every file.
        const size_t size = size_t(gen() % 4097);
        for (char& b : bytes)
            b = char(gen());
        const QString path = QDir(folder).filePath(QStringLiteral("f%1.bin").arg(i));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), qint64(size)) != qint64(size)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 3;
        }
        paths << path;
    }
    ChecksumRun run;
    // Selects every digest.
    run.selection.fill(true);
    // Both read the files from the page cache: one untimed pass brings them in.
    for (const QString& path : paths) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            f.readAll();
    }
    auto start = Clock::now();
    int failed = 0;
    for (const QString& path : paths) {
        DigestSet digests;
        // Failures are counted, not fatal, so every file is still timed.
        failed += ChecksumJob(path, digests, run).Run() ? 0 : 1;
    }
    const double job = Seconds(start);

    QStringList args;
    for (const char* a : kRhashAll)
        args << a;
    // -r makes rhash walk the folder in one process. It pays its start-up cost once, while the job
    // side runs one job per file.
    args << "-r" << folder;
    QProcess rhash;
    // Digest output is thrown away, so printing never enters the timing.
    rhash.setStandardOutputFile(QProcess::nullDevice());
    start = Clock::now();
    rhash.start("rhash", args);
    // There is no timeout. If rhash cannot start, or exits with a nonzero status, the run is
    // reported as FAILED.
    const bool rhashOk = rhash.waitForFinished(-1) && rhash.exitCode() == 0;
    const double rhashSeconds = Seconds(start);

    std::printf("%d files of 0-4 KiB, all eight digests\n", count);
    std::printf("job:   %.3f s%s\n", job, failed ? " (FAILED)" : "");
    std::printf("rhash: %.3f s%s\n", rhashSeconds, rhashOk ? "" : " (FAILED)");
    std::printf("job / rhash = %.2f\n", job / rhashSeconds);
    QDir(folder).removeRecursively();
    return failed == 0 && rhashOk ? 0 : 3;
}

} // namespace

// Finds the algorithm by name: for example, "sha3-512" matches "--sha3-512" at k = 6. It then
// times that one core on path and prints decimal MB/s. It returns 2 for an unknown name and 3 when
// the time is zero.
int OneCore(const char* name, const QString& path) {
    for (int k = 0; k < DIGEST_COUNT; ++k) {
        if (std::strcmp(kRhashAll[k] + 2, name) != 0)
            continue;
        const double seconds = CoreSeconds(path, k);
        std::printf("%s: %.3f s, %.0f MB/s\n", name, seconds, double(QFile(path).size()) / 1e6 / seconds);
        return seconds > 0 ? 0 : 3;
    }
    std::fprintf(stderr, "unknown algorithm %s\n", name);
    return 2;
}

int main(int argc, char** argv) {
    // "core" needs both a name and a file, so it is checked first. After it comes "small".
    // Anything else makes the first argument the size in MiB.
    if (argc > 3 && std::strcmp(argv[1], "core") == 0)
        return OneCore(argv[2], QString::fromLocal8Bit(argv[3]));
    if (argc > 1 && std::strcmp(argv[1], "small") == 0)
        return SmallFiles(argc > 2 ? std::atoi(argv[2]) : 20000);
    // mib << 20 turns MiB into bytes: 1024 gives 1073741824.
    const uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    QString path = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    bool ownFile = false;
    if (path.isEmpty()) {
        path = QDir(PrivateTempFolder()).filePath("bench_checksums.bin");
        std::printf("writing %llu MiB to %s\n", (unsigned long long)mib, qPrintable(path));
        if (!WriteTestFile(path, mib << 20)) {
            std::fprintf(stderr, "cannot write the test file\n");
            return 3;
        }
        ownFile = true;
    }
    const double size = double(QFile(path).size());
    const double mb = size / 1e6;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // This untimed pass exists only to load the file into the page cache.
    CoreSeconds(path, DIGEST_CRC32); // brings the file into the page cache

    const char* names[DIGEST_COUNT] = {"CRC-32",  "MD5",      "SHA-1",    "SHA-256",
                                       "SHA-512", "SHA3-256", "SHA3-512", "Whirlpool"};
    // slowest starts huge so the first rate always replaces it.
    double slowest = 1e300, sumSecondsPerByte = 0;
    std::printf("file %.0f MB, %u cores\n\n%-10s %12s %12s\n", mb, cores, "algorithm", "core MB/s",
                "job MB/s");
    for (int k = 0; k < DIGEST_COUNT; ++k) {
        const double s = CoreSeconds(path, k);
        const double rate = mb / s;
        slowest = std::min(slowest, rate);
        // Adds up seconds per byte over all eight cores. That sum is the cost of one byte when
        // every digest runs on one thread.
        sumSecondsPerByte += s / size;
        ChecksumRun alone;
        // A ChecksumRun with only digest k selected measures the job's rate for that algorithm
        // alone.
        alone.selection[size_t(k)] = true;
        DigestSet digests;
        const auto start = Clock::now();
        ChecksumJob(path, digests, alone).Run();
        std::printf("%-10s %12.0f %12.0f\n", names[k], rate, mb / Seconds(start));
    }
    // Worked example: 8 cores and a summed cost of 1e-8 s per byte give 8 / 1e-8 / 1e6 = 800 MB/s.
    // The limit is the lower of this and the slowest single core, since one algorithm's stream
    // cannot be split.
    const double parallelLimit = double(cores) / sumSecondsPerByte / 1e6;
    const double limit = std::min(slowest, parallelLimit);

    ChecksumRun run;
    run.selection.fill(true);
    DigestSet digests;
    auto start = Clock::now();
    const bool ok = ChecksumJob(path, digests, run).Run();
    const double job = mb / Seconds(start);

    QProcess rhash;
    start = Clock::now();
    rhash.start("rhash", {"--crc32", "--md5", "--sha1", "--sha256", "--sha512", "--sha3-256", "--sha3-512",
                          "--whirlpool", path});
    const bool rhashOk = rhash.waitForFinished(-1) && rhash.exitCode() == 0;
    const double rhashRate = mb / Seconds(start);

    std::printf("\nlimit: slowest core %.0f MB/s, %u cores / sum of costs %.0f MB/s -> %.0f MB/s\n", slowest,
                cores, parallelLimit, limit);
    std::printf("job, all eight: %.0f MB/s%s = %.0f%% of the limit\n", job, ok ? "" : " (FAILED)",
                100.0 * job / limit);
    std::printf("rhash, all eight: %.0f MB/s%s; job / rhash = %.2f\n", rhashRate, rhashOk ? "" : " (FAILED)",
                job / rhashRate);
    // The file is removed only when this run wrote it itself; a file passed in by the user stays.
    if (ownFile)
        QFile::remove(path);
    return ok ? 0 : 3;
}
