/*
 * Tests the hash cores directly through their init, update and final calls, fed whole or in
 * pieces. Their output is compared with the standards' example vectors, and with rhash and
 * Python's hashlib run over the same bytes written to temporary files. CoreDigests runs all eight
 * cores side by side, in the order of the digest kinds, so one index picks the same algorithm in
 * its result and in the oracle maps. Where a core has several block or absorb functions, a test
 * swaps the function pointer in the context after init. It checks each function this CPU can run,
 * and reports a skip when only the portable one could run.
 */
#include "documents/CpuFeatures.h"
#include "documents/Crc32.h"
#include "documents/Md5.h"
#include "documents/Sha1.h"
#include "documents/Sha256.h"
#include "documents/Sha3.h"
#include "documents/Sha512.h"
#include "documents/Whirlpool.h"
#include "tests/documents/hash_oracle_helpers.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// Wraps raw digest bytes in a QByteArray, so they compare and format like the cores' other
// outputs.
QByteArray Q(const uint8_t* p, size_t n) {
    return QByteArray(reinterpret_cast<const char*>(p), static_cast<qsizetype>(n));
}

// Gives a writable byte pointer into the array. The array must already have the digest's length,
// since a final call receives only this pointer.
uint8_t* U(QByteArray& a) {
    return reinterpret_cast<uint8_t*>(a.data());
}

// Every core over data fed in pieces of the given sizes (cycled); piece size 0 means all at once.
std::array<QByteArray, DIGEST_COUNT> CoreDigests(const std::vector<uint8_t>& data,
                                                 const std::vector<size_t>& pieces) {
    // The CRC-32 register starts inverted and is inverted again after the last byte, the
    // conditioning that makes the result match zlib's and rhash's crc32.
    uint32_t crc = 0xFFFFFFFFu;
    Md5Context md5;
    Sha1Context sha1;
    Sha256Context sha256;
    Sha512Context sha512;
    Sha3Context sha3_256, sha3_512;
    WhirlpoolContext whirlpool;
    Md5Init(md5);
    Sha1Init(sha1);
    Sha256Init(sha256);
    Sha512Init(sha512);
    Sha3_256Init(sha3_256);
    Sha3_512Init(sha3_512);
    WhirlpoolInit(whirlpool);
    // pos is the next unread byte and k counts pieces, so the pattern cycles: with {63} and 130
    // bytes the pieces are 63, 63 and 4.
    size_t pos = 0, k = 0;
    while (pos < data.size()) {
        // An empty pattern or a 0 entry takes all the data as one piece. The min below trims every
        // piece to what is left.
        size_t n = pieces.empty() || pieces[k % pieces.size()] == 0 ? data.size() : pieces[k % pieces.size()];
        n = std::min(n, data.size() - pos);
        ++k;
        const uint8_t* p = data.data() + pos;
        crc = UpdateCrc32Register(crc, p, n);
        Md5Update(md5, p, n);
        Sha1Update(sha1, p, n);
        Sha256Update(sha256, p, n);
        Sha512Update(sha512, p, n);
        // The Keccak and Whirlpool updates take lengths in bits, hence 8 * n. KeccakUpdate returns
        // 0 while the context still accepts input.
        EXPECT_EQ(KeccakUpdate(sha3_256, p, 8 * n), 0);
        EXPECT_EQ(KeccakUpdate(sha3_512, p, 8 * n), 0);
        WhirlpoolAdd(p, 8 * n, whirlpool);
        pos += n;
    }
    std::array<QByteArray, DIGEST_COUNT> out;
    crc ^= 0xFFFFFFFFu;
    // The CRC is stored most significant byte first, so its hex reads as the 8-digit number the
    // oracles print: 0x352441c2 becomes bytes 35 24 41 c2.
    const char crcBytes[4] = {char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
    out[0] = QByteArray(crcBytes, 4);
    Md5Final(md5);
    // MD5 leaves its digest inside the context instead of writing to a caller's buffer.
    out[1] = Q(md5.digest, 16);
    out[2].resize(20);
    Sha1Final(sha1, U(out[2]));
    out[3].resize(32);
    Sha256Final(sha256, U(out[3]));
    out[4].resize(64);
    Sha512Final(sha512, U(out[4]));
    out[5].resize(32);
    // Both SHA-3 sizes use the Keccak core: KeccakFinal pads with the suffix 0x06, then
    // KeccakSqueeze reads out 32 or 64 bytes.
    KeccakFinal(sha3_256, 0x06);
    KeccakSqueeze(sha3_256, U(out[5]), 32);
    out[6].resize(64);
    KeccakFinal(sha3_512, 0x06);
    KeccakSqueeze(sha3_512, U(out[6]), 64);
    out[7].resize(64);
    WhirlpoolFinish(whirlpool, U(out[7]));
    return out;
}

// Takes the text up to its NUL, so "" gives empty input and the terminator is never hashed.
std::vector<uint8_t> Bytes(const char* text) {
    return std::vector<uint8_t>(text, text + std::strlen(text));
}

// Files written for rhash to read, with the bytes each holds.
struct DigestFiles {
    // QTemporaryDir removes the folder when the struct is destroyed, so the paths are valid only
    // while it lives.
    QTemporaryDir dir;
    QStringList paths;
    std::map<QString, std::vector<uint8_t>> contents;

    // The bytes are written before they are moved into contents. contents is keyed by the same
    // full path handed to the oracles, which ParseLines reports back as the map key.
    void Add(const QString& name, std::vector<uint8_t> bytes) {
        const QString path = dir.filePath(name);
        WriteFile(path, bytes);
        contents[path] = std::move(bytes);
        paths << path;
    }
    // Random files of the given sizes, each seeded by its size plus seedOffset.
    void AddRandom(const std::vector<size_t>& sizes, uint32_t seedOffset) {
        // Each file's bytes depend only on its size and seedOffset, so a failing length can be
        // reproduced alone.
        for (size_t n : sizes)
            Add(QString("in_%1.bin").arg(n), RandomBytes(n, static_cast<uint32_t>(n) + seedOffset));
    }
};

// Feeds the data to add in pieces of the given size; 0 means all at once.
template <class Add> void InPieces(const std::vector<uint8_t>& data, size_t piece, Add add) {
    // Empty data calls add zero times, so the final sees no update at all. The last piece is
    // shortened to what remains: 130 bytes in pieces of 64 give 64, 64 and 2.
    for (size_t pos = 0; pos < data.size();) {
        const size_t n = piece == 0 ? data.size() : std::min(piece, data.size() - pos);
        add(data.data() + pos, n);
        pos += n;
    }
}

} // namespace

// The standards' own examples.
TEST(HashCores, GiveTheStandardsTestVectors) {
    struct Case {
        const char* input;
        HexDigests expected;
    };
    // Each row lists the eight digests in CoreDigests' order: CRC-32, MD5, SHA-1, SHA-256,
    // SHA-512, SHA3-256, SHA3-512, Whirlpool. The long ones are split over adjacent literals that
    // the compiler joins.
    const Case cases[] = {
        {"abc",
         {"352441c2", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d",
          "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
          "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd45"
          "4d4423"
          "643ce80e2a9ac94fa54ca49f",
          "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532",
          "b751850b1a57168a5693cd924b6b096e08f621827444f70d884f5d0240d2712e10e116e9192af3c91a7ec57647e3934057"
          "340b4cf"
          "408d5a56592f8274eec53f0",
          "4e2448a4c6f486bb16b6562c73b4020bf3043e3a731bce721ae1b303d97e6d4c7181eebdb6c57e277d0e34957114cbd6c7"
          "97fc9d"
          "95d8b582d225292076d4eef5"}},
        {"",
         {"00000000", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
          "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
          "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63"
          "b931bd4741"
          "7a81a538327af927da3e",
          "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a",
          "a69f73cca23a9ac5c8b567dc185a756e97c982164fe25859e0d1dcc1475c80a615b2123af1f5f94c11e3e9402c3ac558f5"
          "00199d95b"
          "6d3e301758586281dcd26",
          "19fa61d75522a4669b44e39c1d2e1726c530232130d407f89afee0964997f7a73e83be698b288febcf88e3e03c4f0757ea"
          "8964e59b"
          "63d93708b138cc42a66eb3"}},
    };
    for (const Case& c : cases) {
        // An empty pattern feeds each input as one piece. For "" the loop in CoreDigests does not
        // run at all.
        const auto digests = CoreDigests(Bytes(c.input), {});
        for (int i = 0; i < DIGEST_COUNT; ++i)
            EXPECT_EQ(Hex(digests[size_t(i)]), c.expected[size_t(i)])
                << "input '" << c.input << "' algorithm " << i;
    }
}

// Random inputs of every length up to 300 bytes and a few larger ones, fed whole and in pieces that cross
// every block boundary of the cores, against rhash and Python's hashlib.
TEST(HashCores, MatchRhashAndHashlibWholeAndInPieces) {
    DigestFiles files;
    ASSERT_TRUE(files.dir.isValid());
    std::vector<size_t> lengths;
    // Every length from 0 to 300 passes each core's padding and block edges at least once. The
    // extra lengths add the region around 512 and inputs spanning many blocks.
    for (size_t n = 0; n <= 300; ++n)
        lengths.push_back(n);
    for (size_t n : {511u, 512u, 513u, 4096u, 65537u, 1048576u + 7u})
        lengths.push_back(n);
    files.AddRandom(lengths, 17);
    const auto rhash = RhashDigests(files.paths);
    const auto python = PythonDigests(files.paths);
    // Pieces of 63, 64 and 65 fall under, on and over the 64-byte block of MD5, SHA-1 and SHA-256,
    // and 129 falls just over SHA-512's 128. The mixed cycle, which includes 136 and 72 (the
    // SHA3-256 and SHA3-512 rates), shifts where each piece starts.
    const std::vector<std::vector<size_t>> patterns = {
        {}, {1}, {63}, {64}, {65}, {129}, {7, 136, 1, 72, 200}};
    for (const QString& path : files.paths) {
        // Both oracle maps are keyed by the path as printed, so a missing key means that tool
        // printed no line for the file.
        ASSERT_TRUE(rhash.count(path) && python.count(path)) << path.toStdString();
        for (const auto& pattern : patterns) {
            const auto digests = CoreDigests(files.contents[path], pattern);
            for (int i = 0; i < DIGEST_COUNT; ++i) {
                const std::string ours = Hex(digests[size_t(i)]);
                EXPECT_EQ(ours, rhash.at(path)[size_t(i)]) << path.toStdString() << " algorithm " << i;
                // The Python script prints an empty Whirlpool field, so only non-empty entries are
                // compared against hashlib.
                if (!python.at(path)[size_t(i)].empty()) {
                    EXPECT_EQ(ours, python.at(path)[size_t(i)]) << path.toStdString() << " algorithm " << i;
                }
            }
        }
    }
}

// After a successful final, the context refuses further updates and finals with 1 and leaves its
// state alone. Squeezing still yields the SHA3-256 of "abc" listed among the standards' vectors.
TEST(HashCores, KeccakRefusesInputAfterFinal) {
    Sha3Context ctx;
    Sha3_256Init(ctx);
    const uint8_t data[3] = {'a', 'b', 'c'};
    ASSERT_EQ(KeccakUpdate(ctx, data, 24), 0);
    EXPECT_EQ(KeccakFinal(ctx, 0), 1); // a zero suffix is refused and changes nothing
    ASSERT_EQ(KeccakFinal(ctx, 0x06), 0);
    // The state is copied here, so the refused calls below can be shown not to have touched it.
    const Sha3Context before = ctx;
    EXPECT_EQ(KeccakUpdate(ctx, data, 24), 1);
    EXPECT_EQ(KeccakFinal(ctx, 0x06), 1);
    EXPECT_EQ(std::memcmp(before.state, ctx.state, sizeof ctx.state), 0);
    uint8_t out[32];
    KeccakSqueeze(ctx, out, 32);
    EXPECT_EQ(Hex(Q(out, 32)), "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532");
}

// Zero-length updates at the start, middle and end must leave MD5 and Whirlpool equal to the
// one-piece digests. A CRC update over zero bytes must return its register unchanged.
TEST(HashCores, EmptyUpdatesChangeNothing) {
    const std::vector<uint8_t> data = RandomBytes(100, 5);
    const auto whole = CoreDigests(data, {});
    // Interleave zero-length updates through the piecewise API of each core.
    Md5Context md5;
    Md5Init(md5);
    Md5Update(md5, data.data(), 0);
    Md5Update(md5, data.data(), 50);
    Md5Update(md5, data.data() + 50, 0);
    Md5Update(md5, data.data() + 50, 50);
    Md5Final(md5);
    EXPECT_EQ(Q(md5.digest, 16), whole[1]);
    WhirlpoolContext wp;
    WhirlpoolInit(wp);
    WhirlpoolAdd(data.data(), 0, wp);
    // Whirlpool counts bits: 800 bits are all 100 bytes.
    WhirlpoolAdd(data.data(), 800, wp);
    WhirlpoolAdd(data.data(), 0, wp);
    uint8_t out[64];
    WhirlpoolFinish(wp, out);
    EXPECT_EQ(Q(out, 64), whole[7]);
    EXPECT_EQ(UpdateCrc32Register(0x12345678u, data.data(), 0), 0x12345678u);
}

// SHA-1 and SHA-256 through each block function: the portable code everywhere, the x86 SHA extensions where
// this CPU has them (/proc/cpuinfo "sha_ni"), whole and in pieces, against rhash.
TEST(HashCores, ShaBlockFunctionsMatchRhash) {
    // Each path pairs the block functions to install with whether this CPU can run them. Paths
    // that cannot run are skipped, never called.
    struct Path {
        const char* name;
        Sha1BlockFunction sha1;
        Sha256BlockFunction sha256;
        bool available;
    };
    const Path paths[] = {
        {"portable", Sha1BlocksPortable, Sha256BlocksPortable, true},
        {"SHA extensions", Sha1BlocksShaExtensions, Sha256BlocksShaExtensions, CpuHasShaExtensions()},
    };
    DigestFiles files;
    ASSERT_TRUE(files.dir.isValid());
    // Lengths 55 and 56, and 119 and 120, sit where the 8-byte length field of SHA-1 and SHA-256
    // padding still fits into the last 64-byte block or spills into another.
    files.AddRandom({0, 1, 55, 56, 63, 64, 65, 119, 120, 128, 1000, 4096, 65537}, 99);
    const auto rhash = RhashDigests(files.paths);
    int ran = 0;
    for (const Path& path : paths) {
        if (!path.available)
            continue;
        ++ran;
        for (const QString& file : files.paths) {
            ASSERT_TRUE(rhash.count(file)) << file.toStdString();
            const std::vector<uint8_t>& data = files.contents[file];
            for (size_t piece : {size_t(0), size_t(1), size_t(64), size_t(100)}) {
                Sha1Context sha1;
                Sha256Context sha256;
                Sha1Init(sha1);
                Sha256Init(sha256);
                // Installing the block functions after Init replaces what Init stored, so each
                // path runs whatever this CPU's default is.
                sha1.blocks = path.sha1;
                sha256.blocks = path.sha256;
                InPieces(data, piece, [&](const uint8_t* p, size_t n) {
                    Sha1Update(sha1, p, n);
                    Sha256Update(sha256, p, n);
                });
                QByteArray one(20, '\0'), two(32, '\0');
                Sha1Final(sha1, U(one));
                Sha256Final(sha256, U(two));
                const std::string where =
                    file.toStdString() + " " + path.name + " pieces " + std::to_string(piece);
                EXPECT_EQ(Hex(one), rhash.at(file)[DIGEST_SHA1]) << where;
                EXPECT_EQ(Hex(two), rhash.at(file)[DIGEST_SHA256]) << where;
            }
        }
    }
    // ran counts the paths actually checked. With only the portable path checked, the test reports
    // a skip so the unchecked hardware path stays visible.
    if (ran < 2)
        GTEST_SKIP() << "this CPU has no SHA extensions: only the portable code was checked";
}

// Whirlpool through each block function: the portable tables everywhere, AVX-512 with GFNI where this CPU
// has them; the ISO/IEC 10118-3 example messages and random files up to 3,000,000 bytes, whole and in
// pieces, against rhash.
TEST(HashCores, WhirlpoolBlockFunctionsMatchRhash) {
    struct Path {
        const char* name;
        WhirlpoolBlockFunction blocks;
        bool available;
    };
    const Path paths[] = {
        {"portable", WhirlpoolBlocksPortable, true},
        {"AVX-512 GFNI", WhirlpoolBlocksAvx512, CpuHasAvx512Gfni()},
    };
    DigestFiles files;
    ASSERT_TRUE(files.dir.isValid());
    // Fixed texts and a million 'a' bytes come first. The random lengths 31 to 33 and 63 to 65
    // straddle the point where Whirlpool's 32-byte length field no longer fits in the final
    // 64-byte block, and the block size itself.
    const char* examples[] = {"",
                              "a",
                              "abc",
                              "message digest",
                              "abcdefghijklmnopqrstuvwxyz",
                              "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                              "1234567890123456789012345678901234567890123456789012345678901234567890123456"
                              "7890",
                              "abcdbcdecdefdefgefghfghighijhijk"};
    int index = 0;
    for (const char* text : examples)
        files.Add(QString("example_%1.txt").arg(index++), Bytes(text));
    files.Add("million_a.txt", std::vector<uint8_t>(1000000, 'a'));
    files.AddRandom({31, 32, 33, 63, 64, 65, 127, 128, 4095, 65536, 1048577, 3000000}, 5);
    const auto rhash = RhashDigests(files.paths);
    int ran = 0;
    for (const Path& path : paths) {
        if (!path.available)
            continue;
        ++ran;
        for (const QString& file : files.paths) {
            ASSERT_TRUE(rhash.count(file)) << file.toStdString();
            const std::vector<uint8_t>& data = files.contents[file];
            for (size_t piece : {size_t(0), size_t(1), size_t(64), size_t(100), size_t(4097)}) {
                // Byte-by-byte feeding is skipped above 65536 bytes, so the million a's and the
                // 1048577- and 3000000-byte files are checked only in larger pieces.
                if (piece == 1 && data.size() > 65536)
                    continue;
                WhirlpoolContext ctx;
                WhirlpoolInit(ctx);
                ctx.blocks = path.blocks;
                // As in CoreDigests, WhirlpoolAdd is given bits, not bytes.
                InPieces(data, piece, [&](const uint8_t* p, size_t n) { WhirlpoolAdd(p, 8 * n, ctx); });
                QByteArray out(64, '\0');
                WhirlpoolFinish(ctx, U(out));
                EXPECT_EQ(Hex(out), rhash.at(file)[DIGEST_WHIRLPOOL])
                    << file.toStdString() << " " << path.name << " pieces " << piece;
            }
        }
    }
    if (ran < 2)
        GTEST_SKIP() << "this CPU has no AVX-512 with GFNI: only the portable code was checked";
}

// SHA3-256 and SHA3-512 through each absorb function: the portable code everywhere, the BMI2 build where
// this CPU has it, whole and in pieces across the rates' block boundaries, against rhash.
TEST(HashCores, KeccakAbsorbFunctionsMatchRhash) {
    struct Path {
        const char* name;
        KeccakAbsorbFunction absorb;
        bool available;
    };
    const Path paths[] = {
        {"portable", KeccakAbsorbPortable, true},
        {"BMI2", KeccakAbsorbBmi2, CpuHasBmi2()},
    };
    DigestFiles files;
    ASSERT_TRUE(files.dir.isValid());
    // The lengths surround 72 and 136, the SHA3-512 and SHA3-256 rates in bytes, and their doubles
    // 144 and 272. They cover input that ends short of, exactly on, or just past an absorbed
    // block.
    files.AddRandom({0, 71, 72, 73, 135, 136, 137, 144, 272, 4096, 100003}, 31);
    const auto rhash = RhashDigests(files.paths);
    int ran = 0;
    for (const Path& path : paths) {
        if (!path.available)
            continue;
        ++ran;
        for (const QString& file : files.paths) {
            ASSERT_TRUE(rhash.count(file)) << file.toStdString();
            const std::vector<uint8_t>& data = files.contents[file];
            // Pieces of 72 and 136 line up exactly with one rate each while being misaligned with
            // the other.
            for (size_t piece : {size_t(0), size_t(1), size_t(72), size_t(136), size_t(1000)}) {
                Sha3Context c256, c512;
                Sha3_256Init(c256);
                Sha3_512Init(c512);
                // Both contexts get the same absorb function, installed after Init so it replaces
                // what Init stored.
                c256.absorb = path.absorb;
                c512.absorb = path.absorb;
                InPieces(data, piece, [&](const uint8_t* p, size_t n) {
                    // A nonzero return here would mean the context refused input before its final.
                    EXPECT_EQ(KeccakUpdate(c256, p, 8 * n), 0);
                    EXPECT_EQ(KeccakUpdate(c512, p, 8 * n), 0);
                });
                QByteArray d256(32, '\0'), d512(64, '\0');
                KeccakFinal(c256, 0x06);
                KeccakSqueeze(c256, U(d256), 32);
                KeccakFinal(c512, 0x06);
                KeccakSqueeze(c512, U(d512), 64);
                const std::string where =
                    file.toStdString() + " " + path.name + " pieces " + std::to_string(piece);
                EXPECT_EQ(Hex(d256), rhash.at(file)[DIGEST_SHA3_256]) << where;
                EXPECT_EQ(Hex(d512), rhash.at(file)[DIGEST_SHA3_512]) << where;
            }
        }
    }
    if (ran < 2)
        GTEST_SKIP() << "this CPU has no BMI2: only the portable code was checked";
}
