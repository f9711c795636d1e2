#include "documents/DigestFormat.h"

#include <gtest/gtest.h>

TEST(FormatDigest, WritesLowerCaseHexInStoredOrderOrBlanks) {
    struct Case {
        Digest digest;
        int length;
        QString expected;
    };
    const Case cases[] = {
        {{0x0A, 0x0B, 0x0C, 0x0D}, 4, "0a0b0c0d"},
        {{0xFF, 0x00, 0x9E}, 4, "ff009e"}, // stored bytes decide, not the nominal length
        {{}, 4, QString(8, ' ')},
        {{}, 64, QString(128, ' ')},
        {{}, 20, QString(40, ' ')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDigest(c.digest, c.length), c.expected);
}
