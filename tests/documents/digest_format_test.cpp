/*
 * Checks that FormatDigest writes each stored byte as two lower-case hex digits, and that an empty
 * digest gives spaces, two per byte of the nominal length.
 */
#include "documents/DigestFormat.h"

#include <gtest/gtest.h>

TEST(FormatDigest, WritesLowerCaseHexInStoredOrderOrBlanks) {
    struct Case {
        QByteArray digest;
        int length;
        QString expected;
    };
    const Case cases[] = {
        {QByteArray("\x0A\x0B\x0C\x0D"), 4, "0a0b0c0d"},
        {QByteArray("\xFF\x00\x9E", 3), 4, "ff009e"}, // stored bytes decide, not the nominal length
        {QByteArray(), 4, QString(8, ' ')},
        {QByteArray(), 64, QString(128, ' ')},
        {QByteArray(), 20, QString(40, ' ')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDigest(c.digest, c.length), c.expected);
}
