#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// One stored checksum: the digest bytes as the listing keeps them; empty when not computed.
using Digest = std::vector<uint8_t>;

// The eight checksums in the order of a record's digest set.
enum class DigestKind : int { Crc32, Md5, Sha1, Sha256, Sha512, Sha3_256, Sha3_512, Whirlpool };
inline constexpr int kDigestCount = 8;

inline constexpr std::array<DigestKind, kDigestCount> kAllDigestKinds = {
    DigestKind::Crc32,  DigestKind::Md5,      DigestKind::Sha1,     DigestKind::Sha256,
    DigestKind::Sha512, DigestKind::Sha3_256, DigestKind::Sha3_512, DigestKind::Whirlpool};

// Stored length in bytes (4, 16, 20, 32, 64, 32, 64, 64).
constexpr int DigestLength(DigestKind kind) {
    constexpr int lengths[kDigestCount] = {4, 16, 20, 32, 64, 32, 64, 64};
    return lengths[static_cast<int>(kind)];
}

// Id of the listing column that shows the checksum (20, 21, 22, 74, 75, 80, 81, 58).
constexpr int DigestColumnId(DigestKind kind) {
    constexpr int ids[kDigestCount] = {20, 21, 22, 74, 75, 80, 81, 58};
    return ids[static_cast<int>(kind)];
}

// The checksums of one file or folder. CRC-32 is stored most significant byte first.
struct DigestSet {
    std::array<Digest, kDigestCount> digests;

    Digest& operator[](DigestKind kind) { return digests[static_cast<size_t>(kind)]; }
    const Digest& operator[](DigestKind kind) const { return digests[static_cast<size_t>(kind)]; }
    bool operator==(const DigestSet&) const = default;
};

// Which checksums a run computes, in digest-set order.
struct DigestSelection {
    std::array<bool, kDigestCount> enabled{};

    bool operator[](DigestKind kind) const { return enabled[static_cast<size_t>(kind)]; }
    bool& operator[](DigestKind kind) { return enabled[static_cast<size_t>(kind)]; }
    bool Any() const {
        for (bool on : enabled)
            if (on)
                return true;
        return false;
    }
};

// The database's child checksum lists of one folder stand in column order, with Whirlpool fourth:
// CRC-32, MD5, SHA-1, Whirlpool, SHA-256, SHA-512, SHA3-256, SHA3-512. One entry per child, empty where
// the child has no such checksum.
using ChildDigestLists = std::array<std::vector<Digest>, kDigestCount>;

inline constexpr std::array<DigestKind, kDigestCount> kChildListOrder = {
    DigestKind::Crc32,  DigestKind::Md5,    DigestKind::Sha1,     DigestKind::Whirlpool,
    DigestKind::Sha256, DigestKind::Sha512, DigestKind::Sha3_256, DigestKind::Sha3_512};

// Index of an algorithm's list in ChildDigestLists.
constexpr size_t ChildListIndex(DigestKind kind) {
    for (size_t i = 0; i < kChildListOrder.size(); ++i)
        if (kChildListOrder[i] == kind)
            return i;
    return 0;
}
