/*
 * Checks DecodeAnsiText against a table of inputs: bytes that form valid UTF-8 decode as UTF-8;
 * otherwise each byte maps through Windows-1252, with U+FFFD for codes that page leaves undefined;
 * decoding stops at the first NUL, and an encoded surrogate counts as invalid UTF-8.
 */
#include "media/AnsiText.h"

#include <gtest/gtest.h>

TEST(AnsiText, Utf8WhenValidElseWindows1252) {
    const struct {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {QByteArray(), QString()},
        {"plain", QStringLiteral("plain")},
        {"h\xC3\xA9llo", QStringLiteral("h\u00E9llo")},              // valid UTF-8
        {"h\xE9llo", QStringLiteral("h\u00E9llo")},                  // Latin-1 range
        {"\x80 \x99 \x9F", QStringLiteral("\u20AC \u2122 \u0178")},  // the 1252 block
        {"\x81", QStringLiteral("\uFFFD")},                          // undefined in 1252
        {QByteArray("ab\0cd", 5), QStringLiteral("ab")},             // ends at NUL
        {"\xF0\x9F\x98\x80", QString::fromUtf8("\xF0\x9F\x98\x80")}, // four bytes
        {"\xED\xA0\x80", QStringLiteral("\u00ED\u00A0\u20AC")},      // encoded surrogate: not UTF-8
    };
    // The input's hex is streamed with a failure so the failing case can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(DecodeAnsiText(c.bytes.constData(), size_t(c.bytes.size())), c.text)
            << c.bytes.toHex().constData();
}
