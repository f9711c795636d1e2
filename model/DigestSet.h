#pragma once

#include <QByteArray>

#include <array>

// Index of each checksum inside a DigestSet.
enum DigestKind : int {
    DIGEST_CRC32 = 0,
    DIGEST_MD5,
    DIGEST_SHA1,
    DIGEST_SHA256,
    DIGEST_SHA512,
    DIGEST_SHA3_256,
    DIGEST_SHA3_512,
    DIGEST_WHIRLPOOL,
    DIGEST_COUNT
};

// Length in bytes of each digest, by DigestKind.
inline constexpr std::array<int, DIGEST_COUNT> kDigestLengths = {4, 16, 20, 32, 64, 32, 64, 64};

// Catalog column id of each digest, by DigestKind.
inline constexpr std::array<int, DIGEST_COUNT> kDigestColumns = {20, 21, 22, 74, 75, 80, 81, 58};

// The checksums of a file or folder; a digest that was not computed is empty.
// CRC-32 is kept as four bytes, most significant byte first.
struct DigestSet {
    std::array<QByteArray, DIGEST_COUNT> m_digests;

    QByteArray& operator[](int kind) { return m_digests.at(static_cast<size_t>(kind)); }
    const QByteArray& operator[](int kind) const { return m_digests.at(static_cast<size_t>(kind)); }

    bool IsEmpty() const {
        for (const QByteArray& d : m_digests)
            if (!d.isEmpty())
                return false;
        return true;
    }
    void Clear() {
        for (QByteArray& d : m_digests)
            d.clear();
    }
    bool operator==(const DigestSet&) const = default;
};

// The DigestKind of a checksum column id, or -1 when the column holds no checksum.
constexpr int DigestKindOfColumn(int columnId) {
    for (int k = 0; k < DIGEST_COUNT; ++k)
        if (kDigestColumns[static_cast<size_t>(k)] == columnId)
            return k;
    return -1;
}
