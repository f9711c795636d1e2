#pragma once

#include "model/DigestSet.h"

#include <QByteArray>
#include <array>
#include <cstddef>
#include <vector>

// The database's child checksum lists of one folder: one list per algorithm, one entry per child (direct
// subfolders and files), empty where the child has no such checksum. The lists stand in column order,
// with Whirlpool fourth: CRC-32, MD5, SHA-1, Whirlpool, SHA-256, SHA-512, SHA3-256, SHA3-512.
using ChildDigestLists = std::array<std::vector<QByteArray>, DIGEST_COUNT>;

inline constexpr std::array<int, DIGEST_COUNT> kChildListOrder = {
    DIGEST_CRC32,  DIGEST_MD5,    DIGEST_SHA1,     DIGEST_WHIRLPOOL,
    DIGEST_SHA256, DIGEST_SHA512, DIGEST_SHA3_256, DIGEST_SHA3_512};

// Index in ChildDigestLists of a DigestKind's list.
constexpr size_t ChildListIndex(int kind) {
    for (size_t i = 0; i < kChildListOrder.size(); ++i)
        if (kChildListOrder[i] == kind)
            return i;
    return 0;
}
