// The conversions of shell property values to text, byte and number.
#include "model/ShellValue.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using K = ShellValue;

// VariantToText writes only texts, text lists joined with semicolons, and unsigned 32-bit
// integers. Every other kind empties the target, and each case overwrites the preset "previous".
TEST(ShellValue, ToText) {
    struct Case {
        ShellValue value;
        QString text;
    };
    const Case cases[] = {
        {ShellValue::OfText("  kept as is "), "  kept as is "},
        {ShellValue::OfInteger(K::UInt32, 4294967295u), "4294967295"},
        {ShellValue::OfTexts({"a", "b", "c"}), "a;b;c"},
        {ShellValue::OfTexts({"only"}), "only"},
        {ShellValue::OfTexts({}), ""},
        {ShellValue::OfInteger(K::Int32, 7), ""}, // only the unsigned 32-bit kind becomes digits
        {ShellValue::OfInteger(K::UInt64, 7), ""},
        {ShellValue::OfDouble(1.5), ""},
        {ShellValue::OfDate(1), ""},
        {ShellValue(), ""},
    };
    for (const Case& c : cases) {
        QString target = "previous";
        VariantToText(c.value, target);
        EXPECT_EQ(target, c.text) << int(c.value.kind);
    }
}

TEST(ShellValue, ToByte) {
    struct Case {
        ShellValue value;
        uint8_t byte;
        uint8_t present;
    };
    const Case cases[] = {
        {ShellValue(), 0, 0},
        {ShellValue::OfInteger(K::Int16, -1), 0xFF, 1},
        {ShellValue::OfInteger(K::Bool, 1), 0xFF, 1}, // true is -1, sign-extended
        {ShellValue::OfInteger(K::Int32, 0x1234), 0x34, 1},
        {ShellValue::OfInteger(K::UInt32, 24), 24, 1},
        {ShellValue::OfInteger(K::UInt64, 0x1'0000'0010ull), 0x10, 1},
        {ShellValue::OfInteger(K::UInt16, 0xFF08), 0x08, 1},
        {ShellValue::OfDouble(300.9), 300 & 0xFF, 1},
        {ShellValue::OfDouble(-1.5), 0xFF, 1},
        {ShellValue::OfText("8"), 77, 0}, // the default byte
        {ShellValue::OfDate(5), 77, 0},
    };
    for (const Case& c : cases) {
        // Target and present start at 1 to show that both are always written. Kinds that are no
        // number give the default 77 with present 0. Integers keep their low byte, so 0x1234 gives
        // 0x34. Doubles are truncated first: 300.9 gives 300, whose low byte is 44, and -1.5 gives
        // -1, or 0xFF.
        uint8_t target = 1, present = 1;
        VariantToByte(c.value, target, present, 77);
        EXPECT_EQ(target, c.byte) << int(c.value.kind);
        EXPECT_EQ(present, c.present) << int(c.value.kind);
    }
}

TEST(ShellValue, ToNumber) {
    struct Case {
        ShellValue value;
        int64_t divisor;
        uint32_t number;
        uint8_t present;
    };
    // Integers are divided by the divisor, truncating toward zero, and the low 32 bits are kept.
    // For example, 36000000000 / 10000000 gives 3600, 65535 / 1000 gives 65, and 0x123456789 * 10
    // / 10 keeps 0x23456789. Bools and doubles skip the division.
    const Case cases[] = {
        {ShellValue(), 10, 0, 0},
        {ShellValue::OfInteger(K::UInt64, 36000000000), 10000000, 3600, 1},
        {ShellValue::OfInteger(K::Int16, -25), 10, uint32_t(-2), 1},          // truncated toward zero
        {ShellValue::OfInteger(K::UInt32, 0xFFFFFFF6u), 10, uint32_t(-1), 1}, // taken as signed: -10 / 10
        {ShellValue::OfInteger(K::Int32, 25000), 10, 2500, 1},
        {ShellValue::OfInteger(K::UInt16, 65535), 1000, 65, 1},
        {ShellValue::OfInteger(K::Bool, 1), 1000, uint32_t(-1), 1},                  // no division
        {ShellValue::OfDouble(29.97), 10, 29, 1},                                    // truncated, no division
        {ShellValue::OfInteger(K::UInt64, 0x1'2345'6789ll * 10), 10, 0x23456789, 1}, // low 32 bits
        {ShellValue::OfText("12"), 1, 42, 0},                                        // left as it was
    };
    for (const Case& c : cases) {
        // A text leaves the target at its preset 42 but still clears present.
        uint32_t target = 42;
        uint8_t present = 1;
        VariantToNumber(c.value, target, present, c.divisor);
        EXPECT_EQ(target, c.number) << int(c.value.kind);
        EXPECT_EQ(present, c.present) << int(c.value.kind);
    }
}

} // namespace
